#include "host/browser/browser_backend.hpp"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <future>
#include <list>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "host/browser/browser_models.hpp"
#include "host/browser/host_script.hpp"
#include "host/host_app.hpp"
#include "host/main_loop.hpp"

namespace kelvaran::host {
namespace {

// Number of unread events a subscriber may hold. When deliver_event finds a queue at this size, it
// closes that stream.
constexpr std::size_t kMaxPendingEvents = 4096;
// Longest a stream callback waits for an event before it writes a comment line, so an idle
// connection still carries traffic.
constexpr auto kKeepAlive = std::chrono::seconds(15);
// Request bodies are capped at 16 * 1024 * 1024 = 16,777,216 bytes through set_payload_max_length.
constexpr std::size_t kMaxRequestBytes = 16 * 1024 * 1024;
// Open event streams and unanswered invokes each occupy a pool worker while they wait, so this
// bounds how many can be served at once.
constexpr int kServerThreads = 64;
// Served to any request that names this server as Host, even without the secret, because it is
// loaded by a plain script tag.
constexpr const char* kHostScriptPath = "/__host/host.js";

// Takes 32 bytes from RAND_bytes and writes them as 64 lowercase hex characters, high nibble
// first; byte 0x3f becomes "3f". The page script accepts exactly 64 such characters. If RAND_bytes
// does not return 1, the result is an error, and start() fails with it.
Result<std::string> random_secret() {
    unsigned char bytes[32];
    if (RAND_bytes(bytes, sizeof bytes) != 1) {
        return fail("the system's random source failed");
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (unsigned char byte : bytes) {
        text += kHex[byte >> 4];
        text += kHex[byte & 15];
    }
    return text;
}

// ASCII case-insensitive comparison used for header names. Because the lengths must match first,
// std::equal never reads past the end of b.
bool equal_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// A length mismatch returns false at once. Only strings of equal length reach CRYPTO_memcmp, whose
// running time does not depend on where the bytes differ.
bool equal_in_constant_time(const std::string& a, const std::string& b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// One page's event stream: a bounded queue of serialised events.
struct Subscriber {
    // Label sent in the stream request. describe_windows reads it to report which windows are
    // listening.
    std::string window;
    std::mutex mutex;
    std::condition_variable wake;
    // Complete "data:" frames waiting to be written. The stream callback swaps out the whole queue
    // at once.
    std::deque<std::string> pending;
    // Set on overflow or shutdown and never cleared. Once it is set, the stream callback returns
    // false and ends the response, dropping anything still pending.
    bool closed = false;
};

class BrowserBackend final : public Backend {
  public:
    explicit BrowserBackend(BrowserHostOptions options) : options_(options) {}

    // Stops the server so listen_after_bind returns, then wakes every stream blocked in wait_for
    // so it ends now instead of sleeping up to 15 seconds, then joins the listening thread.
    ~BrowserBackend() override {
        server_.stop();
        close_subscribers();
        if (server_thread_.joinable()) {
            server_thread_.join();
        }
    }

    // pages_ maps "/" + page to its label; a page "auth.html" labelled "auth" gives "/auth.html"
    // -> "auth". The host script embeds this map, so pages_ must be complete before
    // browser_host_script runs. The routes are registered before binding.
    Status start(HostApp& app) override {
        app_ = &app;
        auto secret = random_secret();
        if (!secret) {
            return fail(secret.error());
        }
        secret_ = *secret;
        for (const auto& definition : app.config().windows) {
            pages_["/" + definition.page] = definition.label;
        }
        host_script_ = browser_host_script(pages_, app.config().page_scripts);
        server_.new_task_queue = [] { return new httplib::ThreadPool(kServerThreads); };
        server_.set_payload_max_length(kMaxRequestBytes);
        routes();
        // With port 0, bind_to_any_port returns the port the system chose. Otherwise
        // bind_to_port's boolean becomes the requested port or -1, so any value of zero or below
        // means failure.
        const int port =
            options_.port == 0
                ? server_.bind_to_any_port("127.0.0.1")
                : (server_.bind_to_port("127.0.0.1", options_.port) ? options_.port : -1);
        if (port <= 0) {
            return fail("the browser host could not listen on 127.0.0.1");
        }
        port_ = static_cast<std::uint16_t>(port);
        expected_host_ = "127.0.0.1:" + std::to_string(port_);
        // The server thread starts only after the bind succeeded, so the port passed to
        // on_listening and printed below is already bound.
        server_thread_ = std::thread([this] { server_.listen_after_bind(); });
        if (options_.on_listening) {
            options_.on_listening(port_, secret_);
        }
        if (options_.print_address) {
            std::printf("%s\n", browser_address_line(port_, secret_).c_str());
            std::fflush(stdout);
        }
        return {};
    }

    Result<std::shared_ptr<Window>> create_window(const WindowDefinition& definition) override {
        const std::string label = definition.label;
        // The close callback captures the label, not the window. It runs the app's window-event
        // handling and returns close_prevented as the handlers left it.
        auto window = std::make_shared<BrowserWindow>(definition, [this, label] {
            WindowEvent event;
            event.kind = WindowEvent::Kind::close_requested;
            app_->window_event(label, event);
            return event.close_prevented;
        });
        // When a window takes focus, every other window loses it. set_focus calls this after
        // releasing its own mutex, so here only models_mutex_ and the other windows' mutexes are
        // held.
        window->on_focus = [this](const std::string& focused) {
            std::lock_guard lock(models_mutex_);
            for (auto& [other_label, other] : windows_) {
                if (other_label != focused) {
                    other->clear_focus();
                }
            }
        };
        std::lock_guard lock(models_mutex_);
        windows_[label] = window;
        window_order_.push_back(label);
        return std::shared_ptr<Window>(window);
    }

    void deliver_event(std::string_view target, std::string_view event,
                       const nlohmann::json& payload) override {
        // dump(-1, …) writes compact JSON with no newlines, so the frame stays a single "data:"
        // line. The replace handler turns invalid UTF-8 into U+FFFD instead of throwing.
        nlohmann::json message = {{"event", event}, {"payload", payload}};
        if (!target.empty()) {
            message["target"] = target;
        }
        const std::string text =
            "data: " + message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
            "\n\n";
        std::lock_guard lock(subscribers_mutex_);
        // Every stream gets every event whatever the target is. Filtering is left to page
        // listeners, which receive the target as a third argument.
        for (auto& subscriber : subscribers_) {
            std::lock_guard inner(subscriber->mutex);
            if (subscriber->pending.size() >= kMaxPendingEvents) {
                // A page that stopped reading loses its stream (it reconnects), not our memory.
                subscriber->closed = true;
            } else {
                subscriber->pending.push_back(text);
            }
            // The callback is woken even when the stream was just closed, so it sees closed and
            // ends the response.
            subscriber->wake.notify_one();
        }
    }

    Result<std::shared_ptr<MenuItem>> create_menu_item(const std::string& id,
                                                       const std::string& label) override {
        return std::shared_ptr<MenuItem>(std::make_shared<BrowserMenuItem>(id, label));
    }

    Result<std::shared_ptr<Tray>> create_tray(TraySpec spec) override {
        auto tray = std::make_shared<BrowserTray>(std::move(spec));
        std::lock_guard lock(models_mutex_);
        tray_ = tray;
        return std::shared_ptr<Tray>(tray);
    }

    Status post(std::function<void()> task) override { return loop_.post(std::move(task)); }
    bool on_main_thread() const override { return loop_.is_loop_thread(); }
    // When the loop ends, the server stops and the streams are closed so the server thread can
    // finish. The destructor repeats both steps.
    int run() override {
        const int code = loop_.run();
        server_.stop();
        close_subscribers();
        return code;
    }
    void quit(int code) override { loop_.quit(code); }

  private:
    bool host_is_ours(const httplib::Request& request) const {
        return request.get_header_value("Host") == expected_host_;
    }

    bool authorised(const httplib::Request& request) const {
        if (!host_is_ours(request)) {
            return false;
        }
        if (request.has_header("Origin") &&
            request.get_header_value("Origin") != "http://" + expected_host_) {
            return false;
        }
        return equal_in_constant_time(request.get_header_value("Authorization"),
                                      "Bearer " + secret_);
    }

    static void refuse(httplib::Response& response) {
        response.status = 403;
        response.set_content("forbidden", "text/plain");
    }

    // Every API route under /__host/ requires authorised(); only the host script checks just the
    // Host. The regex catch-all is registered last and refuses any other /__host/ path, so unknown
    // API paths never reach the asset resolver.
    void routes() {
        server_.Post("/__host/invoke",
                     [this](const httplib::Request& request, httplib::Response& response) {
                         if (!authorised(request)) {
                             return refuse(response);
                         }
                         invoke(request, response);
                     });
        server_.Get("/__host/events",
                    [this](const httplib::Request& request, httplib::Response& response) {
                        if (!authorised(request)) {
                            return refuse(response);
                        }
                        events(request, response);
                    });
        server_.Get("/__host/windows",
                    [this](const httplib::Request& request, httplib::Response& response) {
                        if (!authorised(request)) {
                            return refuse(response);
                        }
                        response.set_content(describe_windows().dump(), "application/json");
                    });
        server_.Get(
            "/__host/tray", [this](const httplib::Request& request, httplib::Response& response) {
                if (!authorised(request)) {
                    return refuse(response);
                }
                std::lock_guard lock(models_mutex_);
                response.set_content(tray_ ? tray_->describe().dump() : "null", "application/json");
            });
        server_.Post("/__host/tray",
                     [this](const httplib::Request& request, httplib::Response& response) {
                         if (!authorised(request)) {
                             return refuse(response);
                         }
                         tray_action(request, response);
                     });
        server_.Get(kHostScriptPath,
                    [this](const httplib::Request& request, httplib::Response& response) {
                        if (!host_is_ours(request)) {
                            return refuse(response);
                        }
                        response.set_content(host_script_, "text/javascript");
                    });
        server_.Get(R"(/.*)", [this](const httplib::Request& request, httplib::Response& response) {
            if (!host_is_ours(request) || request.path.rfind("/__host/", 0) == 0) {
                return refuse(response);
            }
            asset(request, response);
        });
    }

    // Replies with {"ok":true,"value":…} or {"ok":false,"error":…}. A malformed body or an unknown
    // window is answered with 400 before the app sees anything.
    void invoke(const httplib::Request& request, httplib::Response& response) {
        nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
        if (!body.is_object() || !body.contains("window") || !body["window"].is_string() ||
            !body.contains("cmd") || !body["cmd"].is_string()) {
            response.status = 400;
            response.set_content("expected {\"window\", \"cmd\", \"args\"}", "text/plain");
            return;
        }
        const std::string window = body["window"];
        if (!known_window(window)) {
            response.status = 400;
            response.set_content("no window is labelled " + window, "text/plain");
            return;
        }
        // body.value only covers a missing "args". An explicit null is turned into {} as well, so
        // handlers always receive an object or the value sent.
        nlohmann::json args = body.value("args", nlohmann::json::object());
        if (args.is_null()) {
            args = nlohmann::json::object();
        }
        auto answer = std::make_shared<std::promise<nlohmann::json>>();
        auto answered = std::make_shared<std::atomic<bool>>(false);
        auto future = answer->get_future();
        HostCall call{window, body["cmd"], std::move(args),
                      [answer, answered](bool ok, nlohmann::json value) {
                          if (answered->exchange(true)) {
                              return;  // a command answers once; later answers are dropped
                          }
                          nlohmann::json reply = {{"ok", ok}};
                          reply[ok ? "value" : "error"] = std::move(value);
                          answer->set_value(std::move(reply));
                      }};
        app_->invoke(std::move(call));
        // future.get() keeps this server worker waiting until the reply callback runs.
        response.set_content(
            future.get().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
            "application/json");
    }

    void events(const httplib::Request& request, httplib::Response& response) {
        const std::string window = request.get_param_value("window");
        if (!known_window(window)) {
            response.status = 400;
            response.set_content("no window is labelled " + window, "text/plain");
            return;
        }
        // The subscriber is listed before the stream starts, so events delivered from now on are
        // queued even before the first callback runs.
        auto subscriber = std::make_shared<Subscriber>();
        subscriber->window = window;
        {
            std::lock_guard lock(subscribers_mutex_);
            subscribers_.push_back(subscriber);
        }
        response.set_header("Cache-Control", "no-store");
        response.set_chunked_content_provider(
            "text/event-stream",
            [subscriber](std::size_t, httplib::DataSink& sink) {
                std::unique_lock lock(subscriber->mutex);
                // Waits until an event arrives, the stream is closed, or 15 seconds pass.
                subscriber->wake.wait_for(lock, kKeepAlive, [&] {
                    return subscriber->closed || !subscriber->pending.empty();
                });
                if (subscriber->closed) {
                    return false;
                }
                if (subscriber->pending.empty()) {
                    lock.unlock();
                    // Writes a comment line that a stream reader skips. Its 14 bytes are ":
                    // keep-alive" plus two newlines.
                    return sink.write(": keep-alive\n\n", 14);
                }
                std::deque<std::string> batch;
                // The batch is taken under the lock and written without it, so deliver_event is
                // never held up by a slow socket. If any write fails, the response ends.
                batch.swap(subscriber->pending);
                lock.unlock();
                for (const auto& text : batch) {
                    if (!sink.write(text.data(), text.size())) {
                        return false;
                    }
                }
                return true;
            },
            [this, subscriber](bool) {
                std::lock_guard lock(subscribers_mutex_);
                subscribers_.remove(subscriber);
            });
    }

    void tray_action(const httplib::Request& request, httplib::Response& response) {
        nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
        // A copy of the pointer is taken under the lock, so the posted task can use the tray after
        // the lock is released.
        std::shared_ptr<BrowserTray> tray;
        {
            std::lock_guard lock(models_mutex_);
            tray = tray_;
        }
        if (!tray) {
            response.status = 409;
            response.set_content("no tray icon", "text/plain");
            return;
        }
        std::vector<TrayIconEvent> clicks;
        std::string item;
        // "click" is checked before "item", so a body carrying both is treated as a click.
        if (body.is_object() && body.contains("click") && body["click"].is_string()) {
            const std::string button = body["click"];
            MouseButton pressed = MouseButton::left;
            if (button == "right") {
                pressed = MouseButton::right;
            } else if (button == "middle") {
                pressed = MouseButton::middle;
            } else if (button != "left") {
                response.status = 400;
                response.set_content("click must be left, right or middle", "text/plain");
                return;
            }
            // A click is a press followed by a release, as the tray reports it.
            clicks.push_back({TrayIconEvent::Kind::click, pressed, ButtonState::down});
            clicks.push_back({TrayIconEvent::Kind::click, pressed, ButtonState::up});
        } else if (body.is_object() && body.contains("item") && body["item"].is_string()) {
            item = body["item"];
        } else {
            response.status = 400;
            response.set_content("expected {\"click\": button} or {\"item\": id}", "text/plain");
            return;
        }
        auto done = std::make_shared<std::promise<void>>();
        auto future = done->get_future();
        // The tray handlers run on the main loop. If post fails, the client gets 503 with the
        // loop's error text.
        auto posted = post([this, tray, clicks, item, done] {
            for (const auto& click : clicks) {
                if (tray->spec().on_icon_event) {
                    tray->spec().on_icon_event(*app_, click);
                }
            }
            if (!item.empty() && tray->spec().on_menu_event) {
                tray->spec().on_menu_event(*app_, item);
            }
            done->set_value();
        });
        if (!posted) {
            response.status = 503;
            response.set_content(posted.error(), "text/plain");
            return;
        }
        // The quit item ends the loop inside its handler; do not wait past that.
        future.wait_for(std::chrono::seconds(5));
        response.set_content("{\"ok\":true}", "application/json");
    }

    void asset(const httplib::Request& request, httplib::Response& response) {
        // The resolver decodes the path itself: hand it the raw target without its query.
        std::string raw_path = request.target.substr(0, request.target.find('?'));
        const auto page = pages_.find(request.path);
        const std::string window = page != pages_.end() ? page->second : "auth";
        AssetResponse answer =
            app_->config().assets
                ? app_->config().assets(raw_path, window, "http://" + expected_host_)
                : AssetResponse{500, {}, "no asset table"};
        std::string content_type = "text/plain";
        // Content-Type is matched case-insensitively and passed to set_content, with text/plain as
        // the default. Every other header is copied as given.
        for (const auto& [name, value] : answer.headers) {
            if (equal_ignoring_case(name, "Content-Type")) {
                content_type = value;
            } else {
                response.set_header(name, value);
            }
        }
        // Only successful HTML responses are changed. A prefix test is used, so "text/html;
        // charset=utf-8" also counts.
        if (answer.status == 200 && content_type.rfind("text/html", 0) == 0) {
            inject_host_script(answer.body);
        }
        response.status = answer.status;
        response.set_content(std::move(answer.body), content_type);
    }

    // The host's global object must exist before any script of the page runs.
    static void inject_host_script(std::string& html) {
        // The lowercase copy has the same length as html, so positions found in it are valid in
        // html. For "<html><HEAD lang=x>", the tag goes right after that '>'; without "<head" or
        // its closing '>', the tag is prepended.
        const std::string tag = std::string("<script src=\"") + kHostScriptPath + "\"></script>";
        std::string lower = html;
        for (char& c : lower) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        std::size_t head = lower.find("<head");
        if (head != std::string::npos) {
            const std::size_t end = lower.find('>', head);
            if (end != std::string::npos) {
                html.insert(end + 1, tag);
                return;
            }
        }
        html.insert(0, tag);
    }

    bool known_window(const std::string& label) {
        std::lock_guard lock(models_mutex_);
        return windows_.count(label) != 0;
    }

    // Takes models_mutex_ and then subscribers_mutex_. Lists the windows in creation order, with
    // "listening" true when any open stream named that label.
    nlohmann::json describe_windows() {
        std::lock_guard lock(models_mutex_);
        std::set<std::string> listening;
        {
            std::lock_guard inner(subscribers_mutex_);
            for (const auto& subscriber : subscribers_) {
                listening.insert(subscriber->window);
            }
        }
        nlohmann::json list = nlohmann::json::array();
        for (const auto& label : window_order_) {
            auto entry = windows_.at(label)->describe();
            entry["listening"] = listening.count(label) != 0;
            list.push_back(std::move(entry));
        }
        return list;
    }

    // Subscribers stay in the list after this. Each one is removed only when its stream ends and
    // the releaser runs.
    void close_subscribers() {
        std::lock_guard lock(subscribers_mutex_);
        for (auto& subscriber : subscribers_) {
            std::lock_guard inner(subscriber->mutex);
            subscriber->closed = true;
            subscriber->wake.notify_all();
        }
    }

    BrowserHostOptions options_;
    HostApp* app_ = nullptr;
    // Owns the main loop that run() drives and that post() and on_main_thread() delegate to.
    MainLoop loop_;
    httplib::Server server_;
    std::thread server_thread_;
    std::string secret_;
    std::uint16_t port_ = 0;
    std::string expected_host_;
    // Page path -> window label, filled once in start() and only read afterwards.
    std::map<std::string, std::string> pages_;
    std::string host_script_;

    // Guards windows_, window_order_ and tray_.
    std::mutex models_mutex_;
    std::map<std::string, std::shared_ptr<BrowserWindow>> windows_;
    std::vector<std::string> window_order_;
    std::shared_ptr<BrowserTray> tray_;

    // Guards the subscriber list. Each subscriber's own mutex guards its queue and is taken after
    // this one.
    std::mutex subscribers_mutex_;
    std::list<std::shared_ptr<Subscriber>> subscribers_;
};

}  // namespace

// The secret travels in the URL fragment, which browsers do not send in requests. The host script
// reads it from location.hash, saves it, and strips it from the address.
std::string browser_address_line(std::uint16_t port, const std::string& secret) {
    return "Kelvaran Launcher pages: http://127.0.0.1:" + std::to_string(port) +
           "/auth.html#secret=" + secret;
}

std::unique_ptr<Backend> make_browser_backend(BrowserHostOptions options) {
    return std::make_unique<BrowserBackend>(options);
}

}  // namespace kelvaran::host
