/*
 * Implements the test fakes. FakeWindow records each request under its own lock and then passes it
 * to its FakeApp's journal. FakeApp keeps windows, events, the exit code, the tray and the
 * injected tray failures under a second lock. Every window request checks its injected failure
 * first; a failing request is still recorded and journaled but changes no state. Events and window
 * requests share one journal, so tests can check their order across windows.
 */
#include "support/fake_app.hpp"

#include <utility>

namespace kelvaran::testing {

FakeWindow::FakeWindow(FakeApp& app, std::string label) : app_(app), label_(std::move(label)) {}

// The window lock is released before app_.note takes the app's lock, so the two mutexes are never
// held together here. The failure text is copied out while still locked.
std::optional<std::string> FakeWindow::record(const char* request) const {
    std::optional<std::string> failure;
    {
        std::lock_guard lock(mutex_);
        requests_.emplace_back(request);
        auto found = failures_.find(request);
        if (found != failures_.end()) {
            failure = found->second;
        }
    }
    app_.note(label_ + "." + request);
    return failure;
}

// flag points to one of the bool members, so one body serves every state change. nullptr records
// the request without changing state, as request_close does. A failing request returns before the
// flag is touched.
Status FakeWindow::carry_out(const char* request, bool FakeWindow::*flag, bool value) {
    if (auto failure = record(request)) {
        return fail(*failure);
    }
    if (flag != nullptr) {
        std::lock_guard lock(mutex_);
        this->*flag = value;
    }
    return {};
}

Status FakeWindow::show() {
    return carry_out("show", &FakeWindow::visible_, true);
}
Status FakeWindow::hide() {
    return carry_out("hide", &FakeWindow::visible_, false);
}
Status FakeWindow::minimize() {
    return carry_out("minimize", &FakeWindow::minimized_, true);
}
Status FakeWindow::unminimize() {
    return carry_out("unminimize", &FakeWindow::minimized_, false);
}
Status FakeWindow::set_focus() {
    return carry_out("set_focus", &FakeWindow::focused_, true);
}
Status FakeWindow::request_close() {
    return carry_out("request_close", nullptr, false);
}

// Queries are recorded and can fail like commands. The value is read under a fresh lock, after
// record has released its own.
Result<bool> FakeWindow::is_maximized() const {
    if (auto failure = record("is_maximized")) {
        return fail(*failure);
    }
    std::lock_guard lock(mutex_);
    return maximized_;
}

Result<bool> FakeWindow::is_visible() const {
    if (auto failure = record("is_visible")) {
        return fail(*failure);
    }
    std::lock_guard lock(mutex_);
    return visible_;
}

// Calling again with the same request name replaces the earlier error text.
void FakeWindow::fail_request(std::string request, std::string error) {
    std::lock_guard lock(mutex_);
    failures_[std::move(request)] = std::move(error);
}

void FakeWindow::set_maximized(bool maximized) {
    std::lock_guard lock(mutex_);
    maximized_ = maximized;
}

void FakeWindow::set_visible(bool visible) {
    std::lock_guard lock(mutex_);
    visible_ = visible;
}

bool FakeWindow::visible() const {
    std::lock_guard lock(mutex_);
    return visible_;
}

bool FakeWindow::minimized() const {
    std::lock_guard lock(mutex_);
    return minimized_;
}

bool FakeWindow::focused() const {
    std::lock_guard lock(mutex_);
    return focused_;
}

std::vector<std::string> FakeWindow::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

// The window is built before locking, and the label is copied into it before being moved into the
// map. Adding a label twice replaces the map's window.
std::shared_ptr<FakeWindow> FakeApp::add_window(std::string label) {
    auto window = std::make_shared<FakeWindow>(*this, label);
    std::lock_guard lock(mutex_);
    windows_[std::move(label)] = window;
    return window;
}

// Returns nullptr for an unknown label. The stored FakeWindow pointer converts to a host::Window
// pointer.
std::shared_ptr<host::Window> FakeApp::window(std::string_view label) {
    std::lock_guard lock(mutex_);
    auto found = windows_.find(label);
    return found == windows_.end() ? nullptr : found->second;
}

// No target (nullopt) marks an event sent to every window; it is journaled as "emit event".
void FakeApp::emit(std::string_view event, const nlohmann::json& payload) {
    std::lock_guard lock(mutex_);
    events_.push_back({std::nullopt, std::string(event), payload});
    journal_.push_back("emit " + std::string(event));
}

void FakeApp::emit_to(std::string_view label, std::string_view event,
                      const nlohmann::json& payload) {
    std::lock_guard lock(mutex_);
    events_.push_back({std::string(label), std::string(event), payload});
    journal_.push_back("emit_to " + std::string(label) + " " + std::string(event));
}

// Runs the task on the calling thread before returning, with no lock held, so the task may call
// back into the app.
Status FakeApp::run_on_main_thread(std::function<void()> task) {
    task();
    return {};
}

// Only records the code; the fake keeps running.
void FakeApp::exit(int code) {
    std::lock_guard lock(mutex_);
    exit_code_ = code;
}

std::vector<EmittedEvent> FakeApp::events() const {
    std::lock_guard lock(mutex_);
    return events_;
}

std::vector<std::string> FakeApp::journal() const {
    std::lock_guard lock(mutex_);
    return journal_;
}

std::optional<int> FakeApp::exit_code() const {
    std::lock_guard lock(mutex_);
    return exit_code_;
}

void FakeApp::note(std::string entry) {
    std::lock_guard lock(mutex_);
    journal_.push_back(std::move(entry));
}

std::string FakeMenuItem::text() const {
    std::lock_guard lock(mutex_);
    return text_;
}

Status FakeMenuItem::set_text(const std::string& text) {
    std::lock_guard lock(mutex_);
    text_ = text;
    return {};
}

namespace {
class FakeTray final : public host::Tray {
  public:
    explicit FakeTray(std::string id) : id_(std::move(id)) {}
    std::string id() const override { return id_; }

  private:
    std::string id_;
};
}  // namespace

Result<std::shared_ptr<host::MenuItem>> FakeApp::create_menu_item(const std::string& id,
                                                                  const std::string& label) {
    std::lock_guard lock(mutex_);
    // A "menu_item" entry in tray_failures_ fails every later call until it is replaced.
    if (auto failure = tray_failures_.find("menu_item"); failure != tray_failures_.end()) {
        return fail(failure->second);
    }
    return std::shared_ptr<host::MenuItem>(std::make_shared<FakeMenuItem>(id, label));
}

Result<std::shared_ptr<host::Tray>> FakeApp::create_tray(host::TraySpec spec) {
    std::lock_guard lock(mutex_);
    if (auto failure = tray_failures_.find("tray"); failure != tray_failures_.end()) {
        return fail(failure->second);
    }
    // The id is taken before spec is moved into tray_. Only the last spec created is kept, and the
    // returned tray knows just its id.
    auto tray = std::make_shared<FakeTray>(spec.id);
    tray_ = std::move(spec);
    return std::shared_ptr<host::Tray>(tray);
}

std::optional<host::TraySpec> FakeApp::tray() const {
    std::lock_guard lock(mutex_);
    return tray_;
}

void FakeApp::fail_tray(std::string what, std::string error) {
    std::lock_guard lock(mutex_);
    tray_failures_[std::move(what)] = std::move(error);
}

}  // namespace kelvaran::testing
