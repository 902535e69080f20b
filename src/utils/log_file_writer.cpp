/*
 * Writes formatted log lines into one append-mode file per UTC day and keeps the folder bounded.
 * open prunes old files and then opens today's file. Each write_lines call compares the clock with
 * next_day_; once that instant is reached, it prunes again and switches files, so the day change
 * needs no timer. Errors never reach the caller of the writer: they go to the report callback, and
 * a write failure is reported once, then not again until a write succeeds.
 */
#include "utils/log_file_writer.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <fmt/format.h>

#include "platform/file_times.hpp"
#include "utils/log_format.hpp"

namespace kelvaran {
namespace {

std::chrono::system_clock::time_point start_of_next_day(std::chrono::system_clock::time_point at) {
    // system_clock counts from the Unix epoch in UTC, so flooring to days gives UTC midnight:
    // 14:30 on the 14th yields the midnight that starts the 15th.
    return std::chrono::floor<std::chrono::days>(at) + std::chrono::days(1);
}

}  // namespace

void report_to_stderr(std::string_view text) {
    // Building one string sends the text and its line break to stderr in a single fwrite.
    std::string line(text);
    line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

std::string daily_log_file_name(std::chrono::system_clock::time_point at,
                                const DailyLogOptions& options) {
    // The date is split from the day floor and zero-padded, so 2026-12-14 with the default options
    // gives "launcher.2026-12-14.log".
    const std::chrono::year_month_day date{std::chrono::floor<std::chrono::days>(at)};
    return fmt::format("{}.{:04}-{:02}-{:02}.{}", options.prefix, static_cast<int>(date.year()),
                       static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                       options.suffix);
}

void prune_log_files(const std::filesystem::path& dir, const DailyLogOptions& options,
                     const LogErrorReport& report) {
    struct Candidate {
        std::filesystem::path path;
        std::chrono::system_clock::time_point created;
    };
    std::vector<Candidate> candidates;
    std::error_code error;
    std::filesystem::directory_iterator entries(dir, error);
    if (error) {
        report("Error reading the log directory/files: " + error.message());
        return;
    }
    // Advancing with an error code instead of ++ turns a failed directory read into a report
    // rather than an exception.
    for (const auto end = std::filesystem::directory_iterator(); entries != end;
         entries.increment(error)) {
        if (error) {
            report("Error reading the log directory/files: " + error.message());
            return;
        }
        std::error_code type_error;
        // An entry whose type cannot be read is skipped. Symlinks are skipped too, even when they
        // point at a regular file.
        if (!entries->is_regular_file(type_error) || entries->is_symlink(type_error)) {
            continue;
        }
        const std::string name = entries->path().filename().string();
        if (!is_valid_utf8(name) || !name.starts_with(options.prefix) ||
            !name.ends_with(options.suffix)) {
            continue;
        }
        // A file that vanished or cannot be examined is left out of the count.
        if (auto created = platform::file_creation_time(entries->path())) {
            candidates.push_back({entries->path(), *created});
        }
    }
    if (error) {
        report("Error reading the log directory/files: " + error.message());
        return;
    }
    // A max_files of zero disables pruning. With the default of 7 and only 6 matching files,
    // nothing is removed.
    if (options.max_files == 0 || candidates.size() < options.max_files) {
        return;
    }
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        // Equal creation times are ordered by path, so the files chosen for removal do not depend
        // on directory order.
        return a.created != b.created ? a.created < b.created : a.path < b.path;
    });
    // This leaves max_files - 1 files, so the day's file about to be opened makes max_files. With
    // 7 allowed and 9 found, excess is 9 - 6 = 3, the three oldest. The size is at least max_files
    // here, so the subtraction cannot wrap.
    const std::size_t excess = candidates.size() - (options.max_files - 1);
    for (std::size_t i = 0; i < excess; ++i) {
        std::error_code remove_error;
        // A false return without an error code means the file was already gone, which is not
        // reported.
        if (!std::filesystem::remove(candidates[i].path, remove_error) && remove_error) {
            report("Failed to remove old log file " + candidates[i].path.string() + ": " +
                   remove_error.message());
        }
    }
}

DailyFileWriter::DailyFileWriter(std::filesystem::path dir, platform::Clock& clock,
                                 DailyLogOptions options, LogErrorReport report)
    : dir_(std::move(dir)),
      clock_(clock),
      options_(std::move(options)),
      report_(std::move(report)) {}

Result<std::unique_ptr<DailyFileWriter>> DailyFileWriter::open(std::filesystem::path dir,
                                                               platform::Clock& clock,
                                                               DailyLogOptions options,
                                                               LogErrorReport report) {
    std::unique_ptr<DailyFileWriter> writer(
        new DailyFileWriter(std::move(dir), clock, std::move(options), std::move(report)));
    const auto now = clock.now();
    prune_log_files(writer->dir_, writer->options_, writer->report_);
    if (auto opened = writer->open_day(now); !opened) {
        return fail(opened.error());
    }
    return writer;
}

DailyFileWriter::~DailyFileWriter() {
    if (file_ != nullptr) {
        std::fclose(file_);
    }
}

Status DailyFileWriter::open_day(std::chrono::system_clock::time_point now) {
    const auto path = dir_ / daily_log_file_name(now, options_);
    // Append mode creates the file when it is absent and puts every write at the end, even after
    // another process has appended.
    std::FILE* file = std::fopen(path.c_str(), "ab");
    if (file == nullptr) {
        return fail(path.string() + ": " + std::strerror(errno));
    }
    // Unbuffered: each batch of whole lines reaches the file in one append, so two launchers
    // appending to the same day's file never split each other's lines.
    std::setvbuf(file, nullptr, _IONBF, 0);
    // The old file is closed only after the new one opened, so a failed switch leaves file_ still
    // usable.
    if (file_ != nullptr) {
        std::fclose(file_);
    }
    file_ = file;
    current_path_ = path;
    next_day_ = start_of_next_day(now);
    write_failing_ = false;
    return {};
}

void DailyFileWriter::write_lines(std::string_view lines) {
    const auto now = clock_.now();
    if (now >= next_day_) {
        prune_log_files(dir_, options_, report_);
        if (auto opened = open_day(now); !opened) {
            report_("Couldn't create writer for logs: " + opened.error());
            // Keep writing to the previous file; try again at the next day change.
            next_day_ = start_of_next_day(now);
        }
    }
    if (std::fwrite(lines.data(), 1, lines.size(), file_) != lines.size()) {
        // errno is saved before clearerr and the report callback can change it.
        const int code = errno;
        // Clearing the stream's error flag lets the next write try again.
        std::clearerr(file_);
        if (!write_failing_) {
            report_("Couldn't write to the log file " + current_path_.string() + ": " +
                    std::strerror(code));
        }
        write_failing_ = true;
    } else {
        write_failing_ = false;
    }
}

}  // namespace kelvaran
