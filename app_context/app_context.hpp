// The application context: everything the host needs, built once at start-up and read-only
// afterwards. Start-up builds it on its context thread and hands it whole to the application.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app_context/app_config.hpp"
#include "app_context/asset_table.hpp"
#include "app_context/permissions.hpp"
#include "utils/result.hpp"

namespace kelvaran {

struct PackageInfo {
    std::string name;
    SemanticVersion version;
    std::string authors;
    std::string description;
    std::string crate_name;  // the internal package name
};

struct WindowIcon {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;  // 8-bit RGBA, row by row
};

// A script the host injects into every page of both windows before the page's own scripts run,
// in list order.
struct PageScript {
    std::string name;
    std::string source;
};

// Names the host and the pages share.
// The one global object through which pages invoke commands and listen to events.
inline constexpr std::string_view kHostGlobalName = "__KELVARAN_HOST__";
// The transport the host defines just before the page scripts: an object with
// invoke(cmd, args) -> Promise and subscribe(callback(event, payload)). The global-object script
// takes it and removes it from the page.
inline constexpr std::string_view kHostTransportName = "__KELVARAN_IPC__";
// Elements carrying this attribute move the window when pressed with the left button.
inline constexpr std::string_view kDragRegionAttribute = "data-kelvaran-drag-region";

struct AppContext {
    AppConfig config;
    const assets::AssetTable* assets = nullptr;  // static data; never null in a built context
    WindowIcon default_window_icon;       // 32 × 32, the icon of both windows and of the tray
    std::optional<WindowIcon> app_icon;   // none
    std::optional<WindowIcon> tray_icon;  // none: the tray uses the default window icon
    PackageInfo package_info;
    PermissionTable permissions;
    std::vector<PageScript> page_scripts;  // the global-object script, then the updater's
};

// The 32 × 32 application icon.
WindowIcon default_window_icon();

// The page scripts, in injection order.
std::vector<PageScript> page_scripts();

// Assembles the context. With the built-in values nothing can fail; a failure is a build defect
// and start-up must stop before any window opens.
Result<AppContext> build_app_context(const assets::AssetTable& assets);

}  // namespace kelvaran
