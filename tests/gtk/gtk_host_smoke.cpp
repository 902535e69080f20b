// Smoke test of the desktop host in a virtual X server: two pages with module scripts served on
// the asset scheme, a command round trip, an event, local storage shared between the windows and
// kept across a restart, a refused navigation, screenshots, and the quit through the tray.
//
//   gtk_host_smoke <work folder>                 runs the two phases below as child processes
//   gtk_host_smoke --phase write|read|bench <work folder> <token>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app_context/app_context.hpp"
#include "app_context/permissions.hpp"
#include "host/builder.hpp"
#include "host/gtk/gtk_backend.hpp"

namespace fs = std::filesystem;
using nlohmann::json;
using namespace kelvaran;
using namespace kelvaran::host;
using namespace std::chrono_literals;

// Lets posix_spawn hand the children this process's environment, for example the display of the
// virtual X server.
extern char** environ;

namespace {

constexpr auto kPageReadyWait = 30s;
constexpr auto kScriptWait = 10s;
constexpr auto kEventWait = 3s;
constexpr auto kPaintWait = 1500ms;
// Enforced by the detached watchdog in run_phase, which ends the process with code 3.
constexpr auto kWholePhaseLimit = 60s;
// How long the bench phase keeps running after it prints its pid, before it quits.
constexpr auto kBenchHold = 3s;
// Key of the localStorage check. Its value is the random token main() passes to both phases.
constexpr const char* kStorageKey = "kelvaran-smoke";

// --- the pages ---------------------------------------------------------------------------

const char* kCsp = "default-src 'self'; img-src 'self' data:; style-src 'self'";

// The module script is a relative path, so it loads from the same asset-scheme origin as the page.
const char* kAuthHtml = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>Sign in</title>
<link rel="stylesheet" href="./shared.css">
<script type="module" src="./auth.js"></script></head>
<body class="auth"><header data-kelvaran-drag-region><span>Kelvaran</span></header>
<main><h1>Sign in</h1><p id="status">loading</p></main></body></html>)";
// auth: the header carries the attribute; launcher: the style sheet marks the title bar, and its
// button is excluded.

const char* kLauncherHtml = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>Kelvaran Universe</title>
<link rel="stylesheet" href="./shared.css">
<script type="module" src="./launcher.js"></script></head>
<body class="launcher"><header class="titlebar"><span>Kelvaran Universe</span>
<button id="close" style="--kelvaran-drag-region: no-drag">x</button></header>
<main><h1>Launcher</h1><p id="status">loading</p></main></body></html>)";

// The custom property on .titlebar is inherited, so the title bar's span is a drag region too. The
// close button opts out with no-drag in its inline style.
const char* kSharedCss = R"(html, body { margin: 0; height: 100%; font: 16px sans-serif; }
body { background: transparent; color: #f4f1ff; }
header { height: 46px; display: flex; align-items: center; padding: 0 12px;
         background: #2b1f4d; }
.titlebar { --kelvaran-drag-region: drag; }
main { margin: 24px; padding: 24px; border-radius: 12px; background: #3d2c70; }
body.launcher main { background: #1f4d3a; }
h1 { margin-top: 0; })";

// Every page boots through this module; a failure anywhere is reported to the host.
const char* kBootJs = R"(const host = window.__KELVARAN_HOST__;
function report(text) { host.core.invoke('page_error', { text: String(text) }); }
window.addEventListener('error', (event) => report(event.message || 'error event'));
window.addEventListener('unhandledrejection', (event) => report(event.reason));
document.addEventListener('securitypolicyviolation', (event) => report('CSP ' + event.violatedDirective));
window.__seen = [];
window.__seenForMain = [];
export async function boot(page) {
  await host.event.listen('launcher://ping', (event) => window.__seen.push(event.payload));
  await host.event.listen('launcher://ping', (event) => window.__seenForMain.push(event.payload),
                          { target: 'main' });
  document.getElementById('status').textContent = page + ' ready on ' + location.origin;
  await host.core.invoke('page_ready', { page, href: location.href, label: host.label });
})";

// A rejected boot is reported as page_error, so wait_for_pages stops early instead of waiting out
// kPageReadyWait.
const char* kAuthJs = R"(import { boot } from './boot.js';
boot('auth').catch((error) => window.__KELVARAN_HOST__.core.invoke('page_error', { text: String(error) }));)";

const char* kLauncherJs = R"(import { boot } from './boot.js';
boot('launcher').catch((error) => window.__KELVARAN_HOST__.core.invoke('page_error', { text: String(error) }));)";

