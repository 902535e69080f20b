/*
 * Forwards the facade's calls to the installed pipeline; with none installed, every level counts
 * as disabled and every flush counts as complete.
 */
#include "utils/log.hpp"

#include "utils/log_pipeline.hpp"

namespace kelvaran {

bool log_enabled(LogLevel level, std::string_view target) {
    const auto* pipeline = installed_log_pipeline();
    return pipeline != nullptr && pipeline->enabled(level, target);
}

void log_event(LogLevel level, std::string_view target, std::string_view message) {
    const auto* pipeline = installed_log_pipeline();
    // The filter is checked here as well because the plain forms never call log_enabled, so their
    // unformatted messages are filtered too.
    if (pipeline != nullptr && pipeline->enabled(level, target)) {
        try {
            pipeline->emit(level, target, message);
        } catch (...) {
            // Logging never fails its caller (an allocation failure loses the line).
        }
    }
}

bool flush_logs(std::chrono::milliseconds timeout) {
    const auto* pipeline = installed_log_pipeline();
    return pipeline == nullptr || pipeline->flush(timeout);
}

}  // namespace kelvaran
