// What differs between the two hosts: how windows, events, the tray and the main loop are made.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "host/host.hpp"

namespace kelvaran::host {

class HostApp;

class Backend {
  public:
    virtual ~Backend() = default;
    // Called once, before any window exists, with the application that owns the backend.
    virtual Status start(HostApp& app) = 0;
    virtual Result<std::shared_ptr<Window>> create_window(const WindowDefinition& definition) = 0;
    // target empty: addressed to every window. Listeners without a target receive every event.
    virtual void deliver_event(std::string_view target, std::string_view event,
                               const nlohmann::json& payload) = 0;
    virtual Result<std::shared_ptr<MenuItem>> create_menu_item(const std::string& id,
                                                               const std::string& label) = 0;
    virtual Result<std::shared_ptr<Tray>> create_tray(TraySpec spec) = 0;
    // A native move of the window under the pointer (a press on a drag region).
    virtual Status start_dragging(const std::string& label) {
        (void)label;
        return {};
    }
    virtual Status post(std::function<void()> task) = 0;
    virtual bool on_main_thread() const = 0;
    // Runs the event loop until quit(); answers the exit code.
    virtual int run() = 0;
    virtual void quit(int code) = 0;
};

}  // namespace kelvaran::host