// Unknown paths answer 500 with a plain-text body naming the path, so "/missing.js" gives "asset
// not found: /missing.js". The CORS header is on every answer because module scripts are fetched
// in CORS mode. The CSP goes only on HTML.
AssetResponse serve(const std::string& path) {
    static const std::map<std::string, std::pair<std::string, std::string>> table = {
        {"/auth.html", {"text/html", kAuthHtml}},
        {"/launcher.html", {"text/html", kLauncherHtml}},
        {"/shared.css", {"text/css", kSharedCss}},
        {"/boot.js", {"text/javascript", kBootJs}},
        {"/auth.js", {"text/javascript", kAuthJs}},
        {"/launcher.js", {"text/javascript", kLauncherJs}},
    };
    AssetResponse response;
    response.headers.emplace_back("Access-Control-Allow-Origin", "kelvaran://app");
    auto found = table.find(path);
    if (found == table.end()) {
        response.status = 500;
        response.headers.emplace_back("Content-Type", "text/plain");
        response.body = "asset not found: " + path;
        return response;
    }
    response.headers.emplace_back("Content-Type", found->second.first);
    if (found->second.first == "text/html") {
        response.headers.emplace_back("Content-Security-Policy", kCsp);
    }
    response.body = found->second.second;
    return response;
}

// --- what the pages and the tray report ---------------------------------------------------

struct Observed {
    // The handler writes `ready` and page_errors from the host's side and the Driver thread reads
    // them, so both are kept under this mutex. The two flags are atomic.
    std::mutex mutex;
    std::map<std::string, json> ready;  // label -> page_ready arguments
    std::vector<std::string> page_errors;
    // Set only by the tray menu handler; run_phase fails the phase when it is still false after
    // run().
    std::atomic<bool> quit_from_tray{false};
    // Wall-clock nanoseconds of the first page_ready from auth, with 0 meaning unset; printed by
    // the bench phase.
    std::atomic<std::int64_t> first_script_ns{0};
};

// CLOCK_REALTIME, so another process can compare the value with its own clock. For example, 2 s
// and 5 ns give 2000000005.
std::int64_t realtime_ns() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Returns true for the five commands it answers and false for any other. check_bridge expects the
// host to then reject with "Command <name> not found".
bool handle_command(Observed& observed, App& app, HostCall call) {
    if (call.command == "page_ready") {
        if (call.window == "auth") {
            std::int64_t unset = 0;
            // The compare-exchange succeeds only while the value is 0, so a later page_ready from
            // auth cannot move the first time.
            observed.first_script_ns.compare_exchange_strong(unset, realtime_ns());
        }
        {
            std::lock_guard lock(observed.mutex);
            // A second page_ready from the same window replaces the first one's arguments.
            observed.ready[call.window] = call.args;
        }
        call.reply(true, nullptr);
        return true;
    }
    if (call.command == "page_error") {
        {
            std::lock_guard lock(observed.mutex);
            observed.page_errors.push_back(call.window + ": " + call.args.value("text", "?"));
        }
        call.reply(true, nullptr);
        return true;
    }
    if (call.command == "add") {
        // Missing numbers count as 0.0, and the reply is a double: a = 2, b = 40 gives 42.0.
        call.reply(true, call.args.value("a", 0.0) + call.args.value("b", 0.0));
        return true;
    }
    if (call.command == "refuse") {
        // A structured rejection, so check_bridge can test that the page receives it whole.
        call.reply(false, json{{"code", "E_SMOKE"}, {"detail", {1, "two", nullptr}}});
        return true;
    }
    if (call.command == "answer_later") {
        // Answered from another thread, after the handler has returned.
        std::thread([reply = call.reply, window = call.window] {
            std::this_thread::sleep_for(50ms);
            reply(true, "late for " + window);
        }).detach();
        return true;
    }
    (void)app;
    return false;
}

