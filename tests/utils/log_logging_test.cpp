// Start-up of the logging pipeline: build_logging on its own, and init_logging in a child
// process (the pipeline can be installed only once per process).
#include "main/logging.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/known_folders.hpp"
#include "support/manual_clock.hpp"
#include "support/test_dirs.hpp"
#include "utils/log.hpp"

namespace kelvaran {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;

// Console sink that appends everything the pipeline writes into a string the test owns, so
// coloured output can be inspected without a terminal.
class RecordingSink final : public LogLineSink {
  public:
    explicit RecordingSink(std::string& out) : out_(out) {}
    void write_lines(std::string_view lines) override { out_.append(lines); }

  private:
    // Held by reference, so the string must outlive the sink; each test keeps it on its stack
    // alongside the build_logging result.
    std::string& out_;
};

// A fixed instant with whole microseconds, so the timestamp in the file line is exact.
system_clock::time_point kNoon =
    sys_days{year{2026} / 12 / 14} + hours(15) + minutes(24) + seconds(11) + microseconds(123456);

// Forces colour on and injects the manual clock, so the day's file name and timestamps come from
// the test. Filter and perf go through log_filter_from as at start-up. The clock is passed by
// pointer and must outlive the pipeline.
LoggingOptions options_for(const fs::path& logs, std::string& console, testing::ManualClock& clock,
                           const char* filter = nullptr, bool perf = false) {
    LoggingOptions options;
    options.filter = log_filter_from(filter, perf);
    options.console_colour = true;
    options.logs_dir = logs;
    options.console = std::make_unique<RecordingSink>(console);
    options.clock = &clock;
    return options;
}

TEST(BuildLogging, WritesColouredConsoleLinesAndPlainFileLines) {
    testing::TempDir home;
    testing::ManualClock clock(kNoon);
    std::string console;
    const auto logs = home / ".Kelvaran" / "logs";  // missing parents are created
    // "warn" plus perf is what lets the perf info line below through.
    auto setup = build_logging(options_for(logs, console, clock, "warn", true));
    ASSERT_TRUE(setup.ok()) << setup.error();
    ASSERT_TRUE(setup->guard.has_value());

    setup->pipeline->emit(LogLevel::info, "perf", "mark=process.start");
    // Flushes before reading, since lines reach the file on a background writer.
    ASSERT_TRUE(setup->guard->flush());
    // The file is named after the clock's day and gets the plain line, while the console copy
    // carries escape codes.
    EXPECT_EQ(testing::read_file(logs / "launcher.2026-12-14.log"),
              "2026-12-14T15:24:11.123456Z  INFO perf: mark=process.start\n");
    EXPECT_THAT(console, HasSubstr("\x1b["));
    EXPECT_THAT(console, HasSubstr("mark=process.start\n"));
}

TEST(BuildLogging, DroppingTheGuardWritesTheLastLines) {
    testing::TempDir logs;
    testing::ManualClock clock(kNoon);
    std::string console;
    auto setup = build_logging(options_for(logs.path(), console, clock));
    ASSERT_TRUE(setup.ok()) << setup.error();
    for (int i = 0; i < 100; ++i) {
        setup->pipeline->emit(LogLevel::info, "kelvaran_launcher::tray", "[SHUTDOWN] bye");
    }
    // Resetting the guard must drain the queue: all 100 lines reach the file without an explicit
    // flush.
    setup->guard.reset();
    const auto text = testing::read_file(logs / "launcher.2026-12-14.log");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 100);
}

TEST(BuildLogging, LogFolderTakenByAFileMeansConsoleOnlyAndNoGuard) {
    testing::TempDir home;
    testing::write_file(home / "logs", "not a folder");
    // Both the path that is a file and a path beneath that file cannot become folders.
    for (const auto& logs : {home / "logs", home / "logs" / "deeper"}) {
        testing::ManualClock clock(kNoon);
        std::string console;
        auto setup = build_logging(options_for(logs, console, clock));
        ASSERT_TRUE(setup.ok()) << setup.error();
        // Without a guard there is no file output, yet build_logging still succeeds and the
        // console keeps working.
        EXPECT_FALSE(setup->guard.has_value());
        setup->pipeline->emit(LogLevel::warn, "kelvaran_launcher::config", "still shown");
        EXPECT_THAT(console, HasSubstr("still shown"));
    }
    // The file blocking the folder must be left as it was.
    EXPECT_EQ(testing::read_file(home / "logs"), "not a folder");
}

