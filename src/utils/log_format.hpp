// The layout of one log line, the same on the console and in the file:
//   2026-12-14T15:24:11.123456Z  INFO kelvaran_launcher::auth: message
// (UTC time with microseconds, the level in five right-aligned capitals, the target, the message,
// a line break). Console lines may carry colour codes; file lines never do.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "utils/log.hpp"

namespace kelvaran {

// "2026-12-14T15:24:11.123456Z"
std::string format_log_time(std::chrono::system_clock::time_point at);

// "ERROR", " WARN", " INFO", "DEBUG", "TRACE"
std::string_view log_level_label(LogLevel level);

std::string format_log_line(std::chrono::system_clock::time_point at, LogLevel level,
                            std::string_view target, std::string_view message, bool colour);

// Console colours stay on unless NO_COLOR (`no_color`, null when unset) is a non-empty, valid
// UTF-8 value.
bool console_colour_from(const char* no_color);

bool is_valid_utf8(std::string_view text);

}  // namespace kelvaran