// --- the driver: a thread that runs the checks against the running host -------------------

class Driver {
  public:
    Driver(App& app, GtkTestControl& control, Observed& observed, std::string phase,
           fs::path folder, std::string token)
        : app_(app),
          control_(control),
          observed_(observed),
          phase_(std::move(phase)),
          folder_(std::move(folder)),
          token_(std::move(token)) {}

    // Filled on the Driver's thread; run_phase reads it only after joining that thread.
    std::vector<std::string> failures;

    // The order matters. check_close_hides counts the two events that check_event sent, and
    // finish() comes last, on every path, so the program quits through the tray.
    void run() {
        if (!wait_for_pages()) {
            return finish();
        }
        // Bench runs no checks: it prints the first-script time and the pid, then stays up for
        // kBenchHold so an outside measurer can read them.
        if (phase_ == "bench") {
            std::printf("first-script-realtime-ns %lld\n",
                        static_cast<long long>(observed_.first_script_ns.load()));
            std::printf("ready pid %d\n", static_cast<int>(getpid()));
            std::fflush(stdout);
            std::this_thread::sleep_for(kBenchHold);
            return finish();
        }
        check_bridge();
        check_event();
        check_storage();
        check_navigation_refused();
        check_drag_regions();
        check_close_hides();
        take_screenshots();
        {
            std::lock_guard lock(observed_.mutex);
            for (const auto& error : observed_.page_errors) {
                failures.push_back("page error: " + error);
            }
        }
        // page_failures is read on the main thread, like every other control call.
        for (const auto& failure :
             on_main<std::vector<std::string>>([this] { return control_.page_failures(); })) {
            failures.push_back(failure);
        }
        finish();
    }

  private:
    // Posts the work to the main thread and blocks on its future, with no timeout. It must never
    // be called from the main thread: the loop would then be blocked and the work would never run.
    template <class R>
    R on_main(std::function<R()> work) {
        auto answer = std::make_shared<std::promise<R>>();
        auto future = answer->get_future();
        (void)app_.run_on_main_thread([answer, work] { answer->set_value(work()); });
        return future.get();
    }

    // The promise is shared with the callback, so a script that answers after the kScriptWait
    // timeout still has somewhere to write its result.
    Result<json> script(const std::string& label, const std::string& body,
                        const json& args = json::object()) {
        auto answer = std::make_shared<std::promise<Result<json>>>();
        auto future = answer->get_future();
        (void)app_.run_on_main_thread([this, answer, label, body, args] {
            control_.run_script(label, body, args,
                                [answer](Result<json> result) { answer->set_value(result); });
        });
        if (future.wait_for(kScriptWait) != std::future_status::ready) {
            return fail("the script in " + label + " did not finish");
        }
        return future.get();
    }

    void expect_script(const std::string& what, const std::string& label, const std::string& body,
                       const json& expected, const json& args = json::object()) {
        auto result = script(label, body, args);
        if (!result) {
            failures.push_back(what + ": " + result.error());
        } else if (*result != expected) {
            failures.push_back(what + ": expected " + expected.dump() + ", got " + result->dump());
        }
    }

    // Polls a script until it answers the expected value.
    void expect_eventually(const std::string& what, const std::string& label,
                           const std::string& body, const json& expected) {
        // Each poll can itself take up to kScriptWait. The last result is kept so the failure
        // shows what the page last answered.
        const auto deadline = std::chrono::steady_clock::now() + kEventWait;
        Result<json> last = fail("not run");
        while (std::chrono::steady_clock::now() < deadline) {
            last = script(label, body);
            if (last && *last == expected) {
                return;
            }
            std::this_thread::sleep_for(50ms);
        }
        failures.push_back(what + ": expected " + expected.dump() + ", got " +
                           (last ? last->dump() : last.error()));
    }

