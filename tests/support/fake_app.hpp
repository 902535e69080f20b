// An in-memory application handle for tests: windows that record every request and can be told
// to fail, a journal of window requests and emitted events in the order they happened, and a
// state store. Thread-safe: commands on the asynchronous runtime may use it concurrently.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/app.hpp"

namespace kelvaran::testing {

class FakeApp;

class FakeWindow final : public host::Window {
  public:
    FakeWindow(FakeApp& app, std::string label);

    std::string label() const override { return label_; }
    Status show() override;
    Status hide() override;
    Status minimize() override;
    Status unminimize() override;
    Status set_focus() override;
    Result<bool> is_maximized() const override;
    Result<bool> is_visible() const override;
    Status request_close() override;

    // Makes the request named like the method ("show", "is_maximized"...) fail with that text.
    void fail_request(std::string request, std::string error);
    void set_maximized(bool maximized);
    void set_visible(bool visible);

    bool visible() const;
    bool minimized() const;
    bool focused() const;
    // The requests made of this window, by method name, in order.
    std::vector<std::string> requests() const;

  private:
    // Records the request; its injected failure, if any.
    std::optional<std::string> record(const char* request) const;
    // Records the request and, unless it is told to fail, sets the flag (when given).
    Status carry_out(const char* request, bool FakeWindow::*flag, bool value);

    FakeApp& app_;
    const std::string label_;
    mutable std::mutex mutex_;
    mutable std::vector<std::string> requests_;
    std::map<std::string, std::string, std::less<>> failures_;
    bool visible_ = false;
    bool minimized_ = false;
    bool focused_ = false;
    bool maximized_ = false;
};

struct EmittedEvent {
    std::optional<std::string> target;  // none: every window
    std::string event;
    nlohmann::json payload;
};

class FakeMenuItem final : public host::MenuItem {
  public:
    FakeMenuItem(std::string id, std::string text) : id_(std::move(id)), text_(std::move(text)) {}
    std::string id() const override { return id_; }
    std::string text() const override;
    Status set_text(const std::string& text) override;

  private:
    const std::string id_;
    mutable std::mutex mutex_;
    std::string text_;
};

class FakeApp final : public host::App {
  public:
    std::shared_ptr<FakeWindow> add_window(std::string label);

    std::shared_ptr<host::Window> window(std::string_view label) override;
    void emit(std::string_view event, const nlohmann::json& payload) override;
    void emit_to(std::string_view label, std::string_view event,
                 const nlohmann::json& payload) override;
    Status run_on_main_thread(std::function<void()> task) override;  // runs it at once
    void exit(int code) override;
    host::StateStore& state() override { return state_; }
    Result<std::shared_ptr<host::MenuItem>> create_menu_item(const std::string& id,
                                                             const std::string& label) override;
    Result<std::shared_ptr<host::Tray>> create_tray(host::TraySpec spec) override;

    // The tray made by create_tray (its spec, with the menu item handles), if any.
    std::optional<host::TraySpec> tray() const;
    // Makes create_menu_item ("menu_item") or create_tray ("tray") fail with that text.
    void fail_tray(std::string what, std::string error);

    std::vector<EmittedEvent> events() const;
    // Window requests as "label.request" and events as "emit event" or "emit_to label event", in
    // the order they happened across all windows.
    std::vector<std::string> journal() const;
    std::optional<int> exit_code() const;

  private:
    friend class FakeWindow;
    void note(std::string entry);

    mutable std::mutex mutex_;
    std::map<std::string, std::shared_ptr<FakeWindow>, std::less<>> windows_;
    std::vector<EmittedEvent> events_;
    std::vector<std::string> journal_;
    std::optional<int> exit_code_;
    std::optional<host::TraySpec> tray_;
    std::map<std::string, std::string> tray_failures_;
    host::StateStore state_;
};

}  // namespace kelvaran::testing
