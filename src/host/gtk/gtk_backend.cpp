/*
 * Implements the desktop Backend on GTK and WebKitGTK: each window is a GtkWindow holding one
 * WebKitWebView whose pages come from the asset scheme, resolved off the main thread by the
 * application's asset table. Pages call commands through a script message handler with reply; each
 * call becomes a HostCall on the HostApp, and a PendingReply carries the answer back to WebKit on
 * the main thread. Toolkit work happens on the thread that called start(): calls from other
 * threads are posted to the GLib main loop, and requests routed through call_on_gtk wait up to
 * five seconds for the main thread to answer. Navigation away from the asset pages, new windows
 * and downloads are refused and logged, and close requests hide windows rather than destroy them.
 * start() records the main thread and builds the web context and loop that create_window and run()
 * then use.
 */
#include "host/gtk/gtk_backend.hpp"

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <future>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

#include "host/gtk/gtk_host_script.hpp"
#include "host/host_app.hpp"

#if !WEBKIT_CHECK_VERSION(2, 40, 0)
#error "the desktop host needs WebKitGTK 2.40 or later (script message handlers with reply)"
#endif

namespace kelvaran::host {
namespace {

// How long the tray may take to be embedded by a tray host before we say there is none.
constexpr guint kTrayEmbedWaitMs = 3000;
// How long a window request from another thread waits for the main thread to carry it out.
constexpr auto kMainThreadAnswerWait = std::chrono::seconds(5);
// Tray and window icons are square RGBA images of this side, so pixbuf_from_rgba accepts only 32 ×
// 32 × 4 = 4096 bytes and refuses any other size.
constexpr std::size_t kTrayIconSide = 32;

// Set by GtkBackend::start to the thread that initialised GTK; until then it holds a default id,
// which matches no running thread, so on_gtk_thread answers false everywhere.
std::atomic<std::thread::id> g_main_thread{};

bool on_gtk_thread() {
    return g_main_thread.load() == std::this_thread::get_id();
}

// Writes one line to standard error with the host prefix; the refusal, failure and missing-tray
// messages all go through it.
void log_line(const std::string& text) {
    std::fprintf(stderr, "[HOST] %s\n", text.c_str());
}

// Boxes a std::function so it can travel through the GLib idle queue as a plain pointer;
// free_posted deletes it after run_posted has returned.
struct PostedTask {
    std::function<void()> task;
};

// Runs the task once and returns G_SOURCE_REMOVE so the idle source is dropped, after which GLib
// calls free_posted with the same pointer. Exceptions are caught here because they would otherwise
// propagate out of a GLib callback.
gboolean run_posted(gpointer data) {
    try {
        static_cast<PostedTask*>(data)->task();
    } catch (...) {
        // A task's failure is its own; the loop goes on.
    }
    return G_SOURCE_REMOVE;
}

void free_posted(gpointer data) {
    delete static_cast<PostedTask*>(data);
}

// Queues the task on the default main context, which the loop created in start() runs;
// g_idle_add_full may be called from any thread.
void post_to_gtk(std::function<void()> task) {
    g_idle_add_full(G_PRIORITY_DEFAULT, run_posted, new PostedTask{std::move(task)}, free_posted);
}

// Runs at once on the main thread, else posted to it.
void on_gtk(std::function<void()> task) {
    // Running inline on the main thread keeps the task in step with the caller's own GTK calls;
    // posted tasks run only once the loop regains control.
    if (on_gtk_thread()) {
        task();
    } else {
        post_to_gtk(std::move(task));
    }
}

// A request to the toolkit that must run on the main thread and answers a value.
template <class R>
R call_on_gtk(std::function<R()> request) {
    // On the main thread the request runs directly: waiting on the future there would block the
    // very loop that has to run the posted task.
    if (on_gtk_thread()) {
        return request();
    }
    // The promise is shared because the posted lambda may outlive this call when the wait times
    // out; it then sets a value nobody reads.
    auto answer = std::make_shared<std::promise<R>>();
    auto future = answer->get_future();
    post_to_gtk([answer, request] { answer->set_value(request()); });
    // After kMainThreadAnswerWait the caller gets a failure, but the posted request stays queued
    // and may still run later.
    if (future.wait_for(kMainThreadAnswerWait) != std::future_status::ready) {
        return fail("the main thread did not carry out the window request in time");
    }
    return future.get();
}

// The origin under which both windows load their pages.
const std::string kPageOrigin = std::string(kAssetScheme) + "://" + kAssetHost;

// Only kelvaran://app/… is ours: no user, no port, the one host.
bool is_page_uri(const char* uri) {
    // A null address, as a view with nothing loaded reports, is never one of ours.
    if (uri == nullptr) {
        return false;
    }
    // G_URI_FLAGS_ENCODED keeps percent-escapes as written; a string that is not an absolute URI
    // fails to parse and is refused.
    GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_ENCODED, nullptr);
    if (parsed == nullptr) {
        return false;
    }
    const char* scheme = g_uri_get_scheme(parsed);
    const char* host = g_uri_get_host(parsed);
    // The asset scheme and host compare case-insensitively, and any user part or explicit port,
    // even on the right host, makes the address foreign.
    const bool ours = scheme != nullptr && g_ascii_strcasecmp(scheme, kAssetScheme) == 0 &&
                      host != nullptr && g_ascii_strcasecmp(host, kAssetHost) == 0 &&
                      g_uri_get_userinfo(parsed) == nullptr && g_uri_get_port(parsed) == -1;
    g_uri_unref(parsed);
    return ours;
}

// The origin of a refused address, for the log: never its path or query, which may hold secrets.
std::string origin_of(const char* uri) {
    // Null and unparsable addresses get fixed placeholders so the log line is still written.
    if (uri == nullptr) {
        return "(none)";
    }
    GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_ENCODED, nullptr);
    if (parsed == nullptr) {
        return "(unparsable address)";
    }
    std::string origin = g_uri_get_scheme(parsed);
    if (const char* host = g_uri_get_host(parsed)) {
        origin += std::string("://") + host;
    }
    g_uri_unref(parsed);
    return origin;
}

bool equal_ignoring_case(const std::string& a, const char* b) {
    return g_ascii_strcasecmp(a.c_str(), b) == 0;
}

// Wraps 32 × 32 pixels, 8 bits a channel with alpha and rows of 128 bytes, in a new pixbuf the
// caller must unref; a buffer of the wrong size yields null, and callers then go without an icon.
GdkPixbuf* pixbuf_from_rgba(const std::vector<std::uint8_t>& rgba) {
    if (rgba.size() != kTrayIconSide * kTrayIconSide * 4) {
        return nullptr;
    }
    // g_bytes_new copies the vector, so the pixbuf keeps its own pixels and this reference can be
    // dropped at once.
    GBytes* bytes = g_bytes_new(rgba.data(), rgba.size());
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, kTrayIconSide,
                                                  kTrayIconSide, kTrayIconSide * 4);
    g_bytes_unref(bytes);
    return pixbuf;
}

