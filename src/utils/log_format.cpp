/*
 * Builds the text of one log line: a UTC timestamp with microseconds, a fixed-width level label,
 * the target and the message, with optional terminal escape sequences around the time, the level
 * and the target. format_log_line calls format_log_time and log_level_label for the plain layout,
 * and calls the internal level_colour only when colour is on. console_colour_from sets that switch
 * from the NO_COLOR value and relies on is_valid_utf8, which checks the value byte by byte.
 */
#include "utils/log_format.hpp"

#include <fmt/format.h>

namespace kelvaran {
namespace {

// These escape sequences are written only on coloured lines. Each coloured span ends with kReset,
// so the next field starts with default attributes.
constexpr std::string_view kDim = "\x1b[2m";
constexpr std::string_view kReset = "\x1b[0m";

std::string_view level_colour(LogLevel level) {
    switch (level) {
        case LogLevel::error:
            return "\x1b[31m";
        case LogLevel::warn:
            return "\x1b[33m";
        case LogLevel::info:
            return "\x1b[32m";
        case LogLevel::debug:
            return "\x1b[34m";
        case LogLevel::trace:
            return "\x1b[35m";
    }
    // Reached only for a value outside the five enumerators; such a level gets no escape sequence
    // at all.
    return "";
}

}  // namespace

std::string format_log_time(std::chrono::system_clock::time_point at) {
    using namespace std::chrono;
    // floor truncates toward the earlier instant, so 1.2345678 s past a second prints as .234567
    // and never rounds up into the next second.
    const auto micros = floor<microseconds>(at);
    // Splitting into whole days and the time within the day lets year_month_day give the calendar
    // date, while hh_mm_ss, built from a duration below one day, gives hours below 24 and the
    // microsecond remainder.
    const auto day = floor<days>(micros);
    const year_month_day date{day};
    const hh_mm_ss time{micros - day};
    // subseconds counts microseconds, hence six digits: a remainder of 5 µs prints as .000005.
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:06}Z", static_cast<int>(date.year()),
                       static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                       time.hours().count(), time.minutes().count(), time.seconds().count(),
                       time.subseconds().count());
}

std::string_view log_level_label(LogLevel level) {
    switch (level) {
        case LogLevel::error:
            return "ERROR";
        case LogLevel::warn:
            return " WARN";
        case LogLevel::info:
            return " INFO";
        case LogLevel::debug:
            return "DEBUG";
        case LogLevel::trace:
            return "TRACE";
    }
    // Five question marks keep the same column width as the other labels for a level outside the
    // enumerators.
    return "?????";
}

std::string format_log_line(std::chrono::system_clock::time_point at, LogLevel level,
                            std::string_view target, std::string_view message, bool colour) {
    std::string line;
    // This reserves an estimate of the fixed parts plus the variable ones; append still grows the
    // string when the estimate falls short.
    line.reserve(48 + target.size() + message.size() + (colour ? 24 : 0));
    const auto time = format_log_time(at);
    if (colour) {
        line.append(kDim).append(time).append(kReset).append(" ");
        line.append(level_colour(level)).append(log_level_label(level)).append(kReset);
        line.append(" ").append(kDim).append(target).append(":").append(kReset).append(" ");
    } else {
        line.append(time).append(" ").append(log_level_label(level)).append(" ");
        line.append(target).append(": ");
    }
    line.append(message).append("\n");
    return line;
}

bool console_colour_from(const char* no_color) {
    // Colour stays on when NO_COLOR is unset, empty or not valid UTF-8; any other value, even "0",
    // turns it off.
    return no_color == nullptr || no_color[0] == '\0' || !is_valid_utf8(no_color);
}

bool is_valid_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        char32_t code = 0;
        // ASCII bytes are one-byte characters and need no continuation check.
        if (lead < 0x80) {
            ++i;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            code = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            code = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            code = lead & 0x07;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text is invalid.
        if (i + length > text.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            // Every following byte must have the 10xxxxxx form; its low six bits are shifted into
            // the code point.
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            code = (code << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF.
        if ((length == 3 && code < 0x800) || (length == 4 && code < 0x10000) ||
            (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) {
            // For example, E0 80 80 decodes to 0, which is below 0x800, and ED A0 80 decodes to
            // 0xD800, a surrogate; both are rejected here.
            return false;
        }
        i += length;
    }
    return true;
}

}  // namespace kelvaran
