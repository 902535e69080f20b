// runtime.lock of the data root: the PID of the game client this launcher started, or a
// placeholder while a launch is being prepared.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace kelvaran {

// The PID in the file: its whole text, trimmed, as an unsigned decimal number (an optional
// leading "+"); nothing when the file is missing or unreadable or holds anything else.
std::optional<std::uint64_t> read_lockfile_pid(const std::filesystem::path& lock_file);

// Whether the process runs in one of the data root's instance folders (instances/ or
// instances-dev/), which every game client this launcher starts does. A PID that a stale lock
// names may since belong to an unrelated program: that one must not be touched.
bool is_game_client_of(std::uint64_t pid, const std::filesystem::path& data_root);

}  // namespace kelvaran
