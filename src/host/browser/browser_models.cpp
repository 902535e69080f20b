/*
 * Holds the state of browser-host windows, menu items and the tray in memory. Window and menu item
 * state sits behind each object's own mutex, so server threads and the main loop can both use it.
 * Window methods only change flags, focus reaches the other windows through on_focus, and a close
 * goes through the app's close handler before hiding.
 */
#include "host/browser/browser_models.hpp"

namespace kelvaran::host {

// A window starts focused only when it is both visible and asked to take focus.
BrowserWindow::BrowserWindow(const WindowDefinition& definition,
                             std::function<bool()> close_request)
    : label_(definition.label),
      close_request_(std::move(close_request)),
      visible_(definition.visible),
      focused_(definition.visible && definition.focus) {}

Status BrowserWindow::show() {
    std::lock_guard lock(mutex_);
    visible_ = true;
    return {};
}

Status BrowserWindow::hide() {
    std::lock_guard lock(mutex_);
    visible_ = false;
    focused_ = false;
    return {};
}

Status BrowserWindow::minimize() {
    std::lock_guard lock(mutex_);
    minimized_ = true;
    focused_ = false;
    return {};
}

Status BrowserWindow::unminimize() {
    std::lock_guard lock(mutex_);
    minimized_ = false;
    return {};
}

// Focus is ignored when the window is hidden or minimised. on_focus runs after the lock is
// released, because the host then locks the other windows to clear their focus.
Status BrowserWindow::set_focus() {
    {
        std::lock_guard lock(mutex_);
        if (!visible_ || minimized_) {
            return {};  // a hidden or minimised window cannot hold the focus
        }
        focused_ = true;
    }
    if (on_focus) {
        on_focus(label_);
    }
    return {};
}

void BrowserWindow::clear_focus() {
    std::lock_guard lock(mutex_);
    focused_ = false;
}

Result<bool> BrowserWindow::is_maximized() const {
    // The model has no maximised state, so this is always false.
    return false;
}

Result<bool> BrowserWindow::is_visible() const {
    std::lock_guard lock(mutex_);
    return visible_;
}

Status BrowserWindow::request_close() {
    // With no close_request, the close counts as not prevented and the window is hidden.
    const bool prevented = close_request_ ? close_request_() : false;
    if (!prevented) {
        // A page cannot be destroyed from here; an unprevented close hides the window.
        return hide();
    }
    return {};
}

nlohmann::json BrowserWindow::describe() const {
    std::lock_guard lock(mutex_);
    return {
        {"label", label_}, {"visible", visible_}, {"minimized", minimized_}, {"focused", focused_}};
}

std::string BrowserMenuItem::text() const {
    std::lock_guard lock(mutex_);
    return text_;
}

Status BrowserMenuItem::set_text(const std::string& text) {
    std::lock_guard lock(mutex_);
    text_ = text;
    return {};
}

nlohmann::json BrowserTray::describe() const {
    nlohmann::json items = nlohmann::json::array();
    for (const auto& item : spec_.menu) {
        // Each label is read through text(), which takes that item's own lock.
        items.push_back({{"id", item->id()}, {"label", item->text()}});
    }
    return {{"id", spec_.id}, {"tooltip", spec_.tooltip}, {"items", items}};
}

}  // namespace kelvaran::host
