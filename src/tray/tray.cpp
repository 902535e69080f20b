/*
 * Builds the tray icon with its two menu items and routes their events. create_tray_icon must
 * succeed first, since it stores the TrayMenuItems that apply_tray_labels later looks up in the
 * app's managed state. An icon click and the open item both bring back the last window, and the
 * quit item hands the app to the QuitSequence given at creation. A label change is posted to the
 * main thread before the item texts change.
 */
#include "tray/tray.hpp"

#include "tray/last_window.hpp"

namespace kelvaran {

Status create_tray_icon(host::App& app, std::vector<std::uint8_t> icon_rgba, QuitSequence quit) {
    auto open_item = app.create_menu_item(kTrayOpenItem, kTrayOpenLabel);
    if (!open_item) {
        return fail(open_item.error());
    }
    auto quit_item = app.create_menu_item(kTrayQuitItem, kTrayQuitLabel);
    if (!quit_item) {
        return fail(quit_item.error());
    }
    host::TraySpec spec;
    spec.id = kTrayId;
    spec.tooltip = kTrayTooltip;
    spec.icon_rgba = std::move(icon_rgba);
    spec.menu = {*open_item, *quit_item};
    // A left click is then left to on_tray_icon_event instead of opening the menu.
    spec.menu_on_left_click = false;
    spec.on_icon_event = on_tray_icon_event;
    spec.on_menu_event = [quit = std::move(quit)](host::App& target, const std::string& id) {
        on_tray_menu_event(target, id, quit);
    };
    auto tray = app.create_tray(std::move(spec));
    if (!tray) {
        return fail(tray.error());
    }
    // Stored only once the tray exists, so a failed creation leaves no item handles for
    // relabelling.
    app.state().manage(std::make_shared<TrayMenuItems>(TrayMenuItems{*open_item, *quit_item}));
    return {};
}

void on_tray_icon_event(host::App& app, const host::TrayIconEvent& event) {
    if (event.kind == host::TrayIconEvent::Kind::click && event.button == host::MouseButton::left &&
        event.state == host::ButtonState::up) {
        show_last_window(app);
    }
}

void on_tray_menu_event(host::App& app, const std::string& item_id, const QuitSequence& quit) {
    if (item_id == kTrayOpenItem) {
        show_last_window(app);
    } else if (item_id == kTrayQuitItem && quit) {
        quit(app);
    }
}

Status set_tray_labels(host::App& app, const std::string& open, const std::string& quit) {
    // The app is captured by reference while both labels are copied, because the task may run
    // after the caller's strings are gone.
    return app.run_on_main_thread([&app, open, quit] { apply_tray_labels(app, open, quit); });
}

void apply_tray_labels(host::App& app, const std::string& open, const std::string& quit) {
    auto items = app.state().get<TrayMenuItems>();
    // Without stored items create_tray_icon has not succeeded yet, and the change is dropped; the
    // results of set_text are ignored as well.
    if (!items) {
        return;
    }
    if (items->open_item) {
        (void)items->open_item->set_text(open);
    }
    if (items->quit_item) {
        (void)items->quit_item->set_text(quit);
    }
}

}  // namespace kelvaran
