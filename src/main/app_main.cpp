/*
 * Starts the launcher process. It sets up logging and builds the host with single-instance and
 * updater plugins, a managed LastWindow and the command dispatcher. It builds the application
 * context on a thread with a large stack, then picks a backend from the environment and runs the
 * host. Any failure before the loop prints to stderr, flushes the logs and answers 101; a second
 * start that was handed over answers 0 without running. The launcher event sink is installed only
 * while the loop runs.
 */
#include "main/app_main.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app_context/app_context.hpp"
#include "app_context/asset_protocol.hpp"
#include "config/config_loader.hpp"
#include "config/paths.hpp"
#include "host/browser/browser_backend.hpp"
#include "host/builder.hpp"
#include "host/event_sink.hpp"
#include "host/gtk/gtk_backend.hpp"
#include "host/single_instance.hpp"
#include "launcher/lockfile.hpp"
#include "main/dispatcher.hpp"
#include "main/logging.hpp"
#include "main/setup_app.hpp"
#include "perf/perf.hpp"
#include "platform/known_folders.hpp"
#include "platform/process.hpp"
#include "platform/thread.hpp"
#include "tray/last_window.hpp"
#include "utils/launcher_events.hpp"
#if KELVARAN_TEST_NETWORK
#include "test_network/test_network_setup.hpp"
#endif

