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
    // Answers a request of a page for a front-end file: the path as sent (still percent-encoded,
    // without the query), the label of the window that asked and the host's page origin.
    std::function<AssetResponse(const std::string& path, const std::string& window,
                                const std::string& origin)>
        assets;
    // Scripts put into every page, in order, right after the host's transport
    // (window.__KELVARAN_IPC__ with invoke(cmd, args) and subscribe(callback(event, payload))).
    std::vector<std::string> page_scripts;
    // Whether a page of the window may call a built-in host operation ("core:event", "listen").
    // Unset: every built-in operation is refused.
    std::function<Status(const std::string& component, const std::string& operation,
                         const std::string& window)>
        check_host_operation;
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

// Built-in host operations reach the host as commands named "plugin:NAME|operation".
inline constexpr const char* kHostOperationPrefix = "plugin:";

// The text with which a call of an unknown command is rejected.
std::string command_not_found_text(const std::string& name);

}  // namespace kelvaran::host
