// The built-in description of the program that the host needs before it opens a window: package,
// build settings, the two window definitions, security settings, updater settings and icons.
// Every value is fixed when the program is built; deployment addresses and keys come from
// kelvaran_deployment.hpp (cmake/Assets.cmake).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "utils/result.hpp"

namespace kelvaran {

struct SemanticVersion {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::string pre_release;  // empty: none
    std::string build;        // empty: none
    bool operator==(const SemanticVersion&) const = default;
};

// "MAJOR.MINOR.PATCH[-pre][+build]" with no leading zeros; anything else is an error.
Result<SemanticVersion> parse_semantic_version(std::string_view text);

struct DevServerAddress {
    std::string scheme;
    std::string host;
    std::uint16_t port = 0;
    std::string path;
};

// "scheme://host:port/path" (port required); anything else is an error.
Result<DevServerAddress> parse_dev_server_address(std::string_view text);

struct BuildSettings {
    std::string frontend_dist;  // the folder whose files become the asset table
    std::string dev_url;        // only development builds load their pages from it
};

enum class TitleBarStyle { Visible };

struct WindowConfig {
    std::string label;
    std::string url;  // an asset path
    std::string title;
    double width = 0;
    double height = 0;
    bool center = true;
    bool visible = true;
    bool resizable = false;
    bool maximizable = false;
    bool minimizable = true;
    bool closable = true;
    bool decorations = false;  // native frame and title bar
    bool transparent = true;
    bool shadow = true;
    bool focus = true;      // focused when created
    bool focusable = true;  // can take the focus
    // The neutral settings, the same in every window.
    std::optional<double> x, y;
    std::optional<double> min_width, min_height, max_width, max_height;
    bool fullscreen = false;
    bool maximized = false;
    bool always_on_top = false;
    bool always_on_bottom = false;
    bool visible_on_all_workspaces = false;
    bool content_protected = false;
    bool skip_taskbar = false;
    bool drag_drop_enabled = true;
    std::optional<std::string> theme;  // none: the system's choice
    TitleBarStyle title_bar_style = TitleBarStyle::Visible;
    std::optional<std::string> background_color;
    bool window_effects = false;
    bool zoom_hotkeys_enabled = false;
    bool browser_extensions_enabled = false;
    bool incognito = false;
    bool javascript_enabled = true;
    bool link_previews = true;
    bool use_https_scheme = false;
    std::optional<std::string> user_agent, proxy_url, data_directory, window_classname, parent;
    std::vector<std::string> additional_browser_args;
};

struct SecuritySettings {
    std::string csp;                        // the configured content security policy
    bool with_global_object = true;         // the host injects its global object into every page
    std::vector<std::string> capabilities;  // enabled, by identifier
};

struct AppConfig {
    std::string product_name;
    std::string version;
    std::string identifier;
    BuildSettings build;
    std::vector<WindowConfig> windows;  // "auth" first, then "main"
    SecuritySettings security;
    std::map<std::string, nlohmann::json> plugins;  // host components' settings ("updater")
    std::vector<std::string> bundle_icons;

    // The window definition with this label, or null.
    const WindowConfig* window(std::string_view label) const;
};

// The configured policy: four directives joined by "; ".
std::string configured_content_security_policy();

// The "updater" settings: endpoints, pubkey and windows.installMode.
nlohmann::json updater_settings();

// The configuration as built into this program.
AppConfig app_config();

}  // namespace kelvaran
