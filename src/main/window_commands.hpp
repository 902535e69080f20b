// The window commands (close, maximised-state query, minimise, switching between the sign-in and
// launcher windows) and perf_mark. Window requests go through the host; a label that names no
// window is not an error.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "host/app.hpp"
#include "main/command_table.hpp"
#include "utils/result.hpp"

namespace kelvaran {

inline constexpr std::string_view kAuthWindowLabel = "auth";
inline constexpr std::string_view kMainWindowLabel = "main";
inline constexpr std::string_view kSessionResumedEvent = "launcher://session_resumed";
inline constexpr std::string_view kMainShownPerfMark = "window.main_shown";

// The window each command targets when the page names none (label absent or null).
inline constexpr std::string_view kWindowCloseDefaultLabel = kAuthWindowLabel;
inline constexpr std::string_view kWindowIsMaximizedDefaultLabel = kMainWindowLabel;
inline constexpr std::string_view kWindowMinimizeDefaultLabel = kAuthWindowLabel;

inline constexpr std::size_t kPerfMarkNameMaxLength = 64;

std::string label_or(const std::optional<std::string>& label, std::string_view fallback);

// Keeps ASCII letters, digits, '-', '.' and '_' in order, drops everything else (every byte of a
// non-ASCII character too) and stops once kPerfMarkNameMaxLength characters are kept.
std::string clean_perf_mark_name(std::string_view raw);

// True when the close request reached the window (the host hides it), false when no window has
// the label; the request's error text otherwise.
Result<bool> close_window(host::App& app, std::string_view label);
// False when no window has the label or the query fails.
bool is_window_maximized(host::App& app, std::string_view label);
// True when minimised, false when no window has the label; the request's error text otherwise.
Result<bool> minimize_window(host::App& app, std::string_view label);
// After sign-in: shows and focuses main, tells every window the session resumed, records the
// "window.main_shown" mark, then hides auth. Request errors are ignored.
void open_main_window(host::App& app, const PerfMarkRecorder& record_perf_mark);
// After sign-out: shows and focuses auth, then hides main. Request errors are ignored.
void hide_main_window(host::App& app);

// Handlers of the command table.
CommandResult perf_mark_command(CommandContext& context);
CommandResult window_close_command(CommandContext& context);
CommandResult window_is_maximized_command(CommandContext& context);
CommandResult window_minimize_command(CommandContext& context);
CommandResult kelvaran_open_main_command(CommandContext& context);
CommandResult kelvaran_hide_main_command(CommandContext& context);

}  // namespace kelvaran
