/*
 * Runs the application over a Backend. It starts the backend, creates each configured window and
 * records it by label, and posts the setup hook before entering the loop. A page's command enters
 * through invoke, which moves it onto the main thread. There, names starting with "plugin:" become
 * permission-checked built-in operations, and all other names go to the command hook. Events leave
 * through the backend's deliver_event, where an empty label means every page.
 */
#include "host/host_app.hpp"

#include <cstdio>

namespace kelvaran::host {

std::string command_not_found_text(const std::string& name) {
    return "Command " + name + " not found";
}

HostApp::HostApp(HostConfig config, HostHooks hooks, std::unique_ptr<Backend> backend,
                 std::shared_ptr<StateStore> state)
    : config_(std::move(config)),
      hooks_(std::move(hooks)),
      backend_(std::move(backend)),
      state_(std::move(state)) {}

HostApp::~HostApp() = default;

// Windows are created in configuration order, and the first failure stops the run; every startup
// failure returns 101.
int HostApp::run() {
    if (auto started = backend_->start(*this); !started) {
        std::fprintf(stderr, "error while running the application: %s\n", started.error().c_str());
        return 101;
    }
    for (const auto& definition : config_.windows) {
        auto created = backend_->create_window(definition);
        if (!created) {
            std::fprintf(stderr, "error while running the application: %s\n",
                         created.error().c_str());
            return 101;
        }
        // windows_ is written under the same mutex that window() takes to read it.
        std::lock_guard lock(windows_mutex_);
        windows_[definition.label] = *created;
    }
    // The setup hook runs once, on the main thread, as the loop's first task.
    auto posted = backend_->post([this] {
        if (!hooks_.setup) {
            return;
        }
        if (auto done = hooks_.setup(*this); !done) {
            std::fprintf(stderr, "Failed to setup app: %s\n", done.error().c_str());
            backend_->quit(101);
        }
    });
    if (!posted) {
        return 101;
    }
    return backend_->run();
}

// Off the main thread, the call is moved into a shared_ptr so the posted task can carry it without
// copying its arguments. If posting fails, the call is rejected with the post error so the page
// still gets an answer.
void HostApp::invoke(HostCall call) {
    if (backend_->on_main_thread()) {
        dispatch_on_main_thread(std::move(call));
        return;
    }
    auto shared = std::make_shared<HostCall>(std::move(call));
    auto posted = backend_->post([this, shared] { dispatch_on_main_thread(std::move(*shared)); });
    if (!posted) {
        shared->reply(false, posted.error());
    }
}

void HostApp::dispatch_on_main_thread(HostCall call) {
    // A starts-with test: rfind anchored at position 0 can only match a prefix.
    if (call.command.rfind(kHostOperationPrefix, 0) == 0) {
        host_operation(std::move(call));
        return;
    }
    // The name and the reply are copied before the call is moved into the hook, because both are
    // needed afterwards to reject a call the hook throws on or declines.
    const std::string name = call.command;
    Reply reply = call.reply;
    bool handled = false;
    try {
        // An unset command hook counts as unhandled, and an exception becomes a rejection carrying
        // its what() text.
        handled = hooks_.command && hooks_.command(*this, std::move(call));
    } catch (const std::exception& error) {
        reply(false, std::string(error.what()));
        return;
    }
    if (!handled) {
        reply(false, command_not_found_text(name));
    }
}

// For example, "plugin:event|emit" gives spec "event|emit", plugin "event" and component
// "core:event". A spec without a bar is rejected with the full command name.
void HostApp::host_operation(HostCall call) {
    // "plugin:event|listen" is the operation "listen" of the component "core:event"; the
    // updater's operations are its own component.
    const std::string spec = call.command.substr(std::string_view(kHostOperationPrefix).size());
    const auto bar = spec.find('|');
    if (bar == std::string::npos) {
        call.reply(false, command_not_found_text(call.command));
        return;
    }
    const std::string plugin = spec.substr(0, bar);
    const std::string operation = spec.substr(bar + 1);
    const std::string component = plugin == "updater" ? plugin : "core:" + plugin;
    // Without a check, the rejection text reads, for example, "core:window|start_dragging not
    // allowed on window main".
    const Status allowed =
        config_.check_host_operation
            ? config_.check_host_operation(component, operation, call.window)
            : fail(component + "|" + operation + " not allowed on window " + call.window);
    if (!allowed) {
        call.reply(false, allowed.error());
        return;
    }
    // Gives an empty string when args is not an object or the key is missing or not a string, so
    // an emit without a usable event name falls through to the unsupported branch.
    const auto text = [&](const char* key) {
        return call.args.is_object() && call.args.contains(key) && call.args[key].is_string()
                   ? call.args[key].get<std::string>()
                   : std::string();
    };
    const nlohmann::json payload =
        call.args.is_object() && call.args.contains("payload") ? call.args["payload"] : nullptr;
    if (component == "core:event" && (operation == "listen" || operation == "unlisten")) {
        // Every page receives every event; a subscription needs nothing of the host.
        call.reply(true, nullptr);
    } else if (component == "core:event" && operation == "emit" && !text("event").empty()) {
        emit(text("event"), payload);
        call.reply(true, nullptr);
    } else if (component == "core:event" && operation == "emit_to" && !text("event").empty()) {
        // A missing target becomes an empty label, which is the same label emit passes to
        // deliver_event.
        emit_to(text("target"), text("event"), payload);
        call.reply(true, nullptr);
    } else if (component == "core:window" && operation == "start_dragging") {
        // The window moved is always the calling window; args are not consulted.
        auto dragged = backend_->start_dragging(call.window);
        call.reply(dragged.ok(),
                   dragged.ok() ? nlohmann::json(nullptr) : nlohmann::json(dragged.error()));
    } else {
        call.reply(false, component + "|" + operation + " is not supported by this host");
    }
}

// With an unknown label or no hook, the event is left as is, so a close request is not prevented.
void HostApp::window_event(const std::string& label, WindowEvent& event) {
    auto target = window(label);
    if (target && hooks_.window_event) {
        hooks_.window_event(*this, *target, event);
    }
}

std::shared_ptr<Window> HostApp::window(std::string_view label) {
    std::lock_guard lock(windows_mutex_);
    auto found = windows_.find(label);
    return found == windows_.end() ? nullptr : found->second;
}

void HostApp::emit(std::string_view event, const nlohmann::json& payload) {
    backend_->deliver_event({}, event, payload);
}

void HostApp::emit_to(std::string_view label, std::string_view event,
                      const nlohmann::json& payload) {
    backend_->deliver_event(label, event, payload);
}

// The task runs inline on the main thread, and the result is then always success; elsewhere the
// result is that of the post.
Status HostApp::run_on_main_thread(std::function<void()> task) {
    if (backend_->on_main_thread()) {
        task();
        return {};
    }
    return backend_->post(std::move(task));
}

void HostApp::exit(int code) {
    backend_->quit(code);
}

Result<std::shared_ptr<MenuItem>> HostApp::create_menu_item(const std::string& id,
                                                            const std::string& label) {
    return backend_->create_menu_item(id, label);
}

// Each tray created successfully is also kept in trays_, so the app holds a reference to it.
Result<std::shared_ptr<Tray>> HostApp::create_tray(TraySpec spec) {
    auto tray = backend_->create_tray(std::move(spec));
    if (tray) {
        trays_.push_back(*tray);
    }
    return tray;
}

}  // namespace kelvaran::host
