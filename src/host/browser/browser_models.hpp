// Windows, menu items and the tray of the browser host, as plain models.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/app.hpp"
#include "host/host.hpp"

namespace kelvaran::host {

class BrowserWindow final : public Window {
  public:
    // close_request runs the window-event handling (on the main thread) and answers whether the
    // close was prevented.
    BrowserWindow(const WindowDefinition& definition, std::function<bool()> close_request);

    std::string label() const override { return label_; }
    Status show() override;
    Status hide() override;
    Status minimize() override;
    Status unminimize() override;
    Status set_focus() override;
    Result<bool> is_maximized() const override;
    Result<bool> is_visible() const override;
    Status request_close() override;

    // Focus moves between windows: the host clears it on the others.
    void clear_focus();
    nlohmann::json describe() const;

    std::function<void(const std::string& label)> on_focus;

  private:
    const std::string label_;
    std::function<bool()> close_request_;
    mutable std::mutex mutex_;
    bool visible_;
    bool minimized_ = false;
    bool focused_;
};

class BrowserMenuItem final : public MenuItem {
  public:
    BrowserMenuItem(std::string id, std::string text)
        : id_(std::move(id)), text_(std::move(text)) {}
    std::string id() const override { return id_; }
    std::string text() const override;
    Status set_text(const std::string& text) override;

  private:
    const std::string id_;
    mutable std::mutex mutex_;
    std::string text_;
};

class BrowserTray final : public Tray {
  public:
    explicit BrowserTray(TraySpec spec) : spec_(std::move(spec)) {}
    std::string id() const override { return spec_.id; }
    const TraySpec& spec() const { return spec_; }
    nlohmann::json describe() const;

  private:
    TraySpec spec_;
};

}  // namespace kelvaran::host
