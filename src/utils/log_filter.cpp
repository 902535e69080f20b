/*
 * Parses filter text into an optional default level and a list of target directives, and answers
 * whether a line passes. Levels compare as enum positions, from error 0 to trace 4, so a line
 * passes when its index is at most the allowed one. most_verbose_ caches the largest allowed index
 * over the default and all directives, so enabled can refuse too-verbose lines without scanning.
 */
#include "utils/log_filter.hpp"

#include <algorithm>
#include <array>

namespace kelvaran {
namespace {

// The order matches LogLevel, so an index here converts directly to the enum.
constexpr std::array<std::string_view, 5> kLevelNames = {"error", "warn", "info", "debug", "trace"};

std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t");
    // For example, " info\t" gives "info", and all-blank text gives an empty view.
    return text.substr(first, last - first + 1);
}

bool valid_target(std::string_view target) {
    if (target.empty()) {
        return false;
    }
    return std::all_of(target.begin(), target.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == ':' || c == '.' || c == '-';
    });
}

}  // namespace

std::optional<LogLevel> parse_log_level(std::string_view text) {
    for (std::size_t i = 0; i < kLevelNames.size(); ++i) {
        const auto name = kLevelNames[i];
        if (text.size() == name.size() &&
            std::equal(text.begin(), text.end(), name.begin(), [](char a, char b) {
                // Only ASCII capitals are folded and the names are lowercase, so "INFO" and "Info"
                // both match.
                return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
            })) {
            return static_cast<LogLevel>(i);
        }
    }
    return std::nullopt;
}

LogFilter::LogFilter(LogLevel level)
    : default_level_(level), most_verbose_(static_cast<int>(level)) {}

Result<LogFilter> LogFilter::parse(std::string_view text) {
    LogFilter filter;
    // The default constructor sets a default level; parse clears it, so a text with only target
    // directives passes no line from an unnamed target.
    filter.default_level_.reset();
    filter.most_verbose_ = -1;
    bool any = false;
    while (true) {
        // Splitting on commas yields empty directives for ",," or a trailing comma; these are
        // skipped.
        const auto comma = text.find(',');
        const auto directive = trim(text.substr(0, comma));
        if (!directive.empty()) {
            any = true;
            const auto equals = directive.find('=');
            if (equals == std::string_view::npos) {
                const auto level = parse_log_level(directive);
                if (!level) {
                    return fail("invalid log filter directive \"" + std::string(directive) + "\"");
                }
                filter.default_level_ = *level;
                filter.most_verbose_ = std::max(filter.most_verbose_, static_cast<int>(*level));
            } else {
                const auto target = trim(directive.substr(0, equals));
                const auto level = parse_log_level(trim(directive.substr(equals + 1)));
                if (!valid_target(target) || !level) {
                    return fail("invalid log filter directive \"" + std::string(directive) + "\"");
                }
                filter.add_directive(std::string(target), *level);
            }
        }
        if (comma == std::string_view::npos) {
            break;
        }
        text.remove_prefix(comma + 1);
    }
    // A text of only commas and blanks is rejected instead of producing a filter that passes
    // nothing.
    if (!any) {
        return fail("the log filter holds no directive");
    }
    return filter;
}

void LogFilter::add_directive(std::string target, LogLevel level) {
    auto same = std::find_if(directives_.begin(), directives_.end(),
                             [&](const Directive& d) { return d.target == target; });
    if (same != directives_.end()) {
        same->level = level;
    } else {
        directives_.push_back({std::move(target), level});
        // The stable sort keeps equal lengths in insertion order. Putting the longest targets
        // first makes the first prefix match in enabled the most specific one, so "a::b" is tried
        // before "a".
        std::stable_sort(directives_.begin(), directives_.end(),
                         [](const Directive& a, const Directive& b) {
                             return a.target.size() > b.target.size();
                         });
    }
    // A replaced directive may have been the most verbose one: recompute.
    int recomputed = default_level_ ? static_cast<int>(*default_level_) : -1;
    for (const auto& d : directives_) {
        recomputed = std::max(recomputed, static_cast<int>(d.level));
    }
    most_verbose_ = recomputed;
}

bool LogFilter::enabled(LogLevel level, std::string_view target) const {
    const int wanted = static_cast<int>(level);
    // For example, with a default of info and perf=info, most_verbose_ is 2, so any debug line (3)
    // is refused here.
    if (wanted > most_verbose_) {
        return false;
    }
    for (const auto& d : directives_) {
        // The prefix match is on raw characters, so "perf" also matches a target "performance".
        if (target.starts_with(d.target)) {
            return wanted <= static_cast<int>(d.level);
        }
    }
    return default_level_ && wanted <= static_cast<int>(*default_level_);
}

LogFilter log_filter_from(const char* variable, bool perf_enabled) {
    LogFilter filter(kDefaultLogLevel);
    // An invalid text is dropped silently and the info filter stays.
    if (variable != nullptr && variable[0] != '\0') {
        if (auto parsed = LogFilter::parse(variable)) {
            filter = std::move(parsed.value());
        }
    }
    if (perf_enabled) {
        // This is added after parsing, so it replaces any perf directive that came from the
        // variable.
        filter.add_directive("perf", LogLevel::info);
    }
    return filter;
}

}  // namespace kelvaran
