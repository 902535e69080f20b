/*
 * Checks how the log filter is built from the filter variable and the perf switch, how
 * LogFilter::parse reports a bad directive, how perf_enabled_from reads its variable, and that the
 * logging facade stays silent before any pipeline exists. The parameterised suite feeds each
 * FilterCase through log_filter_from, then asks the resulting filter, probe by probe, whether a
 * level and target pass. That way one case pins a whole behaviour, such as the fallback default,
 * prefix matching or case-insensitivity.
 */
#include "utils/log_filter.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "perf/perf.hpp"
#include "utils/log.hpp"

namespace kelvaran {
namespace {

// One probe: a level and a target, and whether the filter built for the case must let it through.
struct Line {
    LogLevel level;
    const char* target;
    bool passes;
};

// A named scenario; perf asks log_filter_from to add its perf directive on top of whatever the
// variable gives.
struct FilterCase {
    const char* name;
    std::optional<std::string> variable;  // the filter variable, nullopt when unset
    bool perf;
    std::vector<Line> lines;
};

// Makes gtest print the case name instead of the struct's raw bytes when a case fails.
void PrintTo(const FilterCase& c, std::ostream* os) {
    *os << c.name;
}

class StartupFilter : public ::testing::TestWithParam<FilterCase> {};

TEST_P(StartupFilter, LetsThroughExactlyTheExpectedLines) {
    const auto& c = GetParam();
    // nullopt becomes a null pointer, so the unset case and the empty-string case reach
    // log_filter_from differently and both get checked.
    const auto filter = log_filter_from(c.variable ? c.variable->c_str() : nullptr, c.perf);
    for (const auto& line : c.lines) {
        // The streamed level and target show which probe failed, since one case holds several.
        EXPECT_EQ(filter.enabled(line.level, line.target), line.passes)
            << "level " << static_cast<int>(line.level) << " target " << line.target;
    }
}

constexpr const char* kAuth = "kelvaran_launcher::auth";
constexpr const char* kCommands = "kelvaran_launcher::commands";

// The lambda names each test after its name field, so names must stay unique and usable as test
// names. Unset, empty or only-comma variables all give the info default, and one invalid directive
// voids the whole variable back to that default. Among target directives the longest matching
// prefix decides: kAuth plus "::totp" uses auth=trace, not the shorter warn one. Targets matched
// by no directive fall to the bare level, and without one nothing passes. Matching is a plain
// string prefix, so "performance" falls under perf. The perf switch sets perf to info, overriding
// any perf directive from the variable.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartupFilter,
    ::testing::Values(
        FilterCase{"unset_is_info",
                   std::nullopt,
                   false,
                   {{LogLevel::info, kAuth, true},
                    {LogLevel::error, kAuth, true},
                    {LogLevel::debug, kAuth, false},
                    {LogLevel::debug, "perf", false}}},
        FilterCase{"empty_is_info",
                   "",
                   false,
                   {{LogLevel::info, kAuth, true}, {LogLevel::debug, kAuth, false}}},
        FilterCase{"perf_with_warn_lets_only_perf_info_through",
                   "warn",
                   true,
                   {{LogLevel::info, "perf", true},
                    {LogLevel::debug, "perf", false},
                    {LogLevel::info, kAuth, false},
                    {LogLevel::info, "performance", true},  // a target prefix, as written
                    {LogLevel::warn, kAuth, true}}},
        FilterCase{"perf_added_to_the_default",
                   std::nullopt,
                   true,
                   {{LogLevel::info, "perf", true}, {LogLevel::debug, kAuth, false}}},
        FilterCase{"one_invalid_directive_voids_the_variable",
                   "trace,kelvaran_launcher::auth=loud",
                   false,
                   {{LogLevel::info, kAuth, true}, {LogLevel::debug, kCommands, false}}},
        FilterCase{"bare_word_that_is_no_level_is_invalid",
                   "debug,kelvaran_launcher",
                   false,
                   {{LogLevel::debug, kAuth, false}, {LogLevel::info, kAuth, true}}},
        FilterCase{"target_without_a_level_is_invalid",
                   "debug,kelvaran_launcher=",
                   false,
                   {{LogLevel::debug, kAuth, false}}},
        FilterCase{"only_commas_is_absent",
                   ",,",
                   false,
                   {{LogLevel::info, kAuth, true}, {LogLevel::debug, kAuth, false}}},
        FilterCase{"longest_target_prefix_wins",
                   "debug,kelvaran_launcher=warn,kelvaran_launcher::auth=trace",
                   false,
                   {{LogLevel::trace, "kelvaran_launcher::auth::totp", true},
                    {LogLevel::info, kCommands, false},
                    {LogLevel::warn, kCommands, true},
                    {LogLevel::debug, "reqwest", true},
                    {LogLevel::trace, "reqwest", false}}},
        FilterCase{"order_of_directives_does_not_matter",
                   "kelvaran_launcher::auth=trace,kelvaran_launcher=warn",
                   false,
                   {{LogLevel::trace, kAuth, true},
                    {LogLevel::info, kCommands, false},
                    {LogLevel::error, "other", false}}},  // no bare level: nothing else
        FilterCase{"levels_in_any_case_and_spaces_around_directives",
                   " WARN , kelvaran_launcher::auth = Debug ",
                   false,
                   {{LogLevel::debug, kAuth, true}, {LogLevel::info, kCommands, false}}},
        FilterCase{"perf_directive_replaces_a_perf_directive_of_the_variable",
                   "error,perf=trace",
                   true,
                   {{LogLevel::info, "perf", true}, {LogLevel::debug, "perf", false}}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// The error text must contain the offending directive, here one whose target holds a space, so the
// user can find it in the variable.
TEST(LogFilterParse, NamesTheInvalidDirective) {
    const auto parsed = LogFilter::parse("info,a b=debug");
    ASSERT_FALSE(parsed.ok());
    EXPECT_NE(parsed.error().find("a b=debug"), std::string::npos);
}

// Only the exact string "1" turns perf on; null, empty, other words, padded or zero-prefixed forms
// and a non-text byte all leave it off.
TEST(PerfEnabled, OnlyExactlyOne) {
    struct Case {
        const char* value;
        bool enabled;
    };
    for (const auto& c : std::vector<Case>{{"1", true},
                                           {nullptr, false},
                                           {"", false},
                                           {"true", false},
                                           {"01", false},
                                           {"1 ", false},
                                           {" 1", false},
                                           {"\xff", false}}) {
        EXPECT_EQ(perf_enabled_from(c.value), c.enabled) << (c.value ? c.value : "(unset)");
    }
}

// No pipeline is installed in this process, because init_logging runs only in forked children. So
// the facade reports every level disabled, discards the calls, and a flush with nothing pending
// returns true even within 1 ms.
TEST(LogFacade, IsSilentBeforeThePipelineIsInstalled) {
    EXPECT_FALSE(log_enabled(LogLevel::error, kAuth));
    log_error(kAuth, "nothing is installed");
    log_info(kAuth, "value {}", 42);
    EXPECT_TRUE(flush_logs(std::chrono::milliseconds(1)));
}

}  // namespace
}  // namespace kelvaran
