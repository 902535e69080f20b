/*
 * Routes launcher events to whichever sink start-up installed, through one process-wide shared
 * pointer guarded by a mutex. Each call copies the pointer under the lock and then calls the sink
 * outside it, so a sink replaced during an emit stays alive until that call returns, and no sink
 * call runs while the lock is held.
 */
#include "utils/launcher_events.hpp"

#include <chrono>
#include <mutex>

namespace kelvaran {
namespace {

std::mutex sink_mutex;
std::shared_ptr<LauncherEventSink> current_sink;

std::shared_ptr<LauncherEventSink> sink() {
    std::lock_guard lock(sink_mutex);
    return current_sink;
}

}  // namespace

std::shared_ptr<LauncherEventSink> install_launcher_event_sink(
    std::shared_ptr<LauncherEventSink> replacement) {
    std::lock_guard lock(sink_mutex);
    auto previous = std::move(current_sink);
    current_sink = std::move(replacement);
    return previous;
}

void emit_launcher_event(std::string_view target, std::string_view event,
                         const nlohmann::json& payload) {
    if (auto target_sink = sink()) {
        target_sink->emit(target, event, payload);
    }
}

bool launcher_window_exists(std::string_view label) {
    auto target_sink = sink();
    return target_sink && target_sink->has_window(label);
}

void emit_launcher_log(std::string_view level, std::string_view message,
                       const platform::Clock& clock) {
    auto target_sink = sink();
    // Returning early skips reading the clock and building the payload when there is no window
    // "main".
    if (!target_sink || !target_sink->has_window("main")) {
        return;
    }
    const auto ts =
        std::chrono::duration_cast<std::chrono::milliseconds>(clock.now().time_since_epoch())
            .count();
    target_sink->emit("main", "launcher://log",
                      {{"ts", ts}, {"level", level}, {"message", message}});
}

}  // namespace kelvaran
