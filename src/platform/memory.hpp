// Memory use of processes, from /proc.
#pragma once

#include <cstdint>
#include <optional>

namespace kelvaran::platform {

// The resident set (the working set on Windows) of this process in bytes, or nothing.
std::optional<std::uint64_t> current_working_set_bytes();

// The resident set of the process with this id in bytes; nothing when there is no such process
// or it cannot be read.
std::optional<std::uint64_t> process_working_set_bytes(std::uint64_t pid);

}  // namespace kelvaran::platform