// One page's command call waiting for its answer. The answer may come from any thread; it is
// handed to WebKit on the main thread, once.
class PendingReply {
  public:
    // Takes its own references to the reply and the JS context so both outlive the message
    // callback that created this object; the destructor gives them back on the main thread.
    PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
        : reply_(webkit_script_message_reply_ref(reply)),
          context_(JSC_CONTEXT(g_object_ref(context))) {}
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;

    // The last holder may be on any thread, often the one that answered. Release is moved to the
    // main thread, and a call dropped without an answer still gets an error reply rather than
    // being left open.
    ~PendingReply() {
        WebKitScriptMessageReply* reply = reply_;
        JSCContext* context = context_;
        // answered_ is read now, since this object is gone by the time the posted task runs.
        const bool answered = answered_.load();
        on_gtk([reply, context, answered] {
            if (!answered) {
                webkit_script_message_reply_return_error_message(
                    reply, "the command ended without an answer");
            }
            webkit_script_message_reply_unref(reply);
            g_object_unref(context);
        });
    }

    // self is the shared pointer that owns this object; the posted lambda holds it so reply and
    // context stay alive until the main thread has used them, and only then can the destructor's
    // release run.
    void answer(bool ok, nlohmann::json value, const std::shared_ptr<PendingReply>& self) {
        // exchange makes the first answer win across threads: of two concurrent answers exactly
        // one sees false.
        if (answered_.exchange(true)) {
            return;  // a command answers once; later answers are dropped
        }
        // Wraps the value as {"ok":true,"value":…} or {"ok":false,"error":…}; answer(false,
        // "denied") sends {"ok":false,"error":"denied"}, so the page tells success from failure
        // inside an ordinary reply.
        nlohmann::json envelope = {{"ok", ok}};
        envelope[ok ? "value" : "error"] = std::move(value);
        // error_handler_t::replace turns invalid UTF-8 in strings into U+FFFD instead of throwing,
        // so a malformed value still yields an answer.
        std::string text = envelope.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        on_gtk([self, text = std::move(text)] {
            // The JSON text becomes a value in the page's own context; if that fails the page gets
            // an error reply in place of the command's value.
            JSCValue* js = jsc_value_new_from_json(self->context_, text.c_str());
            if (js == nullptr) {
                webkit_script_message_reply_return_error_message(self->reply_,
                                                                 "the answer was not JSON");
                return;
            }
            webkit_script_message_reply_return_value(self->reply_, js);
            g_object_unref(js);
        });
    }

  private:
    WebKitScriptMessageReply* reply_;
    JSCContext* context_;
    // Set once by answer() and read by the destructor to decide whether an error reply is still
    // owed.
    std::atomic<bool> answered_{false};
};

class GtkBackend;

// What the backend keeps of one window and its view. Lives as long as the backend.
struct ViewState {
    // Owner of this state, reached by the static signal handlers, which receive only the ViewState
    // pointer.
    GtkBackend* backend = nullptr;
    std::string label;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    // Last known size, from the definition and then from configure events; on_configure reports
    // resized only when these change.
    int width = 0;
    int height = 0;
    // Set by a primary-button press on the view and cleared on release or when a drag starts;
    // begin_move_drag moves the window only while it is set.
    bool left_down = false;
    // Root-window coordinates and timestamp of that press, handed to gtk_window_begin_move_drag so
    // the move starts where the pointer went down.
    int press_x = 0;
    int press_y = 0;
    guint32 press_time = 0;
};

// Window handle given to the application; it refers to the backend's ViewState, which stays put
// because views_ holds it by unique_ptr and erases nothing before the backend is destroyed.
class GtkHostWindow final : public Window {
  public:
    explicit GtkHostWindow(ViewState& state) : state_(state) {}

    std::string label() const override { return state_.label; }
    Status show() override {
        return request([](GtkWindow* w) { gtk_widget_show(GTK_WIDGET(w)); });
    }
    Status hide() override {
        return request([](GtkWindow* w) { gtk_widget_hide(GTK_WIDGET(w)); });
    }
    Status minimize() override {
        return request([](GtkWindow* w) { gtk_window_iconify(w); });
    }
    Status unminimize() override {
        return request([](GtkWindow* w) { gtk_window_deiconify(w); });
    }
    Status set_focus() override {
        return request([](GtkWindow* w) {
            // A hidden window cannot hold the focus; presenting it would also show it.
            if (gtk_widget_get_visible(GTK_WIDGET(w))) {
                gtk_window_present(w);
            }
        });
    }
    // The widget pointer is copied out before crossing threads; the query runs on the main thread
    // and a timeout becomes a failed Result.
    Result<bool> is_maximized() const override {
        GtkWindow* window = GTK_WINDOW(state_.window);
        return call_on_gtk<Result<bool>>(
            [window]() -> Result<bool> { return gtk_window_is_maximized(window) != FALSE; });
    }
    Result<bool> is_visible() const override {
        GtkWidget* window = state_.window;
        return call_on_gtk<Result<bool>>(
            [window]() -> Result<bool> { return gtk_widget_get_visible(window) != FALSE; });
    }
    Status request_close() override;

  private:
    // Shared by the one-line actions above: they capture nothing, so each fits a plain function
    // pointer and runs on the main thread through call_on_gtk.
    Status request(void (*action)(GtkWindow*)) {
        GtkWindow* window = GTK_WINDOW(state_.window);
        return call_on_gtk<Status>([window, action]() -> Status {
            action(window);
            return {};
        });
    }

    ViewState& state_;
};

class GtkHostMenuItem final : public MenuItem {
  public:
    // The new label widget is floating; ref_sink makes this object its owner, so it survives being
    // added to and removed from a tray menu, and showing it now lets it appear whenever a menu
    // holds it.
    GtkHostMenuItem(std::string id, const std::string& text)
        : id_(std::move(id)), text_(text), widget_(gtk_menu_item_new_with_label(text.c_str())) {
        g_object_ref_sink(widget_);
        gtk_widget_show(widget_);
    }
    // The last reference may drop off the main thread, so the unref goes through on_gtk.
    ~GtkHostMenuItem() override {
        GtkWidget* widget = widget_;
        on_gtk([widget] { g_object_unref(widget); });
    }
    GtkHostMenuItem(const GtkHostMenuItem&) = delete;
    GtkHostMenuItem& operator=(const GtkHostMenuItem&) = delete;

