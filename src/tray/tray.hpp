// The tray icon: "kelvaran-tray" with the items tray_open and tray_quit, its two handlers, and
// the relabelling the pages ask for when their language changes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/app.hpp"

namespace kelvaran {

inline constexpr const char* kTrayId = "kelvaran-tray";
inline constexpr const char* kTrayTooltip = "Kelvaran Launcher";
inline constexpr const char* kTrayOpenItem = "tray_open";
inline constexpr const char* kTrayQuitItem = "tray_quit";
inline constexpr const char* kTrayOpenLabel = "Ouvrir Kelvaran";
inline constexpr const char* kTrayQuitLabel = "Quitter";

// Managed state: handles of the two menu items, so their labels can change.
struct TrayMenuItems {
    std::shared_ptr<host::MenuItem> open_item;
    std::shared_ptr<host::MenuItem> quit_item;
};

using QuitSequence = std::function<void(host::App&)>;

// Creates the two items, the menu and the icon, and stores TrayMenuItems. The first error ends it.
Status create_tray_icon(host::App& app, std::vector<std::uint8_t> icon_rgba, QuitSequence quit);

// A left-button release brings the last window back; every other icon event is ignored.
void on_tray_icon_event(host::App& app, const host::TrayIconEvent& event);
void on_tray_menu_event(host::App& app, const std::string& item_id, const QuitSequence& quit);

// The set_tray_labels command: hands the change to the main thread; an error when it cannot.
Status set_tray_labels(host::App& app, const std::string& open, const std::string& quit);
void apply_tray_labels(host::App& app, const std::string& open, const std::string& quit);

}  // namespace kelvaran
