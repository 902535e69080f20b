/*
 * Exercises the browser backend end to end over real HTTP on loopback. Each test builds a host
 * with two windows, an asset callback, a permission check and an invoke handler, then runs the app
 * loop on its own thread and talks to it through an httplib client. SetUp blocks until the backend
 * reports its port and bearer secret, so no request is sent before the server listens; TearDown
 * asks the app to exit and then joins the loop. The tests cover command dispatch, permission
 * checks on built-in operations, refusal of unauthorised requests, script injection into pages,
 * the event stream and window state.
 */
#include "host/browser/browser_backend.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <future>
#include <thread>

#include "host/builder.hpp"

namespace kelvaran::host {
namespace {

// Fills the three WindowDefinition fields, moving both strings in.
WindowDefinition window_definition(std::string label, std::string page, bool visible) {
    WindowDefinition definition;
    definition.label = std::move(label);
    definition.page = std::move(page);
    definition.visible = visible;
    return definition;
}

// A browser host with two windows, a tiny asset table and a command handler that knows one
// command, running its loop on a thread of its own.
class BrowserHostTest : public ::testing::Test {
  protected:
    void SetUp() override {
        HostConfig config;
        config.identifier = "com.example.test";
        config.page_scripts = {"/* page script */"};
        // Allows only the exact triple core:event, listen, auth. Anything else fails with
        // "component|operation not allowed on window X", which tests compare verbatim; for
        // example, listen from main gives "core:event|listen not allowed on window main".
        config.check_host_operation = [](const std::string& component, const std::string& operation,
                                         const std::string& window) -> Status {
            if (component == "core:event" && operation == "listen" && window == "auth") {
                return {};
            }
            return fail(component + "|" + operation + " not allowed on window " + window);
        };
        // The tests read /__host/windows by position and expect auth at index 0 and main at 1, the
        // same order as here.
        config.windows = {window_definition("auth", "auth.html", true),
                          window_definition("main", "launcher.html", false)};
        // The path arrives with its leading slash, and only /auth.html is served. Any other path
        // gets a 500 whose body drops the slash via substr(1), so /favicon.ico yields "asset not
        // found: favicon.ico".
        config.assets = [](const std::string& path, const std::string&, const std::string&) {
            if (path == "/auth.html") {
                return AssetResponse{
                    200,
                    {{"Content-Type", "text/html"},
                     {"Content-Security-Policy", "default-src 'self'"}},
                    "<!doctype html><html><head><title>x</title></head><body></body></html>"};
            }
            return AssetResponse{
                500, {{"Content-Type", "text/plain"}}, "asset not found: " + path.substr(1)};
        };
        // Carries the port and secret from the loop thread back to SetUp, which waits on the
        // future before sending anything.
        std::promise<std::pair<std::uint16_t, std::string>> listening;
        auto listening_future = listening.get_future();
        BrowserHostOptions options;
        options.print_address = false;
        options.on_listening = [&listening](std::uint16_t port, const std::string& secret) {
            listening.set_value({port, secret});
        };
        Builder builder;
        // Returning true means the command was answered; false leaves it unknown, which the first
        // test sees as "Command nope not found". close_auth replies with whether request_close
        // succeeded, and that call runs through the window event handler below.
        builder.invoke_handler([this](App& app, HostCall call) {
            if (call.command == "get_app_version") {
                call.reply(true, "0.5.3");
                return true;
            }
            if (call.command == "echo_window") {
                call.reply(true, call.window);
                return true;
            }
            if (call.command == "close_auth") {
                call.reply(true, app.window("auth")->request_close().ok());
                return true;
            }
            (void)this;
            return false;
        });
        // Vetoes every close request: the window is hidden instead, and its label is recorded in
        // closed_, so tests can see which window asked to close.
        builder.on_window_event([this](App&, Window& window, WindowEvent& event) {
            if (event.kind == WindowEvent::Kind::close_requested) {
                event.prevent_close();
                (void)window.hide();
                closed_ = window.label();
            }
        });
        auto built = builder.build(std::move(config), make_browser_backend(options));
        // A failed ASSERT here only leaves SetUp, and app_ stays null, so TearDown skips exit.
        ASSERT_TRUE(built) << built.error();
        built_ = std::move(*built);
        app_ = built_.app.get();
        // run blocks until exit is called; its result is kept for TearDown, which expects 0.
        loop_ = std::thread([this] { exit_code_ = app_->run(); });
        auto [port, secret] = listening_future.get();
        port_ = port;
        secret_ = secret;
        client_ = std::make_unique<httplib::Client>("127.0.0.1", port_);
        // A five-second read timeout turns a stalled server into a failed request instead of a
        // hung test.
        client_->set_read_timeout(5, 0);
    }