// init_logging in a forked child: it installs the pipeline for good, which this test process
// must not do. The child sees the environment set up here.
void run_in_child(const std::function<int()>& body) {
    // std::_Exit ends the child with the body's code, running no destructors or atexit handlers.
    // Only 0 passes, and the other codes show which check failed.
    EXPECT_EXIT(std::_Exit(body()), ::testing::ExitedWithCode(0), "");
}

TEST(InitLogging, InstallsOnceAndWritesTheDaysFile) {
    testing::TempDir home;
    // The logs folder is expected under the data home; NO_COLOR and the cleared variables give an
    // uncoloured, default info filter.
    testing::ScopedEnv data_home("XDG_DATA_HOME", home.path().string());
    testing::ScopedEnv no_color("NO_COLOR", "1");
    testing::ScopedEnv filter("KELVARAN_LOG", std::nullopt);
    testing::ScopedEnv perf("KELVARAN_PERF", std::nullopt);
    run_in_child([&] {
        auto guard = init_logging();
        // A guard is expected here because the folder can be created.
        if (!guard.ok() || !guard->has_value()) {
            return 1;
        }
        log_info("kelvaran_launcher::auth", "signed in as {}", "player");
        log_debug("kelvaran_launcher::auth", "hidden at info");
        if (!flush_logs(5s)) {
            return 2;
        }
        auto again = init_logging();
        // A second install in the same process must fail with exactly this message.
        if (again.ok() || again.error() != "failed to set global default subscriber") {
            return 3;
        }
        return 0;
    });
    const auto logs = home / ".Kelvaran" / "logs";
    ASSERT_TRUE(fs::is_directory(logs));
    std::string text;
    // Reads every file in the folder rather than predicting its name, since the child used the
    // real clock.
    for (const auto& entry : fs::directory_iterator(logs)) {
        text += testing::read_file(entry.path());
    }
    EXPECT_THAT(text, HasSubstr("  INFO kelvaran_launcher::auth: signed in as player\n"));
    EXPECT_THAT(text, Not(HasSubstr("hidden at info")));
}

// A file where the logs folder belongs still lets init_logging succeed, only without a guard.
TEST(InitLogging, LogFolderTakenByAFileGivesNoGuard) {
    testing::TempDir home;
    fs::create_directories(home / ".Kelvaran");
    testing::write_file(home / ".Kelvaran" / "logs", "");
    testing::ScopedEnv data_home("XDG_DATA_HOME", home.path().string());
    run_in_child([&] {
        auto guard = init_logging();
        return guard.ok() && !guard->has_value() ? 0 : 1;
    });
}

// With neither data home nor HOME set, logs go under a per-user folder inside TMPDIR, and only its
// owner may use that folder.
TEST(InitLogging, WithoutARoamingFolderLogsIntoThisUsersOwnTemporaryFolder) {
    testing::TempDir tmp;
    testing::ScopedEnv data_home("XDG_DATA_HOME", std::nullopt);
    testing::ScopedEnv home("HOME", std::nullopt);
    testing::ScopedEnv tmpdir("TMPDIR", tmp.path().string());
    run_in_child([&] {
        auto guard = init_logging();
        return guard.ok() && guard->has_value() ? 0 : 1;
    });
    const auto own = platform::user_temp_dir();
    ASSERT_EQ(own.parent_path(), tmp.path());
    EXPECT_TRUE(fs::is_directory(own / ".Kelvaran" / "logs"));
    // Masking with perms::all drops special bits such as sticky or setuid before comparing with
    // owner_all.
    EXPECT_EQ(fs::status(own).permissions() & fs::perms::all, fs::perms::owner_all);
}

}  // namespace
}  // namespace kelvaran
