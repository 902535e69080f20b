/*
 * Tests the perf mark line: the text format_perf_mark builds from a name, times, an item count and
 * a resident size, the single process start time, and how the perf and log filter variables decide
 * whether a recorded mark reaches the console and at what level. perf_enabled is fixed once per
 * process, so each level case runs in a forked child. The child installs a log pipeline that
 * appends into a string, records one mark and one info line, and writes the captured console to a
 * file that the parent then checks.
 */
#include "perf/perf.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "support/test_dirs.hpp"
#include "utils/log_filter.hpp"
#include "utils/log_pipeline.hpp"

namespace kelvaran {
namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;

struct MarkCase {
    const char* name;
    double since_start_ms;
    std::optional<double> phase_ms;
    std::optional<std::uint64_t> items;
    std::optional<std::uint64_t> rss_bytes;
    const char* expected;
};

// Times get one decimal (12.34 gives 12.3, 37.26 gives 37.3); phase_ms and items appear only when
// given, and items prints the full 64-bit maximum; rss is in whole kilobytes rounded down
// (1024*1024+1023 bytes gives 1024, 4096 gives 4) or reads "unavailable" when absent.
TEST(PerfMarkFormat, PiecesInOrder) {
    for (const auto& c : std::vector<MarkCase>{
             {"process.start",
              12.34,
              {},
              {},
              1024 * 1024 + 1023,
              "mark=process.start since_start_ms=12.3 rss_kb=1024"},
             {"launch.download_batch", 1500.0, 0.0, 0, 4096,
              "mark=launch.download_batch since_start_ms=1500.0 phase_ms=0.0 items=0 rss_kb=4"},
             {"manifest.loaded_cached",
              0.0,
              37.26,
              18446744073709551615ull,
              {},
              "mark=manifest.loaded_cached since_start_ms=0.0 phase_ms=37.3 "
              "items=18446744073709551615 rss_kb=unavailable"},
             {"launch.java_probe_done",
              2.0,
              812.0,
              {},
              0,
              "mark=launch.java_probe_done since_start_ms=2.0 phase_ms=812.0 rss_kb=0"},
         }) {
        EXPECT_EQ(format_perf_mark(c.name, c.since_start_ms, c.phase_ms, c.items, c.rss_bytes),
                  c.expected);
    }
}

TEST(ProcessStart, IsSetOnceByTheFirstReader) {
    // Two reads return the same instant, and that instant is not in the future.
    const auto first = process_start();
    EXPECT_EQ(process_start(), first);
    EXPECT_LE(first, std::chrono::steady_clock::now());
}

// Appends every batch of lines to the caller's string, which must outlive the sink.
class RecordingSink final : public LogLineSink {
  public:
    explicit RecordingSink(std::string& out) : out_(out) {}
    void write_lines(std::string_view lines) override { out_.append(lines); }

  private:
    std::string& out_;
};

struct EnvCase {
    const char* name;
    std::optional<std::string> perf;
    std::optional<std::string> filter;
    const char* perf_level;  // nullptr: no perf line
    // Whether the ordinary info line must appear under this filter.
    bool other_info_visible;
};

// Names each case in test output by its name alone.
void PrintTo(const EnvCase& c, std::ostream* os) {
    *os << c.name;
}

class PerfMarksInAProcess : public ::testing::TestWithParam<EnvCase> {};

// perf_enabled is worked out once per process: each case runs in a forked child that has not
// asked for it yet.
TEST_P(PerfMarksInAProcess, LevelFollowsTheVariable) {
    const auto& c = GetParam();
    // Set, or left unset for nullopt, before the fork, so the child process sees them.
    testing::ScopedEnv perf(kPerfVariable, c.perf);
    testing::ScopedEnv filter(kLogFilterVariable, c.filter);
    testing::TempDir dir;
    const auto out_path = dir / "console";
    // The child ends with _Exit, so no test teardown or static destructors run in it; a failed
    // install exits with 1, which fails the ExitedWithCode(0) check.
    EXPECT_EXIT(
        {
            std::string console;
            auto pipeline = std::make_unique<LogPipeline>(
                log_filter_from(std::getenv(kLogFilterVariable), perf_enabled()),
                std::make_unique<RecordingSink>(console), false, nullptr);
            if (!install_log_pipeline(std::move(pipeline)).ok()) {
                std::_Exit(1);
            }
            record_perf_mark("launch.download_batch", 0.0, 0);
            log_info("kelvaran_launcher::commands", "an ordinary info line");
            testing::write_file(out_path, console);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    // The parent reads what the child captured; the regex expects a timestamp, the level, then the
    // mark with its fixed phase and items.
    const auto console = testing::read_file(out_path);
    if (c.perf_level != nullptr) {
        EXPECT_THAT(console, MatchesRegex(std::string("[0-9T:.Z-]+ ") + c.perf_level +
                                          " perf: mark=launch.download_batch "
                                          "since_start_ms=[0-9]+\\.[0-9] phase_ms=0\\.0 items=0 "
                                          "rss_kb=[0-9]+\n(.|\n)*"));
    } else {
        EXPECT_THAT(console, ::testing::Not(HasSubstr("perf:")));
    }
    EXPECT_EQ(console.find("an ordinary info line") != std::string::npos, c.other_info_visible);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PerfMarksInAProcess,
    ::testing::Values(EnvCase{"perf_on_with_warn", "1", "warn", " INFO", false},
                      EnvCase{"perf_unset", std::nullopt, std::nullopt, nullptr, true},
                      EnvCase{"perf_true", "true", std::nullopt, nullptr, true},
                      EnvCase{"perf_one_and_a_space", "1 ", std::nullopt, nullptr, true},
                      EnvCase{"debug_filter_shows_the_quiet_mark", std::nullopt, "debug", "DEBUG",
                              true}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace kelvaran