    // exit has to come before join, or join would wait forever on run.
    void TearDown() override {
        if (app_) {
            app_->exit(0);
        }
        if (loop_.joinable()) {
            loop_.join();
        }
        EXPECT_EQ(exit_code_, 0);
    }

    // Bearer header with the secret issued at startup; the refusal test shows the /__host
    // endpoints answer 403 without it.
    httplib::Headers authorised() const { return {{"Authorization", "Bearer " + secret_}}; }

    // Posts a command with empty args on behalf of a window and returns the parsed reply, shaped
    // {ok, value} or {ok, error}.
    nlohmann::json invoke(const std::string& window, const std::string& cmd) {
        auto response =
            client_->Post("/__host/invoke", authorised(),
                          nlohmann::json{{"window", window}, {"cmd", cmd}, {"args", {}}}.dump(),
                          "application/json");
        EXPECT_TRUE(response);
        EXPECT_EQ(response->status, 200);
        return nlohmann::json::parse(response->body);
    }

    BuiltApp built_;
    HostApp* app_ = nullptr;
    std::thread loop_;
    int exit_code_ = -1;
    std::uint16_t port_ = 0;
    std::string secret_;
    std::string closed_;
    std::unique_ptr<httplib::Client> client_;
};

TEST_F(BrowserHostTest, InvokeAnswersAndRefusesUnknownCommands) {
    EXPECT_EQ(invoke("auth", "get_app_version"),
              (nlohmann::json{{"ok", true}, {"value", "0.5.3"}}));
    EXPECT_EQ(invoke("main", "echo_window")["value"], "main");
    EXPECT_EQ(invoke("auth", "nope"),
              (nlohmann::json{{"ok", false}, {"error", "Command nope not found"}}));
}

TEST_F(BrowserHostTest, BuiltInOperationsFollowThePermissionCheck) {
    // The built-in name plugin:event|listen is checked as core:event|listen, as the error text for
    // main shows; on success the value is null.
    EXPECT_EQ(invoke("auth", "plugin:event|listen"),
              (nlohmann::json{{"ok", true}, {"value", nullptr}}));
    EXPECT_EQ(
        invoke("main", "plugin:event|listen"),
        (nlohmann::json{{"ok", false}, {"error", "core:event|listen not allowed on window main"}}));
    // Refused because the permission check lets auth do nothing but listen for events.
    EXPECT_EQ(invoke("auth", "plugin:window|internal_toggle_maximize")["ok"], false);
    EXPECT_EQ(invoke("auth", "plugin:nonsense")["error"], "Command plugin:nonsense not found");
}

TEST_F(BrowserHostTest, RequestsWithoutTheSecretOrFromAnotherHostAreRefused) {
    const std::string body = R"({"window":"auth","cmd":"get_app_version","args":{}})";
    struct Case {
        const char* what;
        httplib::Headers headers;
    };
    // The body is a valid request, so every 403 must come from headers alone: no bearer, a secret
    // other than the issued one, a Host naming another host, or an Origin from another site. Each
    // case is sent to both invoke and windows.
    const Case cases[] = {
        {"no secret", {}},
        {"wrong secret", {{"Authorization", "Bearer " + std::string(64, '0')}}},
        {"foreign host", {{"Authorization", "Bearer " + secret_}, {"Host", "evil.example:80"}}},
        {"foreign origin",
         {{"Authorization", "Bearer " + secret_}, {"Origin", "http://evil.example"}}},
    };
    for (const auto& c : cases) {
        auto response = client_->Post("/__host/invoke", c.headers, body, "application/json");
        ASSERT_TRUE(response) << c.what;
        EXPECT_EQ(response->status, 403) << c.what;
        auto windows = client_->Get("/__host/windows", c.headers);
        ASSERT_TRUE(windows) << c.what;
        EXPECT_EQ(windows->status, 403) << c.what;
    }
    // Page assets are refused for a foreign Host too, even though they need no bearer.
    auto asset = client_->Get("/auth.html", {{"Host", "evil.example"}});
    ASSERT_TRUE(asset);
    EXPECT_EQ(asset->status, 403);
}

TEST_F(BrowserHostTest, PagesGetTheHostScriptFirstAndKeepTheirHeaders) {
    auto page = client_->Get("/auth.html");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    // The host script tag is placed right after <head>, ahead of the page's own title. The asset's
    // own CSP header passes through unchanged.
    EXPECT_NE(page->body.find("<head><script src=\"/__host/host.js\"></script><title>"),
              std::string::npos);
    EXPECT_EQ(page->get_header_value("Content-Security-Policy"), "default-src 'self'");
    auto script = client_->Get("/__host/host.js");
    ASSERT_TRUE(script);
    EXPECT_EQ(script->get_header_value("Content-Type"), "text/javascript");
    // host.js embeds a page-to-window map, here /launcher.html to main.
    EXPECT_NE(script->body.find(R"("/launcher.html":"main")"), std::string::npos);
    auto missing = client_->Get("/favicon.ico");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 500);
    EXPECT_EQ(missing->body, "asset not found: favicon.ico");
}

TEST_F(BrowserHostTest, EventsReachTheStreamOfEveryPage) {
    std::promise<std::string> first_event;
    auto first_future = first_event.get_future();
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        httplib::Client stream("127.0.0.1", port_);
        std::string buffer;
        bool delivered = false;
        // Parses server-sent events by accumulating chunks in buffer. Once a block ends in a blank
        // line and starts with "data: ", the text after that 6-character prefix is delivered, only
        // once. Complete blocks without that prefix are dropped. Returning false ends the stream
        // once stop is set.
        stream.Get(
            "/__host/events?window=main", authorised(), [&](const char* data, std::size_t size) {
                buffer.append(data, size);
                auto cut = buffer.find("\n\n");
                if (cut != std::string::npos && buffer.rfind("data: ", 0) == 0 && !delivered) {
                    delivered = true;
                    first_event.set_value(buffer.substr(6, cut - 6));
                } else if (cut != std::string::npos && !delivered) {
                    buffer.erase(0, cut + 2);
                }
                return !stop.load();
            });
    });
    // Wait until the stream is registered, then address an event to the other window.
    for (int i = 0; i < 100; ++i) {
        auto windows = client_->Get("/__host/windows", authorised());
        // Index 1 is main. The poll runs at most 100 times at 20 ms, about two seconds, and then
        // goes on regardless.
        if (windows && nlohmann::json::parse(windows->body)[1]["listening"] == true) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    app_->emit_to("auth", "launcher://window_state", {{"maximized", false}});
    ASSERT_EQ(first_future.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    // Although the event targets auth, it arrives on main's stream, carrying its target field.
    EXPECT_EQ(nlohmann::json::parse(first_future.get()),
              (nlohmann::json{{"event", "launcher://window_state"},
                              {"payload", {{"maximized", false}}},
                              {"target", "auth"}}));
    // stop must be set before the wake-up event so the receiver's next callback returns false and
    // the reader thread can be joined.
    stop = true;
    app_->emit("launcher://log", {});  // wakes the stream so the reader sees it should stop
    reader.join();
}

TEST_F(BrowserHostTest, WindowsAreModelsThatTheHandlersDrive) {
    auto windows = nlohmann::json::parse(client_->Get("/__host/windows", authorised())->body);
    EXPECT_EQ(windows[0]["label"], "auth");
    EXPECT_EQ(windows[0]["visible"], true);
    EXPECT_EQ(windows[1]["label"], "main");
    EXPECT_EQ(windows[1]["visible"], false);

    // Replies true even though the close was vetoed, because value reports request_close's status
    // rather than whether the window closed.
    EXPECT_EQ(invoke("auth", "close_auth")["value"], true);
    EXPECT_EQ(closed_, "auth");
    windows = nlohmann::json::parse(client_->Get("/__host/windows", authorised())->body);
    EXPECT_EQ(windows[0]["visible"], false);
}

}  // namespace
}  // namespace kelvaran::host
