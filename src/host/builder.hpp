// The application builder: plugins in registration order, managed state, the setup hook, the
// command handler and the window-event listener, then build() with a configuration and a backend.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/host_app.hpp"

namespace kelvaran::host {

// What a plugin's start decides: go on, or end the process now with an exit code (a second start
// of the program handing over to the running one) before any window exists.
struct PluginOutcome {
    std::optional<int> exit_now;
    std::shared_ptr<void> keep_alive;  // held for as long as the application lives
};

struct Plugin {
    std::string name;
    std::function<Result<PluginOutcome>(HostApp&)> init;
};

struct BuiltApp {
    std::unique_ptr<HostApp> app;  // null when a plugin ended start-up
    std::optional<int> exit_now;
    std::vector<std::shared_ptr<void>> keep_alive;
};

class Builder {
  public:
    Builder();
    Builder& plugin(Plugin plugin);
    // One value per type; a second value of a type already managed makes build() fail.
    template <class T>
    Builder& manage(std::shared_ptr<T> value) {
        if (!state_->manage(std::move(value))) {
            error_ = std::string("state of type ") + typeid(T).name() + " is already managed";
        }
        return *this;
    }
    Builder& setup(SetupHook hook);
    Builder& invoke_handler(CommandHandler handler);
    Builder& on_window_event(WindowEventHandler handler);

    // Starts the plugins in registration order; a plugin may end start-up here.
    Result<BuiltApp> build(HostConfig config, std::unique_ptr<Backend> backend);

  private:
    std::vector<Plugin> plugins_;
    std::shared_ptr<StateStore> state_;
    HostHooks hooks_;
    std::string error_;
};

}  // namespace kelvaran::host
