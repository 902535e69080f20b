/*
 * Collects plugins and hooks, then build() creates the HostApp and runs each plugin's init on it
 * in the order the plugins were added.
 */
#include "host/builder.hpp"

namespace kelvaran::host {

// The state store is created here and shared with the app that build() creates.
Builder::Builder() : state_(std::make_shared<StateStore>()) {}

Builder& Builder::plugin(Plugin plugin) {
    plugins_.push_back(std::move(plugin));
    return *this;
}

Builder& Builder::setup(SetupHook hook) {
    hooks_.setup = std::move(hook);
    return *this;
}

Builder& Builder::invoke_handler(CommandHandler handler) {
    hooks_.command = std::move(handler);
    return *this;
}

Builder& Builder::on_window_event(WindowEventHandler handler) {
    hooks_.window_event = std::move(handler);
    return *this;
}

// Any recorded error fails the build first. The hooks are moved into the app, plugins without init
// are skipped, and a failing init aborts the build with the plugin's name. If a plugin asks to
// exit now, the app is destroyed, later plugins are not started, and the result carries exit_now
// and the keep_alive values gathered so far.
Result<BuiltApp> Builder::build(HostConfig config, std::unique_ptr<Backend> backend) {
    if (!error_.empty()) {
        return fail(error_);
    }
    BuiltApp built;
    built.app =
        std::make_unique<HostApp>(std::move(config), std::move(hooks_), std::move(backend), state_);
    for (const auto& plugin : plugins_) {
        if (!plugin.init) {
            continue;
        }
        auto outcome = plugin.init(*built.app);
        if (!outcome) {
            return fail("plugin " + plugin.name + " failed to start: " + outcome.error());
        }
        if (outcome->keep_alive) {
            built.keep_alive.push_back(std::move(outcome->keep_alive));
        }
        if (outcome->exit_now) {
            built.exit_now = outcome->exit_now;
            built.app.reset();
            return built;
        }
    }
    return built;
}

}  // namespace kelvaran::host
