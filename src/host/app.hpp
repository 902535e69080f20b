// What the launcher needs of its web-view host: the application handle and its windows.
// The desktop host and the browser host implement these; tests use a fake.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "host/state_store.hpp"
#include "host/tray.hpp"
#include "utils/result.hpp"

namespace kelvaran::host {

// One window, by label ("auth" or "main"). Every request is carried out on the main thread;
// each can fail with a display text.
class Window {
  public:
    virtual ~Window() = default;
    virtual std::string label() const = 0;
    virtual Status show() = 0;
    virtual Status hide() = 0;
    virtual Status minimize() = 0;
    virtual Status unminimize() = 0;
    virtual Status set_focus() = 0;
    virtual Result<bool> is_maximized() const = 0;
    virtual Result<bool> is_visible() const = 0;
    // A close request: it goes through the window-event handler, which hides the window instead.
    virtual Status request_close() = 0;
};

class App {
  public:
    virtual ~App() = default;
    // The window with that label, or null.
    virtual std::shared_ptr<Window> window(std::string_view label) = 0;
    // Emits a launcher:// event to every listener of every window.
    virtual void emit(std::string_view event, const nlohmann::json& payload) = 0;
    // Emits an event addressed to one window label (listeners without a target receive it too).
    virtual void emit_to(std::string_view label, std::string_view event,
                         const nlohmann::json& payload) = 0;
    // Runs the task on the main thread: at once when called there, else posted to the event loop.
    virtual Status run_on_main_thread(std::function<void()> task) = 0;
    // Ends the event loop and the process with the exit code.
    virtual void exit(int code) = 0;
    virtual StateStore& state() = 0;

    // The tray: menu items first, then the icon that shows them.
    virtual Result<std::shared_ptr<MenuItem>> create_menu_item(const std::string& id,
                                                               const std::string& label) {
        (void)id;
        (void)label;
        return fail("this host has no tray");
    }
    virtual Result<std::shared_ptr<Tray>> create_tray(TraySpec spec) {
        (void)spec;
        return fail("this host has no tray");
    }
};

}  // namespace kelvaran::host
