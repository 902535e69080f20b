/*
 * Provides window commands and their helpers. Each looks a window up by label, and a missing
 * window gives a false answer rather than an error. Handlers read an optional label argument and
 * fall back to a per-command default label. Opening the main window shows and focuses it, emits
 * the session-resumed event, records its perf mark and hides the auth window; hiding the main
 * window does the reverse. Perf mark names from pages are cut down to letters, digits, '-', '.'
 * and '_' and capped in length before being recorded.
 */
#include "main/window_commands.hpp"

#include <utility>

namespace kelvaran {
namespace {

bool is_mark_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_';
}

// The label argument; its row has already checked it, so a failure here is a bug.
Result<std::string> label_argument(const CommandContext& context, std::string_view fallback) {
    auto label = context.args.optional_text("label");
    if (!label) {
        return fail(label.error());
    }
    // An absent label gives the fallback.
    return label_or(*label, fallback);
}

}  // namespace

std::string label_or(const std::optional<std::string>& label, std::string_view fallback) {
    return label ? *label : std::string(fallback);
}

std::string clean_perf_mark_name(std::string_view raw) {
    std::string clean;
    for (char c : raw) {
        // The cap counts kept characters only, so dropped ones don't use it up. For example, with
        // a cap of 4, "a b!cde" gives "abcd".
        if (clean.size() == kPerfMarkNameMaxLength) {
            break;
        }
        if (is_mark_name_char(c)) {
            clean.push_back(c);
        }
    }
    return clean;
}

Result<bool> close_window(host::App& app, std::string_view label) {
    auto window = app.window(label);
    if (!window) {
        return false;
    }
    auto requested = window->request_close();
    if (!requested) {
        return fail(requested.error());
    }
    return true;
}

bool is_window_maximized(host::App& app, std::string_view label) {
    auto window = app.window(label);
    if (!window) {
        return false;
    }
    // A failed query counts as not maximized.
    return window->is_maximized().value_or(false);
}

Result<bool> minimize_window(host::App& app, std::string_view label) {
    auto window = app.window(label);
    if (!window) {
        return false;
    }
    auto minimized = window->minimize();
    if (!minimized) {
        return fail(minimized.error());
    }
    return true;
}

void open_main_window(host::App& app, const PerfMarkRecorder& record_perf_mark) {
    if (auto main = app.window(kMainWindowLabel)) {
        // Show and focus failures are ignored; the event and the perf mark follow either way.
        static_cast<void>(main->show());
        static_cast<void>(main->set_focus());
        app.emit(kSessionResumedEvent, nlohmann::json::object());
        if (record_perf_mark) {
            record_perf_mark(kMainShownPerfMark);
        }
    }
    // With no main window, nothing is emitted or recorded, but the auth window is still hidden.
    if (auto auth = app.window(kAuthWindowLabel)) {
        static_cast<void>(auth->hide());
    }
}

void hide_main_window(host::App& app) {
    if (auto auth = app.window(kAuthWindowLabel)) {
        static_cast<void>(auth->show());
        static_cast<void>(auth->set_focus());
    }
    if (auto main = app.window(kMainWindowLabel)) {
        static_cast<void>(main->hide());
    }
}

CommandResult perf_mark_command(CommandContext& context) {
    auto name = context.args.text("name");
    if (!name) {
        return reject(name.error());
    }
    const std::string clean = clean_perf_mark_name(*name);
    // A name with no allowed character is dropped quietly, and the command still resolves to null.
    if (!clean.empty() && context.record_perf_mark) {
        context.record_perf_mark(clean);
    }
    return nlohmann::json(nullptr);
}

CommandResult window_close_command(CommandContext& context) {
    auto label = label_argument(context, kWindowCloseDefaultLabel);
    if (!label) {
        return reject(label.error());
    }
    auto closed = close_window(context.app, *label);
    if (!closed) {
        return reject(closed.error());
    }
    return nlohmann::json(*closed);
}

CommandResult window_is_maximized_command(CommandContext& context) {
    auto label = label_argument(context, kWindowIsMaximizedDefaultLabel);
    if (!label) {
        return reject(label.error());
    }
    // Resolves to an object such as {"maximized": false}, including when no window has that label.
    return nlohmann::json{{"maximized", is_window_maximized(context.app, *label)}};
}

CommandResult window_minimize_command(CommandContext& context) {
    auto label = label_argument(context, kWindowMinimizeDefaultLabel);
    if (!label) {
        return reject(label.error());
    }
    auto minimized = minimize_window(context.app, *label);
    if (!minimized) {
        return reject(minimized.error());
    }
    return nlohmann::json(*minimized);
}

CommandResult kelvaran_open_main_command(CommandContext& context) {
    open_main_window(context.app, context.record_perf_mark);
    return nlohmann::json(true);
}

CommandResult kelvaran_hide_main_command(CommandContext& context) {
    hide_main_window(context.app);
    return nlohmann::json(true);
}

}  // namespace kelvaran
