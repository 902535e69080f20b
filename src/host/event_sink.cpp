/*
 * Wraps a running App as a LauncherEventSink: has_window asks the App for a window by label, and
 * emit hands each event to one of the App's emit calls.
 */
#include "host/event_sink.hpp"

namespace kelvaran::host {
namespace {

class AppEventSink final : public LauncherEventSink {
  public:
    explicit AppEventSink(App& app) : app_(app) {}
    bool has_window(std::string_view label) override { return app_.window(label) != nullptr; }
    void emit(std::string_view target, std::string_view event,
              const nlohmann::json& payload) override {
        // An empty target sends through App::emit; any other target goes to emit_to with that
        // label.
        if (target.empty()) {
            app_.emit(event, payload);
        } else {
            app_.emit_to(target, event, payload);
        }
    }

  private:
    App& app_;
};

}  // namespace

std::shared_ptr<LauncherEventSink> make_app_event_sink(App& app) {
    return std::make_shared<AppEventSink>(app);
}

}  // namespace kelvaran::host
