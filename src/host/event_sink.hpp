// The launcher event sink over a running application.
#pragma once

#include <memory>

#include "host/app.hpp"
#include "utils/launcher_events.hpp"

namespace kelvaran::host {

// The application must outlive the sink (start-up uninstalls it before the application ends).
std::shared_ptr<LauncherEventSink> make_app_event_sink(App& app);

}  // namespace kelvaran::host
