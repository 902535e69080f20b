/*
 * Records timing checkpoints as log lines. record_perf_mark measures steady-clock time since
 * process_start and takes the info or debug level from perf_enabled. If that level is logged for
 * the perf target, it passes the formatted text, with the current working set, to log_event.
 * process_start and perf_enabled each cache their value in a function-local static on first call.
 * So the start instant is whatever moment first reaches it, and the environment variable is read
 * only once.
 */
#include "perf/perf.hpp"

#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

#include "platform/clock.hpp"
#include "platform/memory.hpp"
#include "utils/log.hpp"

namespace kelvaran {

std::chrono::steady_clock::time_point process_start() {
    static const auto start = platform::system_clock().steady_now();
    return start;
}

bool perf_enabled_from(const char* value) {
    // Only the exact string "1" enables marks; "true", "01", "1 " or an empty value do not.
    return value != nullptr && std::strcmp(value, "1") == 0;
}

bool perf_enabled() {
    static const bool enabled = perf_enabled_from(std::getenv(kPerfVariable));
    return enabled;
}

std::string format_perf_mark(std::string_view name, double since_start_ms,
                             std::optional<double> phase_ms, std::optional<std::uint64_t> items,
                             std::optional<std::uint64_t> working_set_bytes) {
    std::string line = fmt::format("mark={} since_start_ms={:.1f}", name, since_start_ms);
    if (phase_ms) {
        line += fmt::format(" phase_ms={:.1f}", *phase_ms);
    }
    if (items) {
        line += fmt::format(" items={}", *items);
    }
    if (working_set_bytes) {
        // Bytes are shown in KiB rounded down, e.g. 1536000 bytes gives rss_kb=1500.
        line += fmt::format(" rss_kb={}", *working_set_bytes / 1024);
    } else {
        line += " rss_kb=unavailable";
    }
    return line;
}

void record_perf_mark(std::string_view name, std::optional<double> phase_ms,
                      std::optional<std::uint64_t> items) {
    const auto start = process_start();
    const auto now = platform::system_clock().steady_now();
    const LogLevel level = perf_enabled() ? LogLevel::info : LogLevel::debug;
    // Returning early when the level is not logged skips both the working-set read and the
    // formatting.
    if (!log_enabled(level, kPerfTarget)) {
        return;
    }
    // If now is not after start, elapsed is zero rather than a negative duration.
    const auto elapsed = now > start ? now - start : std::chrono::steady_clock::duration::zero();
    const double since_start_ms = std::chrono::duration<double, std::milli>(elapsed).count();
    // Formatting or logging may throw; the catch swallows it so the caller is unaffected.
    try {
        log_event(level, kPerfTarget,
                  format_perf_mark(name, since_start_ms, phase_ms, items,
                                   platform::current_working_set_bytes()));
    } catch (...) {
        // A perf mark never fails its caller.
    }
}

}  // namespace kelvaran
