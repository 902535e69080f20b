// The process-wide logging facade. Every module logs through these calls with a level and a
// target (`kelvaran_launcher::auth`, `perf`, ...). Until the pipeline is installed at start-up
// (main/logging.hpp) every call is a silent no-op.
#pragma once

#include <chrono>
#include <string_view>
#include <utility>

#include <fmt/format.h>

namespace kelvaran {

// Most severe first.
enum class LogLevel { error, warn, info, debug, trace };

// Whether a line of this level and target would be written: lets callers skip formatting.
bool log_enabled(LogLevel level, std::string_view target);

void log_event(LogLevel level, std::string_view target, std::string_view message);

// Waits at most `timeout` for the lines queued for the log file to be written (the exit path
// calls this). True when everything queued before the call reached the file.
bool flush_logs(std::chrono::milliseconds timeout);

inline void log_error(std::string_view target, std::string_view message) {
    log_event(LogLevel::error, target, message);
}
inline void log_warn(std::string_view target, std::string_view message) {
    log_event(LogLevel::warn, target, message);
}
inline void log_info(std::string_view target, std::string_view message) {
    log_event(LogLevel::info, target, message);
}
inline void log_debug(std::string_view target, std::string_view message) {
    log_event(LogLevel::debug, target, message);
}
inline void log_trace(std::string_view target, std::string_view message) {
    log_event(LogLevel::trace, target, message);
}

// Formatting forms: the text is only formatted when the line passes the filter.
template <class... Args>
void log_formatted(LogLevel level, std::string_view target, fmt::format_string<Args...> format,
                   Args&&... args) {
    if (log_enabled(level, target)) {
        log_event(level, target, fmt::format(format, std::forward<Args>(args)...));
    }
}

#define KELVARAN_LOG_FORMAT_FORM(name, level)                                              \
    template <class Arg, class... Args>                                                    \
    void name(std::string_view target, fmt::format_string<Arg, Args...> format, Arg&& arg, \
              Args&&... args) {                                                            \
        log_formatted<Arg, Args...>(level, target, format, std::forward<Arg>(arg),         \
                                    std::forward<Args>(args)...);                          \
    }
KELVARAN_LOG_FORMAT_FORM(log_error, LogLevel::error)
KELVARAN_LOG_FORMAT_FORM(log_warn, LogLevel::warn)
KELVARAN_LOG_FORMAT_FORM(log_info, LogLevel::info)
KELVARAN_LOG_FORMAT_FORM(log_debug, LogLevel::debug)
KELVARAN_LOG_FORMAT_FORM(log_trace, LogLevel::trace)
#undef KELVARAN_LOG_FORMAT_FORM

}  // namespace kelvaran
