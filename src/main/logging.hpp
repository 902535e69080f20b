// Start-up of the logging pipeline: the filter from the environment, the console and, when the
// log folder can be used, the daily log file fed by a background writer thread.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>

#include "platform/clock.hpp"
#include "utils/log_file_writer.hpp"
#include "utils/log_filter.hpp"
#include "utils/log_pipeline.hpp"
#include "utils/log_queue.hpp"
#include "utils/result.hpp"

namespace kelvaran {

// How long a flush of the queued file lines may take at most, by default.
inline constexpr std::chrono::milliseconds kLogFlushTimeout{300};

// Keeps the background file writer. Destroying it writes what is queued (for at most
// kLogFlushTimeout) and stops the writer.
class LogGuard {
  public:
    explicit LogGuard(std::shared_ptr<BackgroundLogWriter> writer);
    LogGuard(LogGuard&&) noexcept = default;
    LogGuard& operator=(LogGuard&&) noexcept = default;
    ~LogGuard();

    bool flush(std::chrono::milliseconds timeout = kLogFlushTimeout);

  private:
    std::shared_ptr<BackgroundLogWriter> writer_;
};

struct LoggingOptions {
    LogFilter filter;
    bool console_colour = true;
    std::filesystem::path logs_dir;
    std::unique_ptr<LogLineSink> console;  // null: the standard output stream
    platform::Clock* clock = nullptr;      // null: the system clock
    LogErrorReport report = report_to_stderr;
};

struct LoggingSetup {
    std::unique_ptr<LogPipeline> pipeline;
    std::optional<LogGuard> guard;  // only when the file output is active
};

// Builds the pipeline without installing it: creates the log folder, opens the daily file
// writer and starts its thread; console only (no guard) when the folder or the file cannot be
// used. An error only when the writer thread cannot be started.
Result<LoggingSetup> build_logging(LoggingOptions options);

// Builds the pipeline from the environment (KELVARAN_LOG, KELVARAN_PERF, NO_COLOR) and the log
// folder, and installs it as the process-wide default. An error is fatal to start-up.
Result<std::optional<LogGuard>> init_logging();

}  // namespace kelvaran