    bool wait_for_pages() {
        const auto deadline = std::chrono::steady_clock::now() + kPageReadyWait;
        while (std::chrono::steady_clock::now() < deadline) {
            {
                std::lock_guard lock(observed_.mutex);
                // Windows are keyed by label, and the launcher page runs in the window labelled
                // "main".
                if (observed_.ready.count("auth") != 0 && observed_.ready.count("main") != 0) {
                    const bool auth_ok =
                        observed_.ready["auth"].value("href", "") == "kelvaran://app/auth.html";
                    const bool main_ok =
                        observed_.ready["main"].value("href", "") == "kelvaran://app/launcher.html";
                    // Wrong origins are recorded but still return true, so the other checks still
                    // run.
                    if (!auth_ok || !main_ok) {
                        failures.push_back("the pages did not load from the asset scheme: " +
                                           json(observed_.ready).dump());
                    }
                    return true;
                }
                // A page error before both pages are ready ends the wait at once, with the first
                // error.
                if (!observed_.page_errors.empty()) {
                    failures.push_back("page error before ready: " + observed_.page_errors[0]);
                    return false;
                }
            }
            std::this_thread::sleep_for(20ms);
        }
        // On timeout, the first page failure the control knows of is added to the message.
        auto errors =
            on_main<std::vector<std::string>>([this] { return control_.page_failures(); });
        failures.push_back("both pages did not report ready in time" +
                           (errors.empty() ? std::string() : ": " + errors[0]));
        return false;
    }

    void check_bridge() {
        // Bodies use the keys of args as names, as `a`, `b` and `cmd` below.
        const std::string invoke = "const invoke = window.__KELVARAN_HOST__.core.invoke;";
        const std::string rejection =
            "try { await invoke(cmd, {}); return 'resolved'; } "
            "catch (error) { return error; }";
        struct Case {
            const char* what;
            const char* label;
            std::string body;
            json expected;
            json args;
        };
        // In the frozen case, strict mode makes the assignment to a frozen object throw, so the
        // catch branch answers; 'replaced' would mean the host object is writable.
        const std::vector<Case> cases = {
            {"labels: auth", "auth", "return window.__KELVARAN_HOST__.label;", "auth", {}},
            {"labels: main", "main", "return window.__KELVARAN_HOST__.label;", "main", {}},
            {"round trip",
             "auth",
             invoke + "return await invoke('add', {a: a, b: b});",
             42.0,
             {{"a", 2}, {"b", 40}}},
            {"answered from another thread",
             "main",
             invoke + "return await invoke('answer_later');",
             "late for main",
             {}},
            {"rejection value kept whole",
             "auth",
             invoke + rejection,
             {{"code", "E_SMOKE"}, {"detail", {1, "two", nullptr}}},
             {{"cmd", "refuse"}}},
            {"unknown command",
             "main",
             invoke + rejection,
             "Command no_such_command not found",
             {{"cmd", "no_such_command"}}},
            {"host object frozen",
             "auth",
             "'use strict'; try { window.__KELVARAN_HOST__.core.invoke = null; return 'replaced'; }"
             " catch (_) { return Object.isFrozen(window.__KELVARAN_HOST__.core); }",
             true,
             {}},
        };
        for (const auto& c : cases) {
            // A bare {} in the table is a null json, so those cases are sent an empty object.
            expect_script(c.what, c.label, c.body, c.expected,
                          c.args.is_null() ? json::object() : c.args);
        }
    }

    void check_event() {
        // The event is sent to auth only, yet main's untargeted listener is expected to hear it as
        // well.
        app_.emit_to("auth", "launcher://ping", json{{"n", 7}});
        // Listeners without a target hear it in every window; one for "main" does not.
        expect_eventually("event reaches auth", "auth", "return window.__seen;",
                          json::array({{{"n", 7}}}));
        expect_eventually("event reaches main's untargeted listener", "main",
                          "return window.__seen;", json::array({{{"n", 7}}}));
        // Checked once rather than polled: main's untargeted listener has already received the
        // event, so a targeted delivery would have arrived too.
        expect_script("event addressed elsewhere", "main", "return window.__seenForMain;",
                      json::array());
        app_.emit_to("main", "launcher://ping", json{{"n", 8}});
        // After this, auth's __seen holds both events, which check_close_hides counts.
        expect_eventually("event addressed to main", "main", "return window.__seenForMain;",
                          json::array({{{"n", 8}}}));
    }

