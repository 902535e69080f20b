// The log filter: which lines pass, by level and target.
//
// A filter is a list of directives separated by commas. A directive is a bare level ("info") or a
// target and a level joined by "=" ("kelvaran_launcher::auth=debug"). A directive with a target
// applies to the lines whose target begins with it, the longest such target winning; a bare level
// applies to every other line. Without a bare level, lines that no directive names are not written.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "utils/log.hpp"
#include "utils/result.hpp"

namespace kelvaran {

// The environment variable that holds the filter, and the filter used when it is absent.
inline constexpr const char* kLogFilterVariable = "KELVARAN_LOG";
inline constexpr LogLevel kDefaultLogLevel = LogLevel::info;

// "error", "warn", "info", "debug", "trace", in any case.
std::optional<LogLevel> parse_log_level(std::string_view text);

class LogFilter {
  public:
    // Lets through lines at `level` and more severe, for every target.
    explicit LogFilter(LogLevel level = kDefaultLogLevel);

    // The whole text, or an error naming the first invalid directive.
    static Result<LogFilter> parse(std::string_view text);

    // Adds (or replaces) the directive for `target`.
    void add_directive(std::string target, LogLevel level);

    bool enabled(LogLevel level, std::string_view target) const;

  private:
    struct Directive {
        std::string target;
        LogLevel level;
    };
    std::optional<LogLevel> default_level_;
    std::vector<Directive> directives_;  // longest target first
    int most_verbose_ = -1;              // quick refusal of lines nothing lets through
};

// The start-up filter: `variable` (the filter variable's value, null when unset) when it is set,
// not empty and valid as a whole, else "info"; plus "perf=info" when perf marks are enabled.
LogFilter log_filter_from(const char* variable, bool perf_enabled);

}  // namespace kelvaran
