// The daily log file: launcher.YYYY-MM-DD.log in the log folder, one per UTC day, appended to.
// Opening prunes the folder to the newest files first; every write checks whether the UTC day has
// changed and, when it has, prunes again and moves on to the new day's file.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/clock.hpp"
#include "utils/result.hpp"

namespace kelvaran {

// Where whole formatted lines go (the file, the console, a test's recorder).
class LogLineSink {
  public:
    virtual ~LogLineSink() = default;
    // `lines` is one or more complete lines, each ending with a line break.
    virtual void write_lines(std::string_view lines) = 0;
};

struct DailyLogOptions {
    std::string prefix = "launcher";
    std::string suffix = "log";
    std::size_t max_files = 7;  // including the day's file
};

// Receives the writer's error texts; the default writes them, with a line break, to stderr.
using LogErrorReport = std::function<void(std::string_view)>;
void report_to_stderr(std::string_view text);

// "launcher.2026-12-14.log": the UTC date of `at`.
std::string daily_log_file_name(std::chrono::system_clock::time_point at,
                                const DailyLogOptions& options = {});

// Removes the oldest (by creation time) regular files whose names are valid UTF-8 and begin with
// the prefix and end with the suffix, until max_files - 1 remain; nothing when there are fewer
// than max_files.
void prune_log_files(const std::filesystem::path& dir, const DailyLogOptions& options,
                     const LogErrorReport& report);

class DailyFileWriter final : public LogLineSink {
  public:
    // Prunes `dir`, then opens the current UTC day's file for appending (creating it).
    static Result<std::unique_ptr<DailyFileWriter>> open(std::filesystem::path dir,
                                                         platform::Clock& clock,
                                                         DailyLogOptions options = {},
                                                         LogErrorReport report = report_to_stderr);
    ~DailyFileWriter() override;
    DailyFileWriter(const DailyFileWriter&) = delete;
    DailyFileWriter& operator=(const DailyFileWriter&) = delete;

    void write_lines(std::string_view lines) override;

    const std::filesystem::path& current_path() const { return current_path_; }

  private:
    DailyFileWriter(std::filesystem::path dir, platform::Clock& clock, DailyLogOptions options,
                    LogErrorReport report);
    Status open_day(std::chrono::system_clock::time_point now);

    std::filesystem::path dir_;
    platform::Clock& clock_;
    DailyLogOptions options_;
    LogErrorReport report_;
    std::FILE* file_ = nullptr;
    std::filesystem::path current_path_;
    std::chrono::system_clock::time_point next_day_;
    bool write_failing_ = false;
};

}  // namespace kelvaran
