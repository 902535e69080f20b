// The floor for the desktop host's start-up: one GTK window with one WebKitGTK view showing one
// static page whose script reports back at once. Prints the wall-clock time of that first script
// (for bench/gtk_startup_bench.sh), stays up for the hold time, then quits.
//   gtk_minimal_page <website-data folder> [hold ms]
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

const char* kPage =
    "<!doctype html><html><body style='background:#2b1f4d;color:white'><h1>Minimal</h1>"
    "<script>window.webkit.messageHandlers.ready.postMessage('ready');</script></body></html>";

guint g_hold_ms = 3000;

gboolean quit_loop(gpointer) {
    gtk_main_quit();
    return G_SOURCE_REMOVE;
}

void on_ready(WebKitUserContentManager*, JSCValue*, gpointer) {
    static bool seen = false;
    if (seen) {
        return;
    }
    seen = true;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::printf("first-script-realtime-ns %lld\nready pid %d\n",
                static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec,
                static_cast<int>(getpid()));
    std::fflush(stdout);
    g_timeout_add(g_hold_ms, quit_loop, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || !gtk_init_check(nullptr, nullptr)) {
        std::fprintf(stderr, "usage: gtk_minimal_page <data folder> [hold ms] (needs a display)\n");
        return 2;
    }
    if (argc > 2) {
        g_hold_ms = static_cast<guint>(std::atoi(argv[2]));
    }
    WebKitWebsiteDataManager* manager =
        webkit_website_data_manager_new("base-data-directory", argv[1], nullptr);
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler(content, "ready");
    g_signal_connect(content, "script-message-received::ready", G_CALLBACK(on_ready), nullptr);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 520, 730);
    GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                              "user-content-manager", content, nullptr));
    gtk_container_add(GTK_CONTAINER(window), view);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), kPage, "about:blank");
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
