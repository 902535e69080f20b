// The logging pipeline behind the facade of utils/log.hpp: the filter, the console output and,
// optionally, the background file writer. Installed once per process, at start-up.
#pragma once

#include <chrono>
#include <memory>
#include <string_view>

#include "platform/clock.hpp"
#include "utils/log.hpp"
#include "utils/log_file_writer.hpp"
#include "utils/log_filter.hpp"
#include "utils/log_queue.hpp"

namespace kelvaran {

class LogPipeline {
  public:
    // `file` may be null (console only). The line's time is read from `clock`.
    LogPipeline(LogFilter filter, std::unique_ptr<LogLineSink> console, bool console_colour,
                std::shared_ptr<BackgroundLogWriter> file,
                platform::Clock& clock = platform::system_clock());

    bool enabled(LogLevel level, std::string_view target) const {
        return filter_.enabled(level, target);
    }
    // Formats the line on the calling thread, writes it to the console and queues it for the
    // file (where it is dropped when the queue is full).
    void emit(LogLevel level, std::string_view target, std::string_view message) const;
    bool flush(std::chrono::milliseconds timeout) const;

  private:
    LogFilter filter_;
    std::unique_ptr<LogLineSink> console_;
    bool console_colour_;
    std::shared_ptr<BackgroundLogWriter> file_;
    platform::Clock& clock_;
};

// The standard output stream, one line per write.
std::unique_ptr<LogLineSink> stdout_log_sink();

// Makes `pipeline` the process-wide default for good. Fails when one is already installed.
Status install_log_pipeline(std::unique_ptr<LogPipeline> pipeline);

// The installed pipeline, or null before start-up installed one.
const LogPipeline* installed_log_pipeline();

}  // namespace kelvaran
