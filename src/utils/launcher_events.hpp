// The launcher:// events that subsystems send to the pages, without knowing the host: start-up
// installs a sink over the running application; until then (and in tests that install none)
// events go nowhere.
#pragma once

#include <memory>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/clock.hpp"

namespace kelvaran {

class LauncherEventSink {
  public:
    virtual ~LauncherEventSink() = default;
    virtual bool has_window(std::string_view label) = 0;
    // target empty: every window.
    virtual void emit(std::string_view target, std::string_view event,
                      const nlohmann::json& payload) = 0;
};

// Replaces the process-wide sink (null: none); answers the previous one.
std::shared_ptr<LauncherEventSink> install_launcher_event_sink(
    std::shared_ptr<LauncherEventSink> sink);

void emit_launcher_event(std::string_view target, std::string_view event,
                         const nlohmann::json& payload);

// Whether the application has a window with that label (false while no sink is installed).
bool launcher_window_exists(std::string_view label);

// launcher://log with {ts (Unix milliseconds), level, message} to the window "main" when it exists.
void emit_launcher_log(std::string_view level, std::string_view message,
                       const platform::Clock& clock = platform::system_clock());

}  // namespace kelvaran
