// Memory use of processes, from /proc.
#pragma once

#include <cstdint>
#include <optional>

namespace kelvaran::platform {

// The resident set (the working set on Windows) of this process in bytes, or nothing.
std::optional<std::uint64_t> current_working_set_bytes();

}  // namespace kelvaran::platform
