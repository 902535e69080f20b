// The window to bring back from the tray or on a second start, and the window events that set it.
#pragma once

#include <mutex>
#include <string>

#include "host/app.hpp"
#include "host/host.hpp"

namespace kelvaran {

// Managed state: the label of the last window whose close was requested ("auth" until then).
struct LastWindow {
    std::mutex mutex;
    std::string label = "auth";
};

// Window events: a resize emits launcher://window_state to the window's label; a close request
// hides the window instead and remembers its label.
void on_window_event(host::App& app, host::Window& window, host::WindowEvent& event);

// Unminimises, shows and focuses the window named by LastWindow; never fails.
void show_last_window(host::App& app);

}  // namespace kelvaran
