// The desktop host: GTK 3 windows without decorations, each with a WebKitGTK 4.1 view. Pages are
// served on kelvaran://app/ from HostConfig::assets; commands arrive through a script message
// handler with reply, events leave through a JavaScript call into every page; one web context
// with a persistent website-data folder lets both windows share local storage across restarts.
// No GTK or WebKit type appears here.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/backend.hpp"

namespace kelvaran::host {

#if KELVARAN_TEST_NETWORK
// Test builds only: lets a test program drive the running host. Every call on the main thread.
class GtkTestControl {
  public:
    virtual ~GtkTestControl() = default;
    using ScriptDone = std::function<void(Result<nlohmann::json>)>;
    // Runs `body` as the body of an async function in the page of that window; `args` (an
    // object) gives the function's named arguments.
    virtual void run_script(const std::string& label, const std::string& body,
                            const nlohmann::json& args, ScriptDone done) = 0;
    // Writes a PNG of the window as the X server shows it.
    virtual Status save_screenshot(const std::string& label, const std::filesystem::path& png) = 0;
    // Asks to close the window as its close gesture would (the window-event handler decides).
    virtual Status close_window(const std::string& label) = 0;
    // Chooses a tray menu item as a click on it would.
    virtual Status activate_menu_item(const std::string& id) = 0;
    // Navigations refused so far (their URIs) and page failures (load failures, crashed web
    // processes), in order.
    virtual std::vector<std::string> refused_navigations() const = 0;
    virtual std::vector<std::string> page_failures() const = 0;
    // Window moves the pages have asked for, per window label.
    virtual int drag_requests(const std::string& label) const = 0;
};
#endif

struct GtkHostOptions {
    // The persistent website-data folder (local storage and the like), e.g.
    // <application folder>/webview. Created when missing.
    std::filesystem::path website_data_dir;
#if KELVARAN_TEST_NETWORK
    // Called once on the main thread when the event loop has started.
    std::function<void(GtkTestControl&)> on_test_start;
#endif
};

std::unique_ptr<Backend> make_gtk_backend(GtkHostOptions options);

}  // namespace kelvaran::host
