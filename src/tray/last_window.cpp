/*
 * Handles window events and restores from the tray the window last closed. on_window_event writes
 * the label of a window whose close was requested into the LastWindow state. show_last_window
 * reads that label under the same mutex to pick the window to show.
 */
#include "tray/last_window.hpp"

namespace kelvaran {

void on_window_event(host::App& app, host::Window& window, host::WindowEvent& event) {
    switch (event.kind) {
        case host::WindowEvent::Kind::resized: {
            auto maximized = window.is_maximized();
            // A failed maximised query is sent as false.
            app.emit_to(window.label(), "launcher://window_state",
                        {{"maximized", maximized.ok() && *maximized}});
            break;
        }
        case host::WindowEvent::Kind::close_requested: {
            // Cancelling the close keeps the window alive but hidden, so show_last_window can
            // bring it back later.
            event.prevent_close();
            (void)window.hide();
            if (auto last = app.state().get<LastWindow>()) {
                std::lock_guard lock(last->mutex);
                last->label = window.label();
            }
            break;
        }
        case host::WindowEvent::Kind::other:
            break;
    }
}

void show_last_window(host::App& app) {
    std::string label = "auth";
    if (auto last = app.state().get<LastWindow>()) {
        std::lock_guard lock(last->mutex);
        label = last->label;
    }
    auto window = app.window(label);
    if (!window) {
        return;
    }
    (void)window->unminimize();
    (void)window->show();
    (void)window->set_focus();
}

}  // namespace kelvaran