    std::string id() const override { return id_; }
    // text_ is guarded because set_text may run on any thread while another thread reads it.
    std::string text() const override {
        std::lock_guard lock(mutex_);
        return text_;
    }
    // The stored text changes first and at once, so text() reports it even if the widget update on
    // the main thread times out.
    Status set_text(const std::string& text) override {
        {
            std::lock_guard lock(mutex_);
            text_ = text;
        }
        GtkWidget* widget = widget_;
        return call_on_gtk<Status>([widget, text]() -> Status {
            gtk_menu_item_set_label(GTK_MENU_ITEM(widget), text.c_str());
            return {};
        });
    }
    GtkWidget* widget() const { return widget_; }

  private:
    const std::string id_;
    mutable std::mutex mutex_;
    std::string text_;
    GtkWidget* widget_;
};

// GtkStatusIcon and gtk_menu_popup are deprecated in GTK 3; these markers silence those warnings
// for the tray class only.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

// The tray icon: GtkStatusIcon (an XEmbed tray). Without a tray host it is simply never embedded.
class GtkHostTray final : public Tray {
  public:
    // Builds the icon from the spec's RGBA pixels, or a blank icon when they are not 32 × 32; the
    // status icon holds its own reference, so the local pixbuf is released.
    GtkHostTray(HostApp& app, TraySpec spec) : app_(app), spec_(std::move(spec)) {
        GdkPixbuf* pixbuf = pixbuf_from_rgba(spec_.icon_rgba);
        icon_ = pixbuf != nullptr ? gtk_status_icon_new_from_pixbuf(pixbuf) : gtk_status_icon_new();
        if (pixbuf != nullptr) {
            g_object_unref(pixbuf);
        }
        gtk_status_icon_set_name(icon_, spec_.id.c_str());
        gtk_status_icon_set_title(icon_, spec_.tooltip.c_str());
        gtk_status_icon_set_tooltip_text(icon_, spec_.tooltip.c_str());
        // The menu is sunk so this object holds its reference until the destructor unrefs it.
        menu_ = gtk_menu_new();
        g_object_ref_sink(menu_);
        // Only items made by this backend carry a widget, so any other MenuItem is skipped;
        // item_ids_ maps each widget back to its id for the activate handler and for activate().
        for (const auto& item : spec_.menu) {
            auto* native = dynamic_cast<GtkHostMenuItem*>(item.get());
            if (native == nullptr) {
                continue;
            }
            gtk_menu_shell_append(GTK_MENU_SHELL(menu_), native->widget());
            item_ids_[native->widget()] = native->id();
            g_signal_connect(native->widget(), "activate", G_CALLBACK(on_item_activate), this);
        }
        // Press and release both go to on_button, which tells them apart by event type.
        g_signal_connect(icon_, "button-press-event", G_CALLBACK(on_button), this);
        g_signal_connect(icon_, "button-release-event", G_CALLBACK(on_button), this);
        g_signal_connect(icon_, "popup-menu", G_CALLBACK(on_popup_menu), this);
        g_signal_connect(icon_, "activate", G_CALLBACK(on_activate), this);
        gtk_status_icon_set_visible(icon_, TRUE);
        // After kTrayEmbedWaitMs check_embedded logs once if no tray host has embedded the icon;
        // the source id is kept so the destructor can cancel a check still pending.
        embed_check_ = g_timeout_add(kTrayEmbedWaitMs, check_embedded, this);
    }

    // Tears down in order: the pending check, then each item's handlers and its place in the menu,
    // so items still held elsewhere stop calling into this tray, then the icon's handlers and the
    // icon and menu themselves.
    ~GtkHostTray() override {
        if (embed_check_ != 0) {
            g_source_remove(embed_check_);
        }
        for (const auto& [widget, id] : item_ids_) {
            g_signal_handlers_disconnect_by_data(widget, this);
            gtk_container_remove(GTK_CONTAINER(menu_), widget);
        }
        g_signal_handlers_disconnect_by_data(icon_, this);
        gtk_status_icon_set_visible(icon_, FALSE);
        g_object_unref(icon_);
        g_object_unref(menu_);
    }
    GtkHostTray(const GtkHostTray&) = delete;
    GtkHostTray& operator=(const GtkHostTray&) = delete;

    std::string id() const override { return spec_.id; }

    // Fires the item as if clicked, through its activate signal and so on_item_activate; an
    // unknown id is a failure, which lets activate_menu_item try the next tray.
    Status activate(const std::string& item_id) {
        for (const auto& [widget, id] : item_ids_) {
            if (id == item_id) {
                gtk_menu_item_activate(GTK_MENU_ITEM(widget));
                return {};
            }
        }
        return fail("the tray menu has no item " + item_id);
    }

  private:
    static void on_item_activate(GtkMenuItem* item, gpointer data) {
        auto* self = static_cast<GtkHostTray*>(data);
        auto found = self->item_ids_.find(GTK_WIDGET(item));
        // Widgets missing from item_ids_ and specs without a menu handler are ignored.
        if (found != self->item_ids_.end() && self->spec_.on_menu_event) {
            const std::string id = found->second;  // the handler may end the process
            self->spec_.on_menu_event(self->app_, id);
        }
    }

    // Turns a GDK button event into a TrayIconEvent for the spec's icon handler.
    static gboolean on_button(GtkStatusIcon*, GdkEventButton* event, gpointer data) {
        auto* self = static_cast<GtkHostTray*>(data);
        TrayIconEvent reported;
        // In GDK a double click arrives as two ordinary presses followed by an extra event of its
        // own type, reported here as a double_click with the button down; triple clicks and other
        // types are not reported.
        switch (event->type) {
            case GDK_BUTTON_PRESS:
                reported.state = ButtonState::down;
                break;
            case GDK_2BUTTON_PRESS:
                reported.kind = TrayIconEvent::Kind::double_click;
                reported.state = ButtonState::down;
                break;
            case GDK_BUTTON_RELEASE:
                reported.state = ButtonState::up;
                break;
            default:
                return FALSE;
        }
        // Only the primary, middle and secondary buttons are mapped; events from any other button
        // are not reported.
        if (event->button == GDK_BUTTON_PRIMARY) {
            reported.button = MouseButton::left;
        } else if (event->button == GDK_BUTTON_MIDDLE) {
            reported.button = MouseButton::middle;
        } else if (event->button == GDK_BUTTON_SECONDARY) {
            reported.button = MouseButton::right;
        } else {
            return FALSE;
        }
        if (self->spec_.on_icon_event) {
            self->spec_.on_icon_event(self->app_, reported);
        }
        return FALSE;  // the icon goes on to raise popup-menu for the right button
    }