    void check_storage() {
        // getItem answers null for a missing key. main() deletes the webview folder before the
        // write phase, so storage starts empty there and carries over to the read phase.
        const std::string read = std::string("return localStorage.getItem('") + kStorageKey + "');";
        if (phase_ == "write") {
            expect_eventually("nothing stored before the first run", "auth", read, nullptr);
            expect_script(
                "store a value", "auth",
                std::string("localStorage.setItem('") + kStorageKey + "', token); return true;",
                true, {{"token", token_}});
            // Polled, because the second window reads the storage the first one wrote.
            expect_eventually("the other window reads it", "main", read, token_);
        } else {
            expect_eventually("kept across the restart (auth)", "auth", read, token_);
            expect_eventually("kept across the restart (main)", "main", read, token_);
        }
    }

    void check_navigation_refused() {
        struct Case {
            const char* what;
            std::string body;
            std::string to;
            bool host_refuses;  // false: WebKit itself refuses before asking the host
        };
        const std::vector<Case> cases = {
            {"window.open", "return window.open(to) === null;", "http://127.0.0.1:9999/popup",
             true},
            {"navigation to another origin", "location.href = to; return true;",
             "http://127.0.0.1:9999/elsewhere", true},
            {"another host of the asset scheme", "location.href = to; return true;",
             "kelvaran://elsewhere/auth.html", true},
            {"a dropped file", "location.href = to; return true;", "file:///tmp/dropped.txt",
             false},
        };
        for (const auto& c : cases) {
            expect_script(c.what, "auth", c.body, true, {{"to", c.to}});
            // Gives a navigation that was not refused time to leave the page before the href
            // check.
            std::this_thread::sleep_for(300ms);
            expect_script(std::string(c.what) + ": still on the page", "auth",
                          "return location.href;", "kelvaran://app/auth.html");
            auto refused = on_main<std::vector<std::string>>(
                [this] { return control_.refused_navigations(); });
            // The dropped-file case is refused before the host is asked, so only the href check
            // applies to it.
            if (c.host_refuses &&
                std::find(refused.begin(), refused.end(), c.to) == refused.end()) {
                failures.push_back(std::string(c.what) + ": the host did not refuse " + c.to +
                                   " (refused: " + json(refused).dump() + ")");
            }
        }
        // Shows that the refusals left the bridge working.
        expect_script("the bridge still answers", "auth",
                      "return await window.__KELVARAN_HOST__.core.invoke('add', {a: 1, b: 1});",
                      2.0);
    }

    // A synthetic press on an element: only drag regions ask the host for a window move.
    void check_drag_regions() {
        struct Case {
            const char* label;
            const char* selector;
            int detail;  // 1: a single press, 2: the second press of a double click
            bool drags;
        };
        // From the pages: auth's attribute marks only the header element itself, so its span does
        // not drag. Main's title bar uses the inherited CSS property, so its span does drag,
        // except the #close button. The second press of a double click never drags.
        const std::vector<Case> cases = {
            {"auth", "header", 1, true},       {"auth", "header", 2, false},
            {"auth", "header span", 1, false}, {"auth", "h1", 1, false},
            {"main", ".titlebar", 1, true},    {"main", ".titlebar span", 1, true},
            {"main", "#close", 1, false},      {"main", "h1", 1, false},
        };
        for (const auto& c : cases) {
            // Counts are read on the main thread before and after the press; the press drags only
            // if the count rises.
            const int before = on_main<int>([&] { return control_.drag_requests(c.label); });
            expect_script(std::string("press on ") + c.selector, c.label,
                          "document.querySelector(selector).dispatchEvent(new MouseEvent("
                          "'mousedown', {bubbles: true, button: 0, detail: detail})); return true;",
                          true, {{"selector", c.selector}, {"detail", c.detail}});
            // Asking costs one message: the page's next answer comes after it.
            (void)script(c.label, "return true;");
            const int after = on_main<int>([&] { return control_.drag_requests(c.label); });
            if ((after > before) != c.drags) {
                failures.push_back(std::string(c.label) + " " + c.selector + " detail " +
                                   std::to_string(c.detail) +
                                   (c.drags ? ": no window move" : ": an unwanted window move"));
            }
        }
    }

