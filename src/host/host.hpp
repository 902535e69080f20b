// The web-view host as the program builds it: configuration, hooks, the builder and the running
// application. Both hosts (desktop and browser) share this and differ only in their Backend.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/app.hpp"

namespace kelvaran::host {

struct WindowDefinition {
    std::string label;
    std::string page;  // an asset path such as "auth.html"
    std::string title;
    double width = 0;
    double height = 0;
    bool visible = true;
    bool centered = true;
    bool resizable = false;
    bool maximizable = false;
    bool minimizable = true;
    bool closable = true;
    bool decorations = false;
    bool transparent = true;
    bool shadow = true;
    bool focus = true;
};

struct AssetResponse {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};

struct HostConfig {
    std::string identifier;  // names the single-instance guard
    std::string product_name;
    std::vector<WindowDefinition> windows;
    std::vector<std::uint8_t> default_icon_rgba;
    // Answers a request of a page for a front-end file (path as requested, e.g. "/auth.html").
    std::function<AssetResponse(const std::string& path)> assets;
};

// One answer to a page's command call: resolve (ok) or reject with a JSON value. Once only.
using Reply = std::function<void(bool ok, nlohmann::json value)>;

struct HostCall {
    std::string window;  // label of the calling window
    std::string command;
    nlohmann::json args;
    Reply reply;
};

struct WindowEvent {
    enum class Kind { resized, close_requested, other };
    Kind kind = Kind::other;
    bool close_prevented = false;
    void prevent_close() { close_prevented = true; }
};

// Answers false when the command name is unknown; the host then rejects the call itself.
using CommandHandler = std::function<bool(App&, HostCall)>;
using WindowEventHandler = std::function<void(App&, Window&, WindowEvent&)>;
using SetupHook = std::function<Status(App&)>;

// The text with which a call of an unknown command is rejected.
std::string command_not_found_text(const std::string& name);

}  // namespace kelvaran::host