    // Raised by the status icon for the right button; gtk_status_icon_position_menu places the
    // menu next to the icon, using that click's button and time.
    static void on_popup_menu(GtkStatusIcon* icon, guint button, guint time, gpointer data) {
        auto* self = static_cast<GtkHostTray*>(data);
        gtk_menu_popup(GTK_MENU(self->menu_), nullptr, nullptr, gtk_status_icon_position_menu, icon,
                       button, time);
    }

    // activate is the icon's left click; the menu opens there only when the spec asks for it, with
    // the current event's time because this signal carries none.
    static void on_activate(GtkStatusIcon* icon, gpointer data) {
        auto* self = static_cast<GtkHostTray*>(data);
        if (self->spec_.menu_on_left_click) {
            gtk_menu_popup(GTK_MENU(self->menu_), nullptr, nullptr, gtk_status_icon_position_menu,
                           icon, GDK_BUTTON_PRIMARY, gtk_get_current_event_time());
        }
    }

    // One-shot: zeroing embed_check_ first tells the destructor there is no source left to remove.
    static gboolean check_embedded(gpointer data) {
        auto* self = static_cast<GtkHostTray*>(data);
        self->embed_check_ = 0;
        if (!gtk_status_icon_is_embedded(self->icon_)) {
            log_line(
                "no system tray is available: the launcher runs without its tray icon (the "
                "windows stay reachable by starting the launcher again)");
        }
        return G_SOURCE_REMOVE;
    }

    HostApp& app_;
    TraySpec spec_;
    GtkStatusIcon* icon_ = nullptr;
    GtkWidget* menu_ = nullptr;
    std::map<GtkWidget*, std::string> item_ids_;
    guint embed_check_ = 0;
};

G_GNUC_END_IGNORE_DEPRECATIONS

// One asset request being answered off the main thread.
struct AssetJob {
    // Copy of the application's asset resolver, taken on the main thread so the worker uses this
    // copy and not the config.
    std::function<AssetResponse(const std::string&, const std::string&, const std::string&)> assets;
    std::string path;
    std::string window;
    // Filled by the worker thread and read by on_asset_resolved on the main thread.
    AssetResponse response;
    // Holds a reference taken in on_asset_request and dropped by the task-data destructor.
    WebKitURISchemeRequest* request = nullptr;
};

// With KELVARAN_TEST_NETWORK the backend also implements GtkTestControl: scripted calls,
// screenshots, menu activation and the refusal, failure and drag records.
class GtkBackend final : public Backend
#if KELVARAN_TEST_NETWORK
    ,
                         public GtkTestControl
