/*
 * Runs the start-up chores once the application exists. It removes a leftover previous executable,
 * then creates the tray icon, whose quit action runs the quit sequence. It starts the client
 * takeover on a detached thread, loads the launcher configuration and records the setup-done mark.
 * Only a tray failure stops setup; the executable cleanup only logs.
 */
#include "main/setup_app.hpp"

#include <filesystem>
#include <thread>

#include "perf/perf.hpp"
#include "platform/process.hpp"
#include "tray/tray.hpp"
#include "utils/log.hpp"

namespace kelvaran {
namespace {

constexpr const char* kUpdateTarget = "kelvaran_launcher::update";

}  // namespace

void remove_previous_executable() {
    auto executable = platform::own_executable_path();
    if (!executable) {
        log_debug(kUpdateTarget, "[UPDATE] Cannot locate the running exe, skipping cleanup: " +
                                     executable.error());
        return;
    }
    std::filesystem::path previous = *executable;
    // For example, a running path ending in launcher.exe gives launcher.exe.old.
    previous += ".old";
    std::error_code error;
    const auto status = std::filesystem::symlink_status(previous, error);
    if (error || status.type() == std::filesystem::file_type::not_found) {
        return;  // nothing there
    }
    // Removal can fail while the old file is still in use; the file is then left in place, and
    // each later setup tries again.
    if (std::filesystem::remove(previous, error) && !error) {
        log_debug(kUpdateTarget, "[UPDATE] Removed the previous exe left by the update");
    } else {
        log_debug(kUpdateTarget, "[UPDATE] The previous exe is still held, leaving it: " +
                                     (error ? error.message() : std::string("not removed")));
    }
}

Status setup_app(host::App& app, const SetupServices& services) {
    remove_previous_executable();
    auto quit = services.quit;
    if (auto tray =
            create_tray_icon(app, services.tray_icon_rgba,
                             [quit](host::App& target) { run_quit_sequence(target, quit); });
        !tray) {
        return tray;
    }
    if (services.adopt_running_client) {
        // Exceptions are swallowed because one escaping a detached thread would end the process;
        // the captured app must outlive the thread.
        std::thread([&app, adopt = services.adopt_running_client] {
            try {
                adopt(app);
            } catch (...) {
            }
        }).detach();
    }
    if (services.load_launcher_config) {
        services.load_launcher_config();
    }
    record_perf_mark(kSetupDoneMark);
    return {};
}

}  // namespace kelvaran
