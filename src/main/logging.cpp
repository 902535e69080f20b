/*
 * Assembles the logging pipeline. It always has the console sink, and it adds a daily file behind
 * a background writer thread when the log folder can be created and the file opened. The LogGuard
 * handed back owns that writer, and destroying the guard flushes the writer and shuts it down.
 * init_logging refuses a second installation, fills the options from the environment and the logs
 * folder, then installs the built pipeline as the process-wide default.
 */
#include "main/logging.hpp"

#include <cstdlib>
#include <system_error>

#include "config/paths.hpp"
#include "perf/perf.hpp"
#include "platform/known_folders.hpp"
#include "utils/log_format.hpp"

namespace kelvaran {

LogGuard::LogGuard(std::shared_ptr<BackgroundLogWriter> writer) : writer_(std::move(writer)) {}

LogGuard::~LogGuard() {
    if (writer_) {
        writer_->shutdown(kLogFlushTimeout);
    }
}

bool LogGuard::flush(std::chrono::milliseconds timeout) {
    return writer_ ? writer_->flush(timeout) : true;
}

Result<LoggingSetup> build_logging(LoggingOptions options) {
    platform::Clock& clock = options.clock != nullptr ? *options.clock : platform::system_clock();
    auto console = options.console ? std::move(options.console) : stdout_log_sink();

    std::shared_ptr<BackgroundLogWriter> writer;
    // An empty folder stands for "no usable log folder".
    bool folder_ready = false;
    if (!options.logs_dir.empty()) {
        std::error_code error;
        std::filesystem::create_directories(options.logs_dir, error);
        // A folder that cannot be created leaves the file output off rather than failing start-up.
        folder_ready = !error;
    }
    if (folder_ready) {
        auto file = DailyFileWriter::open(options.logs_dir, clock, {}, options.report);
        if (file) {
            auto started = BackgroundLogWriter::start(std::move(file.value()));
            // Only a writer thread that cannot be started is an error; a file that cannot be
            // opened falls back to the console.
            if (!started) {
                return fail(started.error());
            }
            writer = std::move(started.value());
        }
    }
    // Otherwise the console only, silently, for the whole run.

    LoggingSetup setup;
    setup.pipeline = std::make_unique<LogPipeline>(std::move(options.filter), std::move(console),
                                                   options.console_colour, writer, clock);
    if (writer) {
        setup.guard.emplace(std::move(writer));
    }
    return setup;
}

Result<std::optional<LogGuard>> init_logging() {
    if (installed_log_pipeline() != nullptr) {
        return fail("failed to set global default subscriber");
    }
    LoggingOptions options;
    options.filter = log_filter_from(std::getenv(kLogFilterVariable), perf_enabled());
    options.console_colour = console_colour_from(std::getenv("NO_COLOR"));
    options.logs_dir = logs_dir();
    if (!platform::roaming_app_data_dir()) {
        // The log folder falls back to the temporary folder, which other users may share: it
        // goes into this user's own folder there, never into a shared one.
        if (!platform::ensure_private_dir(platform::user_temp_dir())) {
            // Clearing the folder makes build_logging skip the file output.
            options.logs_dir.clear();
        }
    }

    auto setup = build_logging(std::move(options));
    if (!setup) {
        return fail(setup.error());
    }
    if (auto installed = install_log_pipeline(std::move(setup->pipeline)); !installed) {
        return fail(installed.error());
    }
    // nullopt when the run is console only.
    return std::move(setup->guard);
}

}  // namespace kelvaran