#endif
{
  public:
    explicit GtkBackend(GtkHostOptions options) : options_(std::move(options)) {}

    // Handlers are disconnected before each window is destroyed, so destroying it cannot call back
    // into a ViewState being torn down; the web context and loop are released afterwards.
    ~GtkBackend() override {
        for (auto& [label, state] : views_) {
            g_signal_handlers_disconnect_by_data(state->window, state.get());
            g_signal_handlers_disconnect_by_data(state->view, state.get());
            gtk_widget_destroy(state->window);
        }
        if (context_ != nullptr) {
            g_object_unref(context_);
        }
        if (loop_ != nullptr) {
            g_main_loop_unref(loop_);
        }
    }
    GtkBackend(const GtkBackend&) = delete;
    GtkBackend& operator=(const GtkBackend&) = delete;

    // Records the calling thread as the main thread before anything else, so every later
    // on_gtk_thread check compares against it.
    Status start(HostApp& app) override {
        app_ = &app;
        g_main_thread = std::this_thread::get_id();
        // gtk_init_check reports failure instead of exiting when no display can be opened, so
        // start-up can name the browser host as the way out.
        if (!gtk_init_check(nullptr, nullptr)) {
            return fail(
                "the desktop host could not open a display (is DISPLAY or WAYLAND_DISPLAY "
                "set?); run with KELVARAN_HOST=browser to use the launcher in a browser instead");
        }
        if (options_.website_data_dir.empty()) {
            return fail("the desktop host needs a website-data folder");
        }
        // create_directories succeeds when the folder already exists; only a real failure ends
        // start-up.
        std::error_code error;
        std::filesystem::create_directories(options_.website_data_dir, error);
        if (error) {
            return fail("cannot create the website-data folder " +
                        options_.website_data_dir.string() + ": " + error.message());
        }
        // Replaces the folder's mode with owner read, write and search only, so other users cannot
        // read the stored site data.
        std::filesystem::permissions(options_.website_data_dir, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace, error);
        const std::string data = options_.website_data_dir.string();
        const std::string cache = (options_.website_data_dir / "cache").string();
        // One data manager backs every view, since all views share context_, so cookies and
        // storage live under that one folder.
        WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
            "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
        context_ = webkit_web_context_new_with_website_data_manager(manager);
        g_object_unref(manager);
        // Every load through kAssetScheme in any view goes to on_asset_request with this backend
        // as data.
        webkit_web_context_register_uri_scheme(context_, kAssetScheme, on_asset_request, this,
                                               nullptr);
        WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
        // Marking the scheme secure and CORS-enabled lets its pages count as a secure context and
        // fetch from their own origin as HTTPS pages would.
        webkit_security_manager_register_uri_scheme_as_secure(security, kAssetScheme);
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAssetScheme);
        // Any download the web context starts is cancelled at once.
        g_signal_connect(context_, "download-started", G_CALLBACK(on_download_started), nullptr);
        // FALSE: the loop is not marked running until run() calls g_main_loop_run.
        loop_ = g_main_loop_new(nullptr, FALSE);
        return {};
    }

    Result<std::shared_ptr<Window>> create_window(const WindowDefinition& definition) override {
        // Labels are unique: a second window with a label already in views_ is refused before any
        // widget is made.
        if (views_.count(definition.label) != 0) {
            return fail("a window labelled " + definition.label + " already exists");
        }
        auto state = std::make_unique<ViewState>();
        state->backend = this;
        state->label = definition.label;
        // Sizes are rounded to whole pixels, e.g. 799.5 × 600.4 becomes 800 × 600.
        state->width = static_cast<int>(std::lround(definition.width));
        state->height = static_cast<int>(std::lround(definition.height));

        GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        GtkWindow* gtk_window = GTK_WINDOW(window);
        gtk_window_set_title(gtk_window, definition.title.c_str());
        gtk_window_set_decorated(gtk_window, definition.decorations);
        gtk_window_set_resizable(gtk_window, definition.resizable);
        gtk_window_set_deletable(gtk_window, definition.closable);
        // focus governs both whether the window takes focus at all and whether it takes it when
        // first shown.
        gtk_window_set_accept_focus(gtk_window, definition.focus);
        gtk_window_set_focus_on_map(gtk_window, definition.focus);
        gtk_window_set_default_size(gtk_window, state->width, state->height);
        if (definition.centered) {
            gtk_window_set_position(gtk_window, GTK_WIN_POS_CENTER);
        }
        // An RGBA visual, when the screen offers one, together with app-paintable lets the page's
        // transparent background show through the window.
        if (definition.transparent) {
            GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window));
            if (visual != nullptr) {
                gtk_widget_set_visual(window, visual);
            }
            gtk_widget_set_app_paintable(window, TRUE);
        }
        // The application's default icon is set only when it has the exact icon size; otherwise
        // the window keeps the system default.
        if (GdkPixbuf* icon = pixbuf_from_rgba(app_->config().default_icon_rgba)) {
            gtk_window_set_icon(gtk_window, icon);
            g_object_unref(icon);
        }

        // Each view gets its own content manager, carrying the start-up script for this label and
        // the bridge handler.
        WebKitUserContentManager* content = webkit_user_content_manager_new();
        // The script is built per window from its label and the configured page scripts, and runs
        // in the top frame only, at document start, before any page code.
        const std::string source = gtk_host_script(definition.label, app_->config().page_scripts);
        WebKitUserScript* script =
            webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(content, script);
        webkit_user_script_unref(script);
        // The reply-capable handler is what lets a page await a command's answer; if it cannot be
        // registered, the half-built window is torn down and views_ stays unchanged.
        if (!webkit_user_content_manager_register_script_message_handler_with_reply(
                content, kInvokeHandler, nullptr)) {
            g_object_unref(content);
            gtk_widget_destroy(window);
            return fail("cannot register the page bridge of window " + definition.label);
        }
        // Signal handlers get the raw ViewState; it stays valid because the unique_ptr moves into
        // views_ below and is kept there for the backend's life.
        ViewState* raw = state.get();
        g_signal_connect(
            content, (std::string("script-message-with-reply-received::") + kInvokeHandler).c_str(),
            G_CALLBACK(on_invoke_message), raw);

        // Developer tools, script-opened windows, file URL access, modal dialogs and swipe
        // navigation are all off; console output reaches stdout only in KELVARAN_TEST_NETWORK
        // builds.
        WebKitSettings* settings = webkit_settings_new_with_settings(
            "enable-developer-extras", FALSE, "javascript-can-open-windows-automatically", FALSE,
            "allow-file-access-from-file-urls", FALSE, "allow-universal-access-from-file-urls",
            FALSE, "allow-modal-dialogs", FALSE, "enable-back-forward-navigation-gestures", FALSE,
            "enable-write-console-messages-to-stdout", kConsoleToStdout, nullptr);
        // The view takes its own references to context, content manager and settings, so the local
        // references are dropped right after.
        auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_,
                                                  "user-content-manager", content, "settings",
                                                  settings, nullptr));
        g_object_unref(settings);
        g_object_unref(content);
        state->window = window;
        state->view = view;
        // A clear background lets the transparent window show through wherever the page paints
        // nothing.
        if (definition.transparent) {
            const GdkRGBA clear{0, 0, 0, 0};
            webkit_web_view_set_background_color(view, &clear);
        }
        // The size request makes the view start at the defined size, and as a GTK size request it
        // is also the smallest size the window can be shrunk to.
        gtk_widget_set_size_request(GTK_WIDGET(view), state->width, state->height);
        gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
        gtk_widget_show(GTK_WIDGET(view));

        // Handlers are connected after the view is built and before the first load, so the initial
        // navigation already passes through on_decide_policy.
        g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), raw);
        g_signal_connect(view, "create", G_CALLBACK(on_create), raw);
        g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), raw);
        g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_ended), raw);
        g_signal_connect(view, "button-press-event", G_CALLBACK(on_view_button), raw);
        g_signal_connect(view, "button-release-event", G_CALLBACK(on_view_button), raw);
        g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), raw);
        g_signal_connect(window, "configure-event", G_CALLBACK(on_configure), raw);
        g_signal_connect(window, "window-state-event", G_CALLBACK(on_window_state), raw);

        // definition.page follows the host's slash, so a page of index.html loads from /index.html
        // on the asset host.
        const std::string uri =
            std::string(kAssetScheme) + "://" + kAssetHost + "/" + definition.page;
        webkit_web_view_load_uri(view, uri.c_str());
        // Hidden windows still load their page now, so a later show() reveals it ready.
        if (definition.visible) {
            gtk_widget_show(window);
        }
        // views_ owns the state; the returned handle only refers to it.
        auto handle = std::make_shared<GtkHostWindow>(*raw);
        views_[definition.label] = std::move(state);
        return std::shared_ptr<Window>(handle);
    }

    // Sends one JSON message to every view, not only the target; the target travels inside the
    // message for the page script to act on.
    void deliver_event(std::string_view target, std::string_view event,
                       const nlohmann::json& payload) override {
        nlohmann::json message = {{"event", event}, {"payload", payload}};
        if (!target.empty()) {
            message["target"] = target;
        }
        // Serialised on the caller's thread; the views are touched only on the main thread.
        std::string text = message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        on_gtk([this, text = std::move(text)] {
            // The page function is called only if the injected script has defined it, so a view
            // whose script has not run yet is skipped without a script error.
            const std::string body = std::string("if (typeof window.") + kDeliverFunction +
                                     " === 'function') window." + kDeliverFunction + "(text);";
            for (auto& [label, state] : views_) {
                // The text goes in as a named argument rather than being spliced into the source,
                // so the JSON needs no escaping.
                GVariantBuilder arguments;
                g_variant_builder_init(&arguments, G_VARIANT_TYPE_VARDICT);
                g_variant_builder_add(&arguments, "{sv}", "text",
                                      g_variant_new_string(text.c_str()));
                // Fire-and-forget: no cancellable, callback or result is kept.
                webkit_web_view_call_async_javascript_function(
                    state->view, body.c_str(), -1, g_variant_builder_end(&arguments), nullptr,
                    nullptr, nullptr, nullptr, nullptr);
            }
        });
    }

    Result<std::shared_ptr<MenuItem>> create_menu_item(const std::string& id,
                                                       const std::string& label) override {
        // The widget is made directly rather than posted, so callers must already be on the main
        // thread.
        if (!on_gtk_thread()) {
            return fail("menu items are made on the main thread");
        }
        return std::shared_ptr<MenuItem>(std::make_shared<GtkHostMenuItem>(id, label));
    }

    Result<std::shared_ptr<Tray>> create_tray(TraySpec spec) override {
        if (!on_gtk_thread()) {
            return fail("the tray icon is made on the main thread");
        }
        // trays_ keeps each tray alive for as long as the backend and lets activate_menu_item
        // search them.
        auto tray = std::make_shared<GtkHostTray>(*app_, std::move(spec));
        trays_.push_back(tray);
        return std::shared_ptr<Tray>(tray);
    }

    Status post(std::function<void()> task) override {
        // Once quit() has run or the loop has ended, tasks are refused, since no loop is left to
        // run them.
        if (ended_.load()) {
            return fail("the event loop no longer accepts tasks");
        }
        post_to_gtk(std::move(task));
        return {};
    }

    bool on_main_thread() const override {
        return on_gtk_thread();
    }

    int run() override {
#if KELVARAN_TEST_NETWORK
        if (options_.on_test_start) {
            post_to_gtk([this] { options_.on_test_start(*this); });
        }
#endif
        // A quit() before run() sets quitting_, but g_main_loop_quit on a loop that is not running
        // has no lasting effect; checking the flag here returns that quit's code at once.
        if (!quitting_.load()) {  // a quit asked before the loop ran must not be lost
            g_main_loop_run(loop_);
        }
        // From here on post() refuses tasks.
        ended_ = true;
        return exit_code_.load();
    }

    // compare_exchange lets only the first quit set the exit code; later calls with any code are
    // ignored, so quit(2) then quit(0) makes run() return 2.
    void quit(int code) override {
        bool expected = false;
        if (quitting_.compare_exchange_strong(expected, true)) {
            exit_code_ = code;
            ended_ = true;
            // g_main_loop_quit may be called from any thread; the loop returns from
            // g_main_loop_run after its current dispatch.
            g_main_loop_quit(loop_);
        }
    }

