/*
 * Pins the exact text of log lines: the timestamp format, the layout for each level, colour as
 * escape codes layered over the plain line, the NO_COLOR rule and the UTF-8 check. at() builds a
 * UTC time from calendar parts and tp() narrows it to system_clock's precision, so formatted
 * output can be compared with literal strings.
 */
#include "utils/log_format.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace kelvaran {
namespace {

using namespace std::chrono;

// The sub-second part is given in nanoseconds, while the formatter shows only microseconds.
sys_time<nanoseconds> at(int y, unsigned mo, unsigned d, int h, int mi, int s, long ns) {
    return sys_days{year{y} / month{mo} / day{d}} + hours{h} + minutes{mi} + seconds{s} +
           nanoseconds{ns};
}

system_clock::time_point tp(sys_time<nanoseconds> t) {
    // time_point_cast truncates to system_clock's own tick, which may be coarser than nanoseconds.
    return time_point_cast<system_clock::duration>(t);
}

// Fractions are truncated to six digits, not rounded. So 123'456'789 ns shows as .123456,
// 999'999'999 as .999999 with no roll-over into the next second, and 7'000 ns pads to .000007.
TEST(LogTime, UtcWithSixDigitsOfMicroseconds) {
    EXPECT_EQ(format_log_time(tp(at(2026, 12, 14, 15, 24, 11, 123'456'789))),
              "2026-12-14T15:24:11.123456Z");
    EXPECT_EQ(format_log_time(tp(at(2026, 1, 2, 3, 4, 5, 7'000))), "2026-01-02T03:04:05.000007Z");
    EXPECT_EQ(format_log_time(tp(at(2026, 12, 31, 23, 59, 59, 999'999'999))),
              "2026-12-31T23:59:59.999999Z");
}

// Level names are right-aligned to five characters, so WARN and INFO get an extra leading space
// and the targets line up; each line ends with exactly one newline.
TEST(LogLine, LayoutForEveryLevel) {
    const auto when = tp(at(2026, 12, 14, 15, 24, 11, 123'456'000));
    struct Case {
        LogLevel level;
        const char* expected;
    };
    for (const auto& c : std::vector<Case>{
             {LogLevel::error, "2026-12-14T15:24:11.123456Z ERROR kelvaran_launcher::auth: m\n"},
             {LogLevel::warn, "2026-12-14T15:24:11.123456Z  WARN kelvaran_launcher::auth: m\n"},
             {LogLevel::info, "2026-12-14T15:24:11.123456Z  INFO kelvaran_launcher::auth: m\n"},
             {LogLevel::debug, "2026-12-14T15:24:11.123456Z DEBUG kelvaran_launcher::auth: m\n"},
             {LogLevel::trace, "2026-12-14T15:24:11.123456Z TRACE kelvaran_launcher::auth: m\n"}}) {
        EXPECT_EQ(format_log_line(when, c.level, "kelvaran_launcher::auth", "m", false),
                  c.expected);
    }
}

TEST(LogLine, ColouredLineIsThePlainLineWithEscapeCodes) {
    const auto when = tp(at(2026, 12, 14, 15, 24, 11, 0));
    const auto plain = format_log_line(when, LogLevel::warn, "perf", "mark=x", false);
    auto coloured = format_log_line(when, LogLevel::warn, "perf", "mark=x", true);
    // Guards against the stripping loop below passing trivially on a line that was never coloured.
    ASSERT_NE(coloured.find('\x1b'), std::string::npos);
    // Strip every CSI sequence "ESC [ ... m".
    std::string stripped;
    for (std::size_t i = 0; i < coloured.size(); ++i) {
        if (coloured[i] == '\x1b') {
            // Jumps to the 'm' that ends the sequence; the loop's ++i then steps past it.
            i = coloured.find('m', i);
            continue;
        }
        stripped.push_back(coloured[i]);
    }
    EXPECT_EQ(stripped, plain);
    EXPECT_EQ(plain.find('\x1b'), std::string::npos);
}

// Colour stays on when NO_COLOR is unset, empty or not valid UTF-8; any other value, whatever its
// meaning, turns it off.
TEST(ConsoleColour, OffOnlyForANonEmptyValidNoColor) {
    EXPECT_TRUE(console_colour_from(nullptr));
    EXPECT_TRUE(console_colour_from(""));
    EXPECT_TRUE(console_colour_from("\xc3("));  // not valid UTF-8
    EXPECT_FALSE(console_colour_from("1"));
    EXPECT_FALSE(console_colour_from("yes"));
}

// ASCII and well-formed multibyte text must pass; each bad string must be rejected, and on failure
// it is printed with escapes so the bytes are visible.
TEST(Utf8, RejectsMalformedSequences) {
    EXPECT_TRUE(is_valid_utf8("launcher.2026-12-14.log"));
    EXPECT_TRUE(is_valid_utf8("journal-\xc3\xa9t\xc3\xa9-\xf0\x9f\x8e\xae"));
    for (const char* bad :
         {"\xff", "\xc0\xaf", "\xe0\x80\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xe2\x82"}) {
        EXPECT_FALSE(is_valid_utf8(bad)) << ::testing::PrintToString(std::string(bad));
    }
}

}  // namespace
}  // namespace kelvaran
