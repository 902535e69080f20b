// The running application: the part of the host that both backends share. It owns the windows,
// the managed state and the hooks, routes page calls to the command handler on the main thread
// and window events to the window-event handler.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "host/backend.hpp"
#include "host/host.hpp"

namespace kelvaran::host {

struct HostHooks {
    SetupHook setup;
    CommandHandler command;
    WindowEventHandler window_event;
};

class HostApp final : public App {
  public:
    HostApp(HostConfig config, HostHooks hooks, std::unique_ptr<Backend> backend,
            std::shared_ptr<StateStore> state);
    ~HostApp() override;

    // Creates the windows, runs the setup hook once the loop has started, then the loop itself.
    // Answers the exit code; a failing setup hook ends with 101.
    int run();

    // From the backend, on any thread: a page's command call. Runs the handler on the main thread.
    void invoke(HostCall call);
    // From the backend, on the main thread.
    void window_event(const std::string& label, WindowEvent& event);
    const HostConfig& config() const { return config_; }
    Backend& backend() { return *backend_; }

    // App
    std::shared_ptr<Window> window(std::string_view label) override;
    void emit(std::string_view event, const nlohmann::json& payload) override;
    void emit_to(std::string_view label, std::string_view event,
                 const nlohmann::json& payload) override;
    Status run_on_main_thread(std::function<void()> task) override;
    void exit(int code) override;
    StateStore& state() override { return *state_; }
    Result<std::shared_ptr<MenuItem>> create_menu_item(const std::string& id,
                                                       const std::string& label) override;
    Result<std::shared_ptr<Tray>> create_tray(TraySpec spec) override;

  private:
    void dispatch_on_main_thread(HostCall call);
    // A built-in operation of the host, admitted by the permission table or refused.
    void host_operation(HostCall call);

    HostConfig config_;
    HostHooks hooks_;
    std::unique_ptr<Backend> backend_;
    std::shared_ptr<StateStore> state_;
    std::mutex windows_mutex_;
    std::map<std::string, std::shared_ptr<Window>, std::less<>> windows_;
    std::vector<std::shared_ptr<Tray>> trays_;
};

}  // namespace kelvaran::host