#if KELVARAN_TEST_NETWORK
    void run_script(const std::string& label, const std::string& body, const nlohmann::json& args,
                    ScriptDone done) override {
        // Calls body as an async JavaScript function in the labelled view with args as named
        // arguments; done gets the result's JSON, null for undefined, or the error text.
        auto found = views_.find(label);
        if (found == views_.end()) {
            done(fail("no window is labelled " + label));
            return;
        }
        GVariantBuilder arguments;
        g_variant_builder_init(&arguments, G_VARIANT_TYPE_VARDICT);
        // Strings, booleans and numbers map to GVariant types, every number becoming a double;
        // objects, arrays and null are passed as their JSON text, so {"n": 3, "o": {}} gives n =
        // 3.0 and o = "{}".
        for (const auto& [name, value] : args.items()) {
            GVariant* variant = nullptr;
            if (value.is_string()) {
                variant = g_variant_new_string(value.get<std::string>().c_str());
            } else if (value.is_boolean()) {
                variant = g_variant_new_boolean(value.get<bool>());
            } else if (value.is_number()) {
                variant = g_variant_new_double(value.get<double>());
            } else {
                variant = g_variant_new_string(value.dump().c_str());
            }
            g_variant_builder_add(&arguments, "{sv}", name.c_str(), variant);
        }
        // The callback is held on the heap across the async call and taken back into a unique_ptr
        // in the completion, which frees it on every path.
        auto* pending = new ScriptDone(std::move(done));
        webkit_web_view_call_async_javascript_function(
            found->second->view, body.c_str(), -1, g_variant_builder_end(&arguments), nullptr,
            nullptr, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                std::unique_ptr<ScriptDone> finish(static_cast<ScriptDone*>(data));
                GError* error = nullptr;
                JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
                    WEBKIT_WEB_VIEW(source), result, &error);
                if (value == nullptr) {
                    std::string text = error != nullptr ? error->message : "the script failed";
                    g_clear_error(&error);
                    (*finish)(fail(text));
                    return;
                }
                nlohmann::json answer = nullptr;
                if (!jsc_value_is_undefined(value)) {
                    char* json = jsc_value_to_json(value, 0);
                    // Parsing without exceptions: unparsable text yields a discarded value instead
                    // of throwing.
                    answer = nlohmann::json::parse(json != nullptr ? json : "null", nullptr, false);
                    g_free(json);
                }
                g_object_unref(value);
                (*finish)(std::move(answer));
            },
            pending);
    }

    // Captures the window's current on-screen pixels, so the window must be realised and visible;
    // the PNG has the window's full size.
    Status save_screenshot(const std::string& label, const std::filesystem::path& png) override {
        auto found = views_.find(label);
        if (found == views_.end()) {
            return fail("no window is labelled " + label);
        }
        GdkWindow* window = gtk_widget_get_window(found->second->window);
        if (window == nullptr || !gtk_widget_get_visible(found->second->window)) {
            return fail("window " + label + " is not on screen");
        }
        GdkPixbuf* pixbuf = gdk_pixbuf_get_from_window(window, 0, 0, gdk_window_get_width(window),
                                                       gdk_window_get_height(window));
        if (pixbuf == nullptr) {
            return fail("cannot read window " + label + " from the display");
        }
        GError* error = nullptr;
        const bool saved = gdk_pixbuf_save(pixbuf, png.c_str(), "png", &error, nullptr);
        g_object_unref(pixbuf);
        if (!saved) {
            std::string text = error != nullptr ? error->message : "unknown error";
            g_clear_error(&error);
            return fail("cannot write " + png.string() + ": " + text);
        }
        return {};
    }

    Status close_window(const std::string& label) override {
        auto found = views_.find(label);
        if (found == views_.end()) {
            return fail("no window is labelled " + label);
        }
        // gtk_window_close sends a delete event, so this goes through on_delete exactly like the
        // title-bar close button.
        gtk_window_close(GTK_WINDOW(found->second->window));
        return {};
    }

    Status activate_menu_item(const std::string& id) override {
        // Tries each tray in creation order and stops at the first that knows the id.
        for (const auto& tray : trays_) {
            if (auto done = tray->activate(id); done) {
                return done;
            }
        }
        return fail("no tray menu has an item " + id);
    }

    std::vector<std::string> refused_navigations() const override {
        return refused_;
    }
    std::vector<std::string> page_failures() const override {
        return failures_;
    }
    // Counts start_dragging calls for the label whether or not a move began; an unknown label
    // counts 0.
    int drag_requests(const std::string& label) const override {
        auto found = drag_requests_.find(label);
        return found == drag_requests_.end() ? 0 : found->second;
    }
#endif

  private:
#if KELVARAN_TEST_NETWORK
    static constexpr gboolean kConsoleToStdout = TRUE;
#else
    static constexpr gboolean kConsoleToStdout = FALSE;
