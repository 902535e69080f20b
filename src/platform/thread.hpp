// Threads with a name and a stack size of their own.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "utils/result.hpp"

namespace kelvaran::platform {

struct ThreadOptions {
    std::string name;             // shown by the system (its first 15 bytes)
    std::size_t stack_bytes = 0;  // 0: the system's default
};

// Runs `body` on a new thread and waits for it to end. An error text when the thread cannot be
// created (with the system's reason) or when the body throws (with the exception's message).
Status run_on_thread(const ThreadOptions& options, std::function<void()> body);

}  // namespace kelvaran::platform
