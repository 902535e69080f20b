// The system opener with its wait limit exposed, so that tests need not wait for it.
#pragma once

#include <chrono>
#include <memory>

#include "platform/opener.hpp"

namespace kelvaran::platform {

// How long open() waits for xdg-open to exit. One still running then has started a handler that
// stays in the foreground: that counts as started, and the process is reaped in the background.
inline constexpr std::chrono::milliseconds kHandlerStartLimit{10'000};

std::shared_ptr<Opener> make_system_opener(std::chrono::milliseconds handler_start_limit);

}  // namespace kelvaran::platform