    void check_close_hides() {
        // The close request reaches the window-event handler in run_phase, which prevents the
        // close and hides the window.
        auto closed = on_main<Status>([this] { return control_.close_window("auth"); });
        auto auth = app_.window("auth");
        // If the visibility cannot be read, that also counts as a failure.
        auto visible = on_main<Result<bool>>([&] { return auth->is_visible(); });
        if (!closed || !visible || *visible) {
            failures.push_back("a close request did not hide the auth window");
        }
        (void)on_main<bool>([&] { return auth->show().ok(); });
        // The page stayed alive behind the hidden window.
        expect_script("the page survives a close", "auth", "return window.__seen.length;", 2.0);
    }

    void take_screenshots() {
        auto main_window = app_.window("main");
        if (!main_window) {
            failures.push_back("no main window");
            return;
        }
        (void)on_main<bool>([&] { return main_window->show().ok(); });
        // Gives the shown window time to paint before the capture.
        std::this_thread::sleep_for(kPaintWait);
        for (const char* label : {"auth", "main"}) {
            // For example, folder/write-auth.png in the write phase.
            const fs::path png = folder_ / (phase_ + "-" + label + ".png");
            auto saved = on_main<Status>([&] { return control_.save_screenshot(label, png); });
            if (!saved) {
                failures.push_back("screenshot of " + std::string(label) + ": " + saved.error());
            } else {
                std::printf("screenshot: %s\n", png.c_str());
            }
        }
    }

    void finish() {
        // Quits through the tray item, so on_menu_event sets quit_from_tray. If that fails,
        // exit(1) still ends run() instead of leaving it hanging.
        auto quit = on_main<Status>([this] { return control_.activate_menu_item("tray_quit"); });
        if (!quit) {
            failures.push_back("tray quit: " + quit.error());
            app_.exit(1);
        }
    }

    App& app_;
    GtkTestControl& control_;
    Observed& observed_;
    std::string phase_;
    fs::path folder_;
    std::string token_;
};

int run_phase(const std::string& phase, const fs::path& folder, const std::string& token) {
    // A hung host must not hang the test run.
    std::thread([] {
        std::this_thread::sleep_for(kWholePhaseLimit);
        std::fprintf(stderr, "smoke: the phase did not end in time\n");
        std::_Exit(3);
    }).detach();

    auto observed = std::make_shared<Observed>();
    HostConfig config;
    config.identifier = "com.kelvaran.launcher.smoke";
    config.product_name = "Kelvaran Launcher";
    config.windows = {
        {"auth", "auth.html", "Sign in", 520, 730, true},
        {"main", "launcher.html", "Kelvaran Universe", 1300, 730, false},
    };
    // A solid 32 × 32 RGBA icon; each pixel's four bytes are set below.
    config.default_icon_rgba.assign(32 * 32 * 4, 0);
    for (std::size_t i = 0; i < config.default_icon_rgba.size(); i += 4) {
        config.default_icon_rgba[i] = 0x6a;
        config.default_icon_rgba[i + 1] = 0x3d;
        config.default_icon_rgba[i + 2] = 0xe8;
        config.default_icon_rgba[i + 3] = 0xff;
    }
    // Only the path selects the asset; the other two arguments are not used.
    config.assets = [](const std::string& path, const std::string&, const std::string&) {
        return serve(path);
    };
    // The application's own page scripts and permission table build the global object.
    for (const auto& script : kelvaran::page_scripts()) {
        config.page_scripts.push_back(script.source);
    }
    auto permissions = kelvaran::build_permission_table();
    if (!permissions) {
        std::fprintf(stderr, "smoke: %s\n", permissions.error().c_str());
        return 2;
    }
    config.check_host_operation = [table = std::move(permissions).value()](
                                      const std::string& component, const std::string& operation,
                                      const std::string& window) {
        return table.check_host_operation(component, operation, window, true);
    };

    std::unique_ptr<Driver> driver;
    std::thread driver_thread;
    GtkHostOptions options;
    options.website_data_dir = folder / "webview";
    // Both locals are captured by reference and outlive app->run(). The driver is created before
    // run(), so it exists when this callback fires.
    options.on_test_start = [&](GtkTestControl&) {
        // Runs on the main thread once the loop runs; the host app exists by then.
        driver_thread = std::thread([&driver] { driver->run(); });
    };

    Builder builder;
    builder
        .invoke_handler([observed](App& app, HostCall call) {
            return handle_command(*observed, app, std::move(call));
        })
        .on_window_event([](App&, Window& window, WindowEvent& event) {
            if (event.kind == WindowEvent::Kind::close_requested) {
                event.prevent_close();
                (void)window.hide();
            }
        })
        .setup([observed](App& app) -> Status {
            auto open = app.create_menu_item("tray_open", "Ouvrir Kelvaran");
            auto quit = app.create_menu_item("tray_quit", "Quitter");
            if (!open || !quit) {
                return fail("menu items");
            }
            TraySpec spec;
            spec.id = "kelvaran-tray";
            spec.tooltip = "Kelvaran Launcher";
            spec.icon_rgba.assign(32 * 32 * 4, 0xff);
            spec.menu = {*open, *quit};
            spec.on_menu_event = [observed](App& owner, const std::string& id) {
                if (id == "tray_quit") {
                    // Set before exit, so run_phase can tell the quit came through the tray.
                    observed->quit_from_tray = true;
                    owner.exit(0);
                }
            };
            auto tray = app.create_tray(std::move(spec));
            return tray ? Status{} : Status(fail(tray.error()));
        });
    auto backend = make_gtk_backend(options);
    // Taken before the move, because `backend` is empty afterwards.
    GtkTestControl* control = dynamic_cast<GtkTestControl*>(backend.get());
    auto built = builder.build(std::move(config), std::move(backend));
    if (!built || !built->app || control == nullptr) {
        std::fprintf(stderr, "smoke: cannot build the application\n");
        return 2;
    }
    driver = std::make_unique<Driver>(*built->app, *control, *observed, phase, folder, token);
    // Blocks until the app exits. Only then are the Driver thread joined and its failures read.
    const int code = built->app->run();
    if (driver_thread.joinable()) {
        driver_thread.join();
    }
    for (const auto& failure : driver->failures) {
        std::fprintf(stderr, "smoke [%s] FAILED: %s\n", phase.c_str(), failure.c_str());
    }
    // Any exit code other than 0, or a quit that did not come through the tray, fails the phase
    // whatever the checks said.
    if (code != 0 || !observed->quit_from_tray) {
        std::fprintf(stderr, "smoke [%s] FAILED: the program did not quit through the tray (%d)\n",
                     phase.c_str(), code);
        return 1;
    }
    return driver->failures.empty() ? 0 : 1;
}

