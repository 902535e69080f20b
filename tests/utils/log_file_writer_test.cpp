/*
 * Tests the daily log writer and log pruning using a manual clock and a temporary folder.
 * DailyFileWriter::open appends to the current UTC day's file and reports problems through a
 * callback. Each write checks the clock, moves to the next day's file once the date changes and
 * prunes old files at that change. Pruning counts regular files whose names begin with "launcher"
 * and end with "log". When there are eight, the oldest by creation is deleted.
 */
#include "utils/log_file_writer.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/manual_clock.hpp"
#include "support/test_dirs.hpp"

namespace kelvaran {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using ::testing::HasSubstr;
using testing::ManualClock;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Builds a UTC time point from a civil date, for example utc(2027, 1, 5) is midnight at the start
// of that day.
system_clock::time_point utc(int y, unsigned mo, unsigned d, int h = 0, int mi = 0, int s = 0) {
    return sys_days{year{y} / month{mo} / day{d}} + hours{h} + minutes{mi} + seconds{s};
}

// Collects the bare file names in dir; the set makes comparisons ignore listing order.
std::set<std::string> names_in(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// Creates the files in this order, each visibly newer (birth time and modification time) than
// the one before, so that creation order and name order differ.
void create_in_order(const fs::path& dir, const std::vector<std::string>& names) {
    // Stamps start a day back and rise by one minute each, so modification times are also in
    // creation order.
    auto stamp = fs::file_time_type::clock::now() - hours(24);
    for (const auto& name : names) {
        write_file(dir / name, "old\n");
        fs::last_write_time(dir / name, stamp);
        stamp += minutes(1);
        // File-system time stamps are coarse: make each birth time distinct.
        std::this_thread::sleep_for(milliseconds(12));
    }
}

// Collects each reported error text, so tests can count reports and check their wording.
struct Reports {
    std::vector<std::string> texts;
    LogErrorReport sink() {
        return [this](std::string_view text) { texts.emplace_back(text); };
    }
};

TEST(DailyLogFileName, UtcDateWithPrefixAndSuffix) {
    // One second before midnight is still the 14th, and month and day are zero-padded to two
    // digits.
    EXPECT_EQ(daily_log_file_name(utc(2026, 12, 14, 23, 59, 59)), "launcher.2026-12-14.log");
    EXPECT_EQ(daily_log_file_name(utc(2027, 1, 5)), "launcher.2027-01-05.log");
}

TEST(DailyFileWriter, AppendsToTheDaysExistingFile) {
    TempDir dir;
    ManualClock clock(utc(2026, 12, 14, 10));
    write_file(dir / "launcher.2026-12-14.log", "earlier run\n");
    Reports reports;
    // Default options are passed; the 14th's file already exists, so the writer must append rather
    // than truncate.
    auto writer = DailyFileWriter::open(dir.path(), clock, {}, reports.sink());
    ASSERT_TRUE(writer.ok()) << writer.error();
    (*writer)->write_lines("this run\n");
    EXPECT_EQ(read_file(dir / "launcher.2026-12-14.log"), "earlier run\nthis run\n");
    EXPECT_TRUE(reports.texts.empty());
}

TEST(DailyFileWriter, RunSpanningMidnightMovesToTheNextDaysFileAndPrunes) {
    TempDir dir;
    // Six older files plus the day's file that open creates make seven, so nothing is pruned at
    // opening.
    create_in_order(dir.path(), {"launcher.2026-12-08.log", "launcher.2026-12-09.log",
                                 "launcher.2026-12-10.log", "launcher.2026-12-11.log",
                                 "launcher.2026-12-12.log", "launcher.2026-12-13.log"});
    ManualClock clock(utc(2026, 12, 14, 23, 59, 59));
    Reports reports;
    auto writer = DailyFileWriter::open(dir.path(), clock, {}, reports.sink());
    ASSERT_TRUE(writer.ok()) << writer.error();
    (*writer)->write_lines("before midnight\n");
    // At 23:59:59.999 the date is still the 14th.
    clock.advance(milliseconds(999));
    (*writer)->write_lines("still the 14th\n");
    // This millisecond reaches midnight, so the next write goes to the 15th's file.
    clock.advance(milliseconds(1));
    (*writer)->write_lines("after midnight\n");
    (*writer)->write_lines("later\n");

    EXPECT_EQ(read_file(dir / "launcher.2026-12-14.log"), "before midnight\nstill the 14th\n");
    EXPECT_EQ(read_file(dir / "launcher.2026-12-15.log"), "after midnight\nlater\n");
    const auto names = names_in(dir.path());
    // The 15th's file makes eight counted files, pruning removes the oldest, and seven remain.
    EXPECT_EQ(names.size(), 7u);
    EXPECT_FALSE(names.contains("launcher.2026-12-08.log"));  // the oldest went at the day change
    EXPECT_TRUE(reports.texts.empty());
}

TEST(DailyFileWriter, KeepsThePreviousFileWhenTheNewDaysFileCannotBeOpened) {
    TempDir dir;
    ManualClock clock(utc(2026, 12, 14, 23, 59, 59));
    // A folder with the next day's file name makes opening that file fail.
    fs::create_directory(dir / "launcher.2026-12-15.log");  // takes the next day's name
    Reports reports;
    auto writer = DailyFileWriter::open(dir.path(), clock, {}, reports.sink());
    ASSERT_TRUE(writer.ok()) << writer.error();
    // Two seconds moves the clock into the 15th, so the next write tries to change files.
    clock.advance(seconds(2));
    (*writer)->write_lines("a\n");
    (*writer)->write_lines("b\n");
    EXPECT_EQ(read_file(dir / "launcher.2026-12-14.log"), "a\nb\n");
    // Writes stay in the 14th's file, and the failure is reported only once for both writes.
    ASSERT_EQ(reports.texts.size(), 1u);  // once per day change, not once per line
    EXPECT_THAT(reports.texts[0], ::testing::StartsWith("Couldn't create writer for logs: "));
}

TEST(DailyFileWriter, OpeningFailsWhenTheDaysFileCannotBeCreated) {
    TempDir dir;
    ManualClock clock(utc(2026, 12, 14, 12));
    // A folder with today's file name makes opening fail outright, because no earlier file exists
    // to fall back on.
    fs::create_directory(dir / "launcher.2026-12-14.log");
    EXPECT_FALSE(DailyFileWriter::open(dir.path(), clock, {}, Reports{}.sink()).ok());
}

TEST(PruneLogFiles, SevenOlderFilesLoseTheOldestByCreationTime) {
    TempDir dir;
    // launcher-notes.log begins with "launcher" and ends with "log": it counts. The oldest by
    // creation is the file whose name sorts last.
    create_in_order(dir.path(),
                    {"launcher.2026-12-13.log", "launcher-notes.log", "launcher.2026-12-08.log",
                     "launcher.2026-12-09.log", "launcher.2026-12-10.log",
                     "launcher.2026-12-11.log", "launcher.2026-12-12.log"});
    // Not counted: other names, and what is not a regular file.
    write_file(dir / "other.log", "x");
    write_file(dir / "launcher.txt", "x");
    fs::create_directory(dir / "launcher.dir.log");
    fs::create_symlink(dir / "other.log", dir / "launcher.link.log");

    // Opening creates the 14th's file, making eight counted files, so the oldest by creation, the
    // 13th's file, is deleted.
    ManualClock clock(utc(2026, 12, 14, 12));
    Reports reports;
    auto writer = DailyFileWriter::open(dir.path(), clock, {}, reports.sink());
    ASSERT_TRUE(writer.ok()) << writer.error();

    const std::set<std::string> expected = {"launcher-notes.log",
                                            "launcher.2026-12-08.log",
                                            "launcher.2026-12-09.log",
                                            "launcher.2026-12-10.log",
                                            "launcher.2026-12-11.log",
                                            "launcher.2026-12-12.log",
                                            "launcher.2026-12-14.log",
                                            "other.log",
                                            "launcher.txt",
                                            "launcher.dir.log",
                                            "launcher.link.log"};
    EXPECT_EQ(names_in(dir.path()), expected);
    EXPECT_TRUE(reports.texts.empty());
}

TEST(PruneLogFiles, FewerThanSevenAreAllKept) {
    TempDir dir;
    create_in_order(dir.path(), {"launcher.2026-12-10.log", "launcher.2026-12-11.log",
                                 "launcher.2026-12-12.log", "launcher.2026-12-13.log",
                                 "launcher.2026-12-09.log", "launcher.2026-12-08.log"});
    // Six counted files, below seven, so pruning deletes none regardless of their order.
    prune_log_files(dir.path(), {}, Reports{}.sink());
    EXPECT_EQ(names_in(dir.path()).size(), 6u);
}

TEST(PruneLogFiles, UnreadableFolderIsReportedAndNothingIsDeleted) {
    TempDir dir;
    Reports reports;
    // A missing folder produces one report with this prefix, and nothing can be deleted.
    prune_log_files(dir / "missing", {}, reports.sink());
    ASSERT_EQ(reports.texts.size(), 1u);
    EXPECT_THAT(reports.texts[0], ::testing::StartsWith("Error reading the log directory/files: "));
}

}  // namespace
}  // namespace kelvaran
