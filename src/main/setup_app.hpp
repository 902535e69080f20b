// The setup hook: the start-up chores that need the running application.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "host/app.hpp"
#include "tray/quit.hpp"

namespace kelvaran {

inline constexpr const char* kSetupDoneMark = "setup.done";

struct SetupServices {
    std::vector<std::uint8_t> tray_icon_rgba;
    QuitServices quit;
    // Started on a detached thread when set: takes over a game client still running.
    std::function<void(host::App&)> adopt_running_client;
    // Loads the launcher configuration, writing the built-in one when there is none yet.
    std::function<void()> load_launcher_config;
};

// Removes the previous executable left by an update, creates the tray icon, starts the
// background workers and records the setup-done perf mark. Fails only when the tray cannot be made.
Status setup_app(host::App& app, const SetupServices& services);

// The previous executable: the running one's path with ".old" appended to the file name.
void remove_previous_executable();

}  // namespace kelvaran
