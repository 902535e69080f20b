// Perf marks: checkpoints of the launcher's own timing and memory use, each one log line of
// target `perf`. They are debug lines unless KELVARAN_PERF is exactly "1", then info lines.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvaran {

inline constexpr std::string_view kPerfTarget = "perf";
inline constexpr const char* kPerfVariable = "KELVARAN_PERF";

// The process-start instant on the monotonic clock, set by whichever code reads it first (the
// first statement of app_main).
std::chrono::steady_clock::time_point process_start();

// Worked out once, at first use: KELVARAN_PERF is set and exactly "1".
bool perf_enabled();
// The rule itself, for a variable's value (null when unset).
bool perf_enabled_from(const char* value);

// "mark=<name> since_start_ms=<ms>[ phase_ms=<ms>][ items=<n>] rss_kb=<KiB>|unavailable"
std::string format_perf_mark(std::string_view name, double since_start_ms,
                             std::optional<double> phase_ms, std::optional<std::uint64_t> items,
                             std::optional<std::uint64_t> working_set_bytes);

// Writes the mark measured from process_start(). Never fails; any thread may call it.
void record_perf_mark(std::string_view name, std::optional<double> phase_ms = {},
                      std::optional<std::uint64_t> items = {});

}  // namespace kelvaran