int run_child(const char* self, const std::string& phase, const fs::path& folder,
              const std::string& token) {
    // `words` owns the strings that argv points into, so it must outlive posix_spawn.
    std::vector<std::string> words = {self, "--phase", phase, folder.string(), token};
    std::vector<char*> argv;
    for (auto& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    // /proc/self/exe starts this same binary whatever argv[0] holds; `self` only becomes the
    // child's argv[0].
    if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "smoke: cannot start the %s phase\n", phase.c_str());
        return 1;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal gives 128 plus the signal number, so SIGKILL gives 137. The
    // watchdog's _Exit(3) comes through as 3.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

int main(int argc, char** argv) {
    // Phase mode receives the phase, the folder and the token that the parent passed.
    if (argc == 5 && std::string(argv[1]) == "--phase") {
        return run_phase(argv[2], argv[3], argv[4]);
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: gtk_host_smoke <work folder>\n");
        return 2;
    }
    const fs::path folder = argv[1];
    std::error_code error;
    // Clears the webview data so the write phase starts with empty storage. Errors are collected
    // into `error` and not checked.
    fs::remove_all(folder / "webview", error);
    fs::create_directories(folder, error);
    std::random_device random;
    // A fresh token for each run, so the read phase cannot pass on a value stored by an earlier
    // run. Both phases get the same one.
    const std::string token = "token-" + std::to_string(random()) + std::to_string(random());
    // Phases run one after another; read depends on what write stored, and the first failure stops
    // the run.
    for (const char* phase : {"write", "read"}) {
        const int code = run_child(argv[0], phase, folder, token);
        if (code != 0) {
            std::fprintf(stderr, "smoke: the %s phase failed (%d)\n", phase, code);
            return 1;
        }
    }
    std::printf("smoke: both runs passed, screenshots in %s\n", folder.c_str());
    return 0;
}