namespace kelvaran {
namespace {

// This is the same code the host gives a failing setup hook.
constexpr int kFatalExit = 101;
constexpr std::size_t kContextThreadStack = 8'388'608;  // 8 MiB
constexpr std::chrono::milliseconds kExitLogFlush{300};

int fatal(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    // Flushing here keeps the last log lines even though the process ends right after.
    flush_logs(kExitLogFlush);
    return kFatalExit;
}

host::WindowDefinition window_definition(const WindowConfig& window) {
    host::WindowDefinition definition;
    definition.label = window.label;
    definition.page = window.url;
    definition.title = window.title;
    definition.width = window.width;
    definition.height = window.height;
    definition.visible = window.visible;
    definition.centered = window.center;
    definition.resizable = window.resizable;
    definition.maximizable = window.maximizable;
    definition.minimizable = window.minimizable;
    definition.closable = window.closable;
    definition.decorations = window.decorations;
    definition.transparent = window.transparent;
    definition.shadow = window.shadow;
    definition.focus = window.focus;
    return definition;
}

// What the host needs of the application context. The asset protocol is made on the first
// request, once the host's page origin is known.
host::HostConfig host_config(const AppContext& context) {
    host::HostConfig config;
    config.identifier = context.config.identifier;
    config.product_name = context.config.product_name;
    for (const auto& window : context.config.windows) {
        config.windows.push_back(window_definition(window));
    }
    config.default_icon_rgba = context.default_window_icon.rgba;
    for (const auto& script : context.page_scripts) {
        config.page_scripts.push_back(script.source);
    }
    // The protocol needs the page origin, which is known only at the first request, so it is
    // created lazily. The shared pointers let every copy of the closure share one protocol and one
    // once_flag.
    auto protocol = std::make_shared<std::unique_ptr<assets::AssetProtocol>>();
    auto once = std::make_shared<std::once_flag>();
    const assets::AssetTable* table = context.assets;
    // app_config and permissions are copied into the closures, not referenced.
    const AppConfig app_config = context.config;
    config.assets = [protocol, once, table, app_config](const std::string& path,
                                                        const std::string& window,
                                                        const std::string& origin) {
        // call_once fixes the protocol to the first request's origin; later origins are ignored.
        std::call_once(*once, [&] {
            *protocol = std::make_unique<assets::AssetProtocol>(*table, app_config, origin);
        });
        auto answer = (*protocol)->serve(path, window);
        return host::AssetResponse{answer.status, std::move(answer.headers),
                                   std::move(answer.body)};
    };
    const PermissionTable permissions = context.permissions;
    config.check_host_operation = [permissions](const std::string& component,
                                                const std::string& operation,
                                                const std::string& window) {
        return permissions.check_host_operation(component, operation, window, true);
    };
    return config;
}

// KELVARAN_HOST unset: the desktop host; "browser": the pages over loopback HTTP.
Result<std::unique_ptr<host::Backend>> make_backend() {
    const char* choice = std::getenv("KELVARAN_HOST");
    const std::string host = choice ? choice : "";
    // Only the exact value browser selects this backend; any other non-empty value is an error, so
    // KELVARAN_HOST=Browser fails.
    if (host == "browser") {
        return host::make_browser_backend();
    }
    if (host.empty()) {
        auto app_dir = app_data_dir();
        if (!app_dir) {
            return fail(app_dir.error());
        }
        host::GtkHostOptions options;
        // The desktop web view keeps its data under the app data folder, so failing to resolve
        // that folder fails startup.
        options.website_data_dir = *app_dir / "webview";
        return host::make_gtk_backend(std::move(options));
    }
    return fail("KELVARAN_HOST names an unknown host \"" + host + "\" (known: browser)");
}

host::Plugin single_instance_plugin(const std::string& identifier) {
    return {"single-instance", [identifier](host::HostApp& app) -> Result<host::PluginOutcome> {
                std::error_code error;
                const auto cwd = std::filesystem::current_path(error);
                // The arguments are passed as an empty list, so the running instance receives only
                // the working folder; an unreadable current folder is sent as an empty string.
                auto outcome = host::acquire_single_instance(
                    identifier, platform::runtime_dir(), {}, error ? "" : cwd.string(),
                    [&app](std::vector<std::string>, std::string) {
                        (void)app.run_on_main_thread([&app] { show_last_window(app); });
                    });
                if (!outcome) {
                    return fail(outcome.error());
                }
                host::PluginOutcome result;
                // Keeping the guard alive holds the lock and socket for as long as the host keeps
                // this outcome.
                result.keep_alive = outcome->guard;
                if (outcome->handed_over) {
                    // A second start exits with status 0 once its arguments are handed over.
                    result.exit_now = 0;
                }
                return result;
            }};
}

// The self-update plugin takes its settings from the application context; the update commands
// use it. It starts nothing of its own.
host::Plugin updater_plugin() {
    return {"updater", nullptr};
}

SetupServices setup_services(const AppContext& context) {
    SetupServices services;
    services.tray_icon_rgba = context.default_window_icon.rgba;
    services.quit.data_root = [] { return resolve_data_root(); };
    services.load_launcher_config = [] { (void)load_local_config(); };
    services.quit.read_lockfile_pid = read_lockfile_pid;
    services.quit.is_our_game = is_game_client_of;
    services.quit.kill_process_by_pid = platform::kill_process;
    // Presence is not reported yet, so there is none to clear.
    services.quit.clear_presence = [](host::App&, std::function<void()> done) { done(); };
    return services;
}

}  // namespace

int app_main() {
    (void)process_start();
    auto logging = init_logging();
    if (!logging) {
        return fatal(logging.error());
    }
    // Held in an optional for the rest of app_main, which keeps logging active until return.
    std::optional<LogGuard> log_guard = std::move(logging).value();
#if KELVARAN_TEST_NETWORK
    // Test builds: the network of KELVARAN_TEST_NETWORK_FILE, before anything goes out.
    if (auto test_network = apply_test_network_from_environment(); !test_network) {
        return fatal(test_network.error());
    }
#endif
    record_perf_mark("process.start");

    auto last_window = std::make_shared<LastWindow>();
    host::Builder builder;
    builder.plugin(single_instance_plugin(kAppIdentifier))
        .plugin(updater_plugin())
        .manage(last_window)
        .invoke_handler([](host::App& app, host::HostCall call) {
            // The host's reply takes a success flag and a value: a resolved answer maps to true,
            // and any other kind maps to false.
            Responder responder(call.command, [reply = call.reply](Answer answer) {
                reply(answer.kind == Answer::Kind::resolved, std::move(answer.value));
            });
            handle_invocation(app, Invocation{std::move(call.command), std::move(call.args),
                                              std::move(call.window), std::move(responder)});
            // Always true: every call is passed on to handle_invocation.
            return true;
        })
        .on_window_event(on_window_event);

    std::optional<AppContext> context;
    std::string context_error;
    // Context building gets the 8 MiB stack. context or context_error is filled through the
    // reference capture and read after run_on_thread returns.
    auto context_thread = platform::run_on_thread({"app-context", kContextThreadStack}, [&] {
        auto built = build_app_context(assets::embedded_asset_table());
        if (built) {
            context = std::move(built).value();
        } else {
            context_error = built.error();
        }
    });
    if (!context_thread) {
        return fatal("unable to create thread with 8MiB stack: " + context_thread.error());
    }
    // Reached when the thread ran but building the context failed.
    if (!context) {
        return fatal("the generated application context failed fatally during creation: " +
                     context_error);
    }
    const SetupServices services = setup_services(*context);
    // The setup hook is added only once the context exists, since its services are derived from
    // the context.
    builder.setup([services](host::App& app) { return setup_app(app, services); });

    auto backend = make_backend();
    if (!backend) {
        return fatal("error while running the application: " + backend.error());
    }
    auto built = builder.build(host_config(*context), std::move(backend).value());
    if (!built) {
        return fatal("error while running the application: " + built.error());
    }
    // A plugin sets exit_now, here after a hand-over to a running instance; the loop and the event
    // sink are then skipped.
    if (built->exit_now) {
        return *built->exit_now;
    }
    // The sink is cleared after run() returns and before the final flush, so nothing emits into an
    // app that has stopped.
    install_launcher_event_sink(host::make_app_event_sink(*built->app));
    const int code = built->app->run();
    install_launcher_event_sink(nullptr);
    flush_logs(kExitLogFlush);
    return code;
}

}  // namespace kelvaran
