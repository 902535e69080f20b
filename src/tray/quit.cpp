#include "tray/quit.hpp"

#include <future>
#include <memory>
#include <string>

#include "utils/log.hpp"

namespace kelvaran {
namespace {

void stop_game_client(const QuitServices& services) {
    if (!services.data_root) {
        return;
    }
    auto data_root = services.data_root();
    if (!data_root) {
        return;
    }
    const auto lock_file = *data_root / "runtime.lock";
    auto pid = services.read_lockfile_pid ? services.read_lockfile_pid(lock_file) : std::nullopt;
    if (!pid) {
        return;  // missing, unreadable or a placeholder: leave the file alone
    }
    bool found = false;
    if (services.is_our_game && services.is_our_game(*pid, *data_root)) {
        found = services.kill_process_by_pid && services.kill_process_by_pid(*pid);
    }
    if (found) {
        log_info("kelvaran_launcher::shutdown", "[SHUTDOWN] Killed game client (PID " +
                                                    std::to_string(*pid) + ") on launcher close.");
    }
    std::error_code ignored;
    std::filesystem::remove(lock_file, ignored);
}

}  // namespace

void run_quit_sequence(host::App& app, const QuitServices& services) {
    stop_game_client(services);
    if (services.clear_presence) {
        // Only the callback holds the promise: a task that drops it without signalling ends the
        // wait at once, as a signal would.
        auto signal = std::make_shared<std::promise<void>>();
        auto done = signal->get_future();
        services.clear_presence(app, [signal = std::move(signal)] {
            try {
                signal->set_value();
            } catch (const std::future_error&) {
                // signalled twice: the first one counts
            }
        });
        done.wait_for(services.presence_wait);
    }
    app.exit(0);
}

}  // namespace kelvaran
