/*
 * Turns each log record into a line for the console and for the background file writer, and keeps
 * one pipeline reachable across the whole process. emit reads the clock once, so both outputs
 * carry the same time; it writes the console line synchronously and queues the plain line for the
 * file writer. install_log_pipeline sets the global pointer only once and then never frees the
 * pipeline, so later log calls cannot reach a destroyed object.
 */
#include "utils/log_pipeline.hpp"

#include <atomic>
#include <cstdio>

#include "utils/log_format.hpp"

namespace kelvaran {
namespace {

// Set once, never replaced or freed: lines may be logged until the very end of the process.
std::atomic<const LogPipeline*> g_pipeline{nullptr};

class StdoutSink final : public LogLineSink {
  public:
    void write_lines(std::string_view lines) override {
        std::fwrite(lines.data(), 1, lines.size(), stdout);
        // Flushed after every write so that a line shows up at once even when stdout is buffered.
        std::fflush(stdout);
    }
};

}  // namespace

LogPipeline::LogPipeline(LogFilter filter, std::unique_ptr<LogLineSink> console,
                         bool console_colour, std::shared_ptr<BackgroundLogWriter> file,
                         platform::Clock& clock)
    : filter_(std::move(filter)),
      console_(std::move(console)),
      console_colour_(console_colour),
      file_(std::move(file)),
      clock_(clock) {}

void LogPipeline::emit(LogLevel level, std::string_view target, std::string_view message) const {
    const auto now = clock_.now();
    // The plain line is always built: it goes to an uncoloured console and to the file. A coloured
    // console gets a second formatting of the same record.
    auto plain = format_log_line(now, level, target, message, false);
    if (console_) {
        if (console_colour_) {
            console_->write_lines(format_log_line(now, level, target, message, true));
        } else {
            console_->write_lines(plain);
        }
    }
    if (file_) {
        // The line is moved only here, after the console branch may have used it.
        file_->try_enqueue(std::move(plain));
    }
}

bool LogPipeline::flush(std::chrono::milliseconds timeout) const {
    std::fflush(stdout);
    // Without a file writer, only stdout needs flushing, so the result is true.
    return file_ ? file_->flush(timeout) : true;
}

std::unique_ptr<LogLineSink> stdout_log_sink() {
    return std::make_unique<StdoutSink>();
}

Status install_log_pipeline(std::unique_ptr<LogPipeline> pipeline) {
    const LogPipeline* expected = nullptr;
    // Only the first install swaps out the null pointer. A second call leaves the first pipeline
    // in place, and its own pipeline is destroyed when the unique_ptr leaves scope. acq_rel pairs
    // with the acquire load below, so readers see a fully built pipeline.
    if (!g_pipeline.compare_exchange_strong(expected, pipeline.get(), std::memory_order_acq_rel)) {
        return fail("failed to set global default subscriber");
    }
    pipeline.release();  // lives for the rest of the process
    return {};
}

const LogPipeline* installed_log_pipeline() {
    return g_pipeline.load(std::memory_order_acquire);
}

}  // namespace kelvaran
