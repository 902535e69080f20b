// The tray's quit sequence: stop the game client this launcher started, ask the website to clear
// the player's presence (waiting at most 2 s), then exit with code 0.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

#include "host/app.hpp"
#include "utils/result.hpp"

namespace kelvaran {

inline constexpr std::chrono::milliseconds kPresenceClearWait{2000};

struct QuitServices {
    std::function<Result<std::filesystem::path>()> data_root;
    std::function<std::optional<std::uint64_t>(const std::filesystem::path& lock_file)>
        read_lockfile_pid;
    // Whether the process is a game client of this data root (its working folder lies in one of
    // the instance folders): a stale lock must never kill an unrelated process that reused the PID.
    std::function<bool(std::uint64_t pid, const std::filesystem::path& data_root)> is_our_game;
    // Ends the process forcibly; answers whether a process with that PID was found.
    std::function<bool(std::uint64_t pid)> kill_process_by_pid;
    // Starts clearing the presence on the asynchronous runtime; calls done() when it has ended.
    std::function<void(host::App&, std::function<void()> done)> clear_presence;
    std::chrono::milliseconds presence_wait = kPresenceClearWait;
};

void run_quit_sequence(host::App& app, const QuitServices& services);

}  // namespace kelvaran