#endif

    // The log gets only the origin, while KELVARAN_TEST_NETWORK builds keep the full address for
    // inspection.
    void note_refused(const char* uri) {
        log_line("refused to leave the launcher's pages for " + origin_of(uri));
#if KELVARAN_TEST_NETWORK
        refused_.push_back(uri != nullptr ? uri : "");
#endif
    }

    void note_failure(const std::string& text) {
        log_line(text);
#if KELVARAN_TEST_NETWORK
        failures_.push_back(text);
#endif
    }

    // --- the asset scheme ---------------------------------------------------------------

    static void on_asset_request(WebKitURISchemeRequest* request, gpointer data) {
        // Runs on the main thread for each asset-scheme load; an address on another host, with a
        // user part or with an explicit port fails with permission denied.
        auto* self = static_cast<GtkBackend*>(data);
        const char* uri = webkit_uri_scheme_request_get_uri(request);
        if (!is_page_uri(uri)) {
            GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED,
                                                "not a page of this launcher");
            webkit_uri_scheme_request_finish_error(request, error);
            g_error_free(error);
            return;
        }
        GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_ENCODED, nullptr);
        // The path stays percent-encoded as given; an address with no path, such as the bare
        // origin, is asked for as /.
        std::string path = g_uri_get_path(parsed);
        g_uri_unref(parsed);
        if (path.empty()) {
            path = "/";
        }
        // Finds the asking window by comparing views; a load from a view not in views_ gets an
        // empty window name.
        std::string window;
        WebKitWebView* asking = webkit_uri_scheme_request_get_web_view(request);
        for (const auto& [label, state] : self->views_) {
            if (state->view == asking) {
                window = label;
            }
        }
        // Resolving may decompress a large file: do it off the main thread, answer on it.
        auto* job = new AssetJob{self->app_->config().assets,
                                 std::move(path),
                                 std::move(window),
                                 {},
                                 WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))};
        // The task has no source object or callback data; everything travels in the task data,
        // whose destructor drops the request reference and the job once the task is finalised,
        // after on_asset_resolved has run.
        GTask* task = g_task_new(nullptr, nullptr, on_asset_resolved, nullptr);
        g_task_set_task_data(task, job, [](gpointer job_data) {
            auto* finished = static_cast<AssetJob*>(job_data);
            g_object_unref(finished->request);
            delete finished;
        });
        // The worker turns any exception from the resolver into a 500 response, so
        // on_asset_resolved always has something to send.
        g_task_run_in_thread(task, [](GTask* running, gpointer, gpointer job_data, GCancellable*) {
            auto* work = static_cast<AssetJob*>(job_data);
            try {
                work->response =
                    work->assets ? work->assets(work->path, work->window, kPageOrigin)
                                 : AssetResponse{500, {}, "no asset table"};
            } catch (const std::exception& error) {
                work->response = AssetResponse{500, {}, error.what()};
            } catch (...) {
                work->response = AssetResponse{500, {}, "the asset table failed"};
            }
            g_task_return_boolean(running, TRUE);
        });
        // Drops this function's reference; the running task holds its own until on_asset_resolved
        // has returned.
        g_object_unref(task);
    }

    // Back on the main thread: builds a WebKit response from the job's status, headers and body
    // and finishes the request with it.
    static void on_asset_resolved(GObject*, GAsyncResult* result, gpointer) {
        auto* job = static_cast<AssetJob*>(g_task_get_task_data(G_TASK(result)));
        AssetResponse& answer = job->response;
        // The body is copied into GBytes, so the stream does not depend on the job, which is freed
        // when the task is finalised.
        GBytes* bytes = g_bytes_new(answer.body.data(), answer.body.size());
        GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
        WebKitURISchemeResponse* response =
            webkit_uri_scheme_response_new(stream, static_cast<gint64>(answer.body.size()));
        webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status), nullptr);
        SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        std::string content_type = "text/plain";
        // Content-Type is taken out of the header list and set through WebKit, the last one given
        // winning and text/plain being the default; any other header whose name or value holds CR
        // or LF is dropped.
        for (const auto& [name, value] : answer.headers) {
            if (equal_ignoring_case(name, "Content-Type")) {
                content_type = value;
            } else if (name.find_first_of("\r\n") == std::string::npos &&
                       value.find_first_of("\r\n") == std::string::npos) {
                soup_message_headers_append(headers, name.c_str(), value.c_str());
            }
        }
        soup_message_headers_replace(headers, "Content-Type", content_type.c_str());
        webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
        webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
        webkit_uri_scheme_request_finish_with_response(job->request, response);
        g_object_unref(response);
        g_object_unref(stream);
        g_bytes_unref(bytes);
    }

    static void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
        webkit_download_cancel(download);
    }

    // --- the page bridge ----------------------------------------------------------------

    static gboolean on_invoke_message(WebKitUserContentManager*, JSCValue* value,
                                      WebKitScriptMessageReply* reply, gpointer data) {
        auto* state = static_cast<ViewState*>(data);
        // window.webkit reaches every script of the page: only our own page may call, and only
        // the view decides which window is calling.
        if (!is_page_uri(webkit_web_view_get_uri(state->view))) {
            webkit_script_message_reply_return_error_message(reply, "not a page of this launcher");
            return TRUE;
        }
        // The message must be a JSON object with a string cmd; anything else, including a bare
        // string or a value that cannot become JSON, gets an error reply and reaches no command.
        char* json = jsc_value_to_json(value, 0);
        nlohmann::json body = nlohmann::json::parse(json != nullptr ? json : "", nullptr, false);
        g_free(json);
        if (!body.is_object() || !body.contains("cmd") || !body["cmd"].is_string()) {
            webkit_script_message_reply_return_error_message(reply, "expected {\"cmd\", \"args\"}");
            return TRUE;
        }
        // Missing args become {}, and so does an explicit null; any other type, such as an array,
        // is passed on unchanged.
        nlohmann::json args = body.value("args", nlohmann::json::object());
        if (args.is_null()) {
            args = nlohmann::json::object();
        }
        // The answer callback shares ownership of the pending reply, so the reply lives until the
        // command drops its callback; one that never answers still gets the destructor's error
        // reply.
        auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value));
        HostCall call{state->label, body["cmd"].get<std::string>(), std::move(args),
                      [pending](bool ok, nlohmann::json answer) {
                          pending->answer(ok, std::move(answer), pending);
                      }};
        state->backend->app_->invoke(std::move(call));
        // Returning TRUE tells WebKit the reply is handled, either already with an error or later
        // through the reply object.
        return TRUE;
    }

    // Tracks the primary button only, so a later drag request knows whether a press is still held
    // and where it began.
    static gboolean on_view_button(GtkWidget*, GdkEventButton* event, gpointer data) {
        auto* state = static_cast<ViewState*>(data);
        if (event->button != GDK_BUTTON_PRIMARY) {
            return FALSE;
        }
        if (event->type == GDK_BUTTON_PRESS) {
            state->left_down = true;
            state->press_x = static_cast<int>(event->x_root);
            state->press_y = static_cast<int>(event->y_root);
            state->press_time = event->time;
        } else if (event->type == GDK_BUTTON_RELEASE) {
            state->left_down = false;
        }
        return FALSE;  // the page still sees every press
    }

    // A press on a drag region, admitted by the permission table: move the window natively.
    Status start_dragging(const std::string& label) override {
        // An unknown label is not an error; the request simply does nothing.
        auto found = views_.find(label);
        if (found != views_.end()) {
            begin_move_drag(found->second.get());
        }
        return {};
    }

    static void begin_move_drag(ViewState* state) {
#if KELVARAN_TEST_NETWORK
        ++state->backend->drag_requests_[state->label];
#endif
        if (!state->left_down || !is_page_uri(webkit_web_view_get_uri(state->view))) {
            return;  // the press is over already, or the page is not ours
        }
        // Clearing left_down makes one press start at most one move.
        state->left_down = false;
        gtk_window_begin_move_drag(GTK_WINDOW(state->window), GDK_BUTTON_PRIMARY, state->press_x,
                                   state->press_y, state->press_time);
    }

    // --- lock-down ----------------------------------------------------------------------

    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer data) {
        auto* state = static_cast<ViewState*>(data);
        // Response decisions come after a load has been allowed; only types WebKit can display are
        // kept.
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
            auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
            if (!webkit_response_policy_decision_is_mime_type_supported(response)) {
                webkit_policy_decision_ignore(decision);  // nothing is ever downloaded
            } else {
                webkit_policy_decision_use(decision);
            }
            return TRUE;
        }
        // Navigation and new-window decisions both carry a navigation action; the address comes
        // from its request, and a new-window decision is refused even for one of our own pages.
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        // Dropped files, links and scripts alike stay on the launcher's own pages; new windows
        // are never opened.
        if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && is_page_uri(uri)) {
            webkit_policy_decision_use(decision);
        } else {
            webkit_policy_decision_ignore(decision);
            state->backend->note_refused(uri);
        }
        return TRUE;
    }

    // Returning null tells WebKit no view was made, so the page gets no new window; the attempt is
    // still logged.
    static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
        auto* state = static_cast<ViewState*>(data);
        state->backend->note_refused(
            webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
        return nullptr;
    }

    static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, const char* uri, GError* error,
                                   gpointer data) {
        auto* state = static_cast<ViewState*>(data);
        // Cancelled loads and loads stopped by a policy decision are what on_decide_policy's
        // refusals produce, already logged there, so they are not recorded again as failures.
        if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
            g_error_matches(error, WEBKIT_POLICY_ERROR,
                            WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)) {
            return FALSE;  // a refused navigation, not a failure of our page
        }
        // Our own addresses are logged in full, any other only by origin.
        state->backend->note_failure("the page of window " + state->label + " failed to load (" +
                                     (is_page_uri(uri) ? std::string(uri) : origin_of(uri)) +
                                     "): " + error->message);
        return FALSE;
    }

    static void on_web_process_ended(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                     gpointer data) {
        // Records the end of a view's web process, noting when the cause was its memory limit.
        auto* state = static_cast<ViewState*>(data);
        state->backend->note_failure(
            "the web process of window " + state->label + " ended" +
            (reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? " (memory limit)" : ""));
    }

    // --- window events ------------------------------------------------------------------

    static gboolean on_delete(GtkWidget* window, GdkEvent*, gpointer data) {
        // The event is read again after window_event returns, so the application's handler can
        // mark close_prevented on it.
        auto* state = static_cast<ViewState*>(data);
        WindowEvent event;
        event.kind = WindowEvent::Kind::close_requested;
        state->backend->app_->window_event(state->label, event);
        if (!event.close_prevented) {
            // Windows live as long as the process: an unprevented close hides the window.
            gtk_widget_hide(window);
        }
        // Returning TRUE stops GTK's default handler, which would destroy the window and leave the
        // ViewState pointing at a dead widget.
        return TRUE;
    }

    static gboolean on_configure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
        // Configure events also arrive for moves; only a size change is reported, so moving an 800
        // × 600 window reports nothing and resizing it to 801 × 600 reports once.
        auto* state = static_cast<ViewState*>(data);
        if (event->width != state->width || event->height != state->height) {
            state->width = event->width;
            state->height = event->height;
            WindowEvent resized;
            resized.kind = WindowEvent::Kind::resized;
            state->backend->app_->window_event(state->label, resized);
        }
        return FALSE;
    }

    static gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
        auto* state = static_cast<ViewState*>(data);
        // Changes to maximised, fullscreen or iconified are all reported as resized; other state
        // changes, such as focus, are not reported.
        constexpr int kWatched =
            GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN | GDK_WINDOW_STATE_ICONIFIED;
        if ((event->changed_mask & kWatched) != 0) {
            WindowEvent changed;
            changed.kind = WindowEvent::Kind::resized;
            state->backend->app_->window_event(state->label, changed);
        }
        return FALSE;
    }

    // GtkHostWindow::request_close reaches app_ through the ViewState's backend pointer.
    friend class GtkHostWindow;

    GtkHostOptions options_;
    HostApp* app_ = nullptr;
    WebKitWebContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    // Keyed by label with a transparent comparator; create_window adds entries and they go only
    // when the backend is destroyed.
    std::map<std::string, std::unique_ptr<ViewState>, std::less<>> views_;
    std::vector<std::shared_ptr<GtkHostTray>> trays_;
    // quitting_ records that quit ran, ended_ that post() must refuse, and exit_code_ the first
    // quit's code; all are atomic because quit and post may be called from any thread.
    std::atomic<bool> quitting_{false};
    std::atomic<bool> ended_{false};
    std::atomic<int> exit_code_{0};
#if KELVARAN_TEST_NETWORK
    std::vector<std::string> refused_;
    std::vector<std::string> failures_;
    std::map<std::string, int> drag_requests_;
#endif
};

// Takes the same path as a title-bar close, run on the main thread within the usual wait: the
// application may prevent it, otherwise the window hides.
Status GtkHostWindow::request_close() {
    ViewState& state = state_;
    return call_on_gtk<Status>([&state]() -> Status {
        WindowEvent event;
        event.kind = WindowEvent::Kind::close_requested;
        state.backend->app_->window_event(state.label, event);
        if (!event.close_prevented) {
            gtk_widget_hide(state.window);
        }
        return {};
    });
}

}  // namespace

// Returns an unstarted backend; start() must run before windows or trays are created.
std::unique_ptr<Backend> make_gtk_backend(GtkHostOptions options) {
    return std::make_unique<GtkBackend>(std::move(options));
}

}  // namespace kelvaran::host
