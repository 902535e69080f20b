/*
 * Defines the launcher's fixed list of commands and the checks a call's arguments go through. Each
 * row names a command, gives its kind, lists the arguments it expects as ArgSpec values built by
 * small factory functions, and names its handler. check_arguments walks a row's specs in order and
 * calls the CommandArgs reader of each kind, keeping only whether it succeeded, so the first bad
 * argument decides the error. command_table builds the table once and refuses nameless,
 * handlerless or repeated rows; find looks a name up through a length window and then a linear
 * scan.
 */
#include "main/command_table.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "main/auth_commands.hpp"
#include "main/config_commands.hpp"
#include "main/shell_commands.hpp"
#include "main/window_commands.hpp"

namespace kelvaran {

// These factories fill only the key and kind; the record name and check stay empty for every kind
// except record.
ArgSpec text_arg(std::string key) {
    return {std::move(key), ArgKind::text};
}
ArgSpec optional_text_arg(std::string key) {
    return {std::move(key), ArgKind::optional_text};
}
ArgSpec u32_arg(std::string key) {
    return {std::move(key), ArgKind::u32};
}
ArgSpec optional_u64_arg(std::string key) {
    return {std::move(key), ArgKind::optional_u64};
}
ArgSpec boolean_arg(std::string key) {
    return {std::move(key), ArgKind::boolean};
}
ArgSpec texts_arg(std::string key) {
    return {std::move(key), ArgKind::texts};
}
ArgSpec json_array_arg(std::string key) {
    return {std::move(key), ArgKind::json_array};
}
// The check may be left empty, and then a record argument only has to be a JSON object; a
// non-empty check runs on that object, and its error becomes the reason of the argument error.
ArgSpec record_arg(std::string key, std::string record_name, RecordCheck check) {
    return {std::move(key), ArgKind::record, std::move(record_name), std::move(check)};
}

namespace {

// Keeps only success or the error text of a reader's result, so every kind, whatever value it
// reads, reduces to the same Status.
template <class T>
Status status_of(const Result<T>& read) {
    if (!read) {
        return fail(read.error());
    }
    return {};
}

// Validates by calling the same reader a handler uses for that key, so the error text seen at
// checking time matches the handler's own, for example "invalid args `ramMb` for command
// `set_user_ram`: invalid value: integer `-1`, expected u32".
Status check_argument(const CommandArgs& args, const ArgSpec& spec) {
    switch (spec.kind) {
        case ArgKind::text:
            return status_of(args.text(spec.key));
        case ArgKind::optional_text:
            return status_of(args.optional_text(spec.key));
        case ArgKind::u32:
            return status_of(args.u32(spec.key));
        case ArgKind::optional_u64:
            return status_of(args.optional_u64(spec.key));
        case ArgKind::boolean:
            return status_of(args.boolean(spec.key));
        case ArgKind::texts:
            return status_of(args.texts(spec.key));
        case ArgKind::json_array:
            return status_of(args.array(spec.key));
        case ArgKind::record: {
            // The reader keeps no value; it only runs the row's check, if any, and answers true.
            // spec is captured by reference because the reader is used only within this call.
            const RecordReader<bool> reader = [&spec](const nlohmann::json& value) -> Result<bool> {
                if (spec.check_record) {
                    auto checked = spec.check_record(value);
                    if (!checked) {
                        return fail(checked.error());
                    }
                }
                return true;
            };
            return status_of(args.record(spec.key, spec.record_name, reader));
        }
    }
    // Reached only for a kind value outside the listed enumerators, since each listed case
    // returns.
    return fail(argument_error(args.command(), spec.key, "unknown argument kind"));
}

}  // namespace

// Stops at the first spec that fails, so the order of a row's specs picks the error: for
// kelvaran_login with neither username nor password given, the reason names username. An empty
// spec list always succeeds.
Status check_arguments(const CommandArgs& args, const std::vector<ArgSpec>& specs) {
    for (const auto& spec : specs) {
        auto checked = check_argument(args, spec);
        if (!checked) {
            return checked;
        }
    }
    return {};
}

// The error of a command result is JSON, here a JSON string holding the text; handlers return this
// Failure as a failed CommandResult.
Failure<nlohmann::json> reject(std::string text) {
    return {nlohmann::json(std::move(text))};
}

// Refuses every call with the command name appended, for example "NOT_IMPLEMENTED:
// get_system_ram".
CommandResult not_implemented(CommandContext& context) {
    std::string text = "NOT_IMPLEMENTED: ";
    text.append(context.command);
    return reject(std::move(text));
}

// Checks rows in order and reports only the first problem: an empty name, a missing handler, or a
// name already used by an earlier row. The duplicate search compares each row with every earlier
// one, so its cost grows with the square of the row count. An empty list is accepted and gives a
// table in which find matches nothing.
Result<CommandTable> CommandTable::create(std::vector<CommandEntry> entries) {
    for (std::size_t index = 0; index < entries.size(); ++index) {
        const auto& entry = entries[index];
        if (entry.name.empty()) {
            return fail("a command without a name");
        }
        if (!entry.handler) {
            return fail("command " + entry.name + " has no handler");
        }
        for (std::size_t earlier = 0; earlier < index; ++earlier) {
            if (entries[earlier].name == entry.name) {
                return fail("command " + entry.name + " appears twice");
            }
        }
    }
    return CommandTable(std::move(entries));
}

// Records the shortest and longest name lengths for find's quick rejection. A shortest_ of 0 is
// taken as not yet set, which works because create refuses empty names; with names of 6 and 24
// characters, the window is 6 to 24.
CommandTable::CommandTable(std::vector<CommandEntry> entries) : entries_(std::move(entries)) {
    for (const auto& entry : entries_) {
        shortest_ = shortest_ == 0 ? entry.name.size() : std::min(shortest_, entry.name.size());
        longest_ = std::max(longest_, entry.name.size());
    }
}

// A name whose length lies outside the window cannot match any row and is refused without a scan;
// otherwise rows are scanned in order, and lengths are compared before contents. Because names are
// unique, the first match is the only one. The pointer points into the table's own vector and
// stays valid while the table lives.
const CommandEntry* CommandTable::find(std::string_view name) const {
    if (name.size() < shortest_ || name.size() > longest_) {
        return nullptr;
    }
    for (const auto& entry : entries_) {
        if (entry.name.size() == name.size() && entry.name == name) {
            return &entry;
        }
    }
    return nullptr;
}

namespace {

using enum CommandKind;

// Each row pairs a command name with its kind, the specs of its arguments and its handler. Spec
// keys are JSON member names matched exactly, so "modeId" and "ramMb" must arrive spelled that
// way. Rows whose handler is not_implemented still declare their arguments, so check_arguments can
// validate those calls like any other.
std::vector<CommandEntry> launcher_commands() {
    // Rows are grouped by the subsystem that serves the command. Arguments are read in row order.
    return {
        // Served inside the dispatcher.
        {"perf_mark", in_dispatcher, {text_arg("name")}, perf_mark_command},
        {"window_close", in_dispatcher, {optional_text_arg("label")}, window_close_command},
        {"window_is_maximized",
         in_dispatcher,
         {optional_text_arg("label")},
         window_is_maximized_command},
        {"get_high_performance_gpu", in_dispatcher, {}, not_implemented},
        {"kelvaran_login",
         in_dispatcher,
         {text_arg("username"), text_arg("password"), optional_text_arg("modeId")},
         kelvaran_login_command},
        {"logout", in_dispatcher, {}, logout_command},
        {"estimate_download",
         in_dispatcher,
         {text_arg("modeId"), optional_u64_arg("modsBytes"), optional_u64_arg("baseBytes")},
         not_implemented},
        {"write_game_keybindings",
         in_dispatcher,
         {text_arg("modeId"), json_array_arg("bindings")},
         not_implemented},

        // Tray, windows and shared helpers.
        {"set_tray_labels", sync, {text_arg("open"), text_arg("quit")}, set_tray_labels_command},
        {"window_minimize", sync, {optional_text_arg("label")}, window_minimize_command},
        {"kelvaran_open_main", sync, {}, kelvaran_open_main_command},
        {"kelvaran_hide_main", sync, {}, kelvaran_hide_main_command},
        {"open_external", sync, {text_arg("url")}, open_external_command},
        {"get_app_version", sync, {}, get_app_version_command},

        // Configuration and manifest.
        {"get_modes", sync, {}, get_modes_command},
        {"refresh_manifest", async, {}, refresh_manifest_command},

        // Account session and server API.
        {"get_auth_status", async, {}, not_implemented},
        {"refresh_session", sync, {}, refresh_session_command},
        {"submit_totp", sync, {text_arg("totpSession"), text_arg("code")}, submit_totp_command},
        {"start_website_sso", async, {}, not_implemented},
        {"poll_website_sso_result", async, {text_arg("state")}, not_implemented},
        {"start_discord_auth", async, {}, not_implemented},
        {"poll_discord_result", async, {text_arg("state")}, not_implemented},
        {"get_vesko_shards", async, {}, not_implemented},
        {"fetch_skin", async, {text_arg("skinUrl")}, not_implemented},
        {"get_account_urls", async, {}, not_implemented},

        // Launch orchestration and instances.
        {"launch", sync, {text_arg("modeId"), optional_text_arg("environment")}, not_implemented},
        {"repair_mode", sync, {text_arg("modeId")}, not_implemented},
        {"cancel_launch", sync, {}, not_implemented},
        {"get_client_state", sync, {}, not_implemented},
        {"installed_modes", sync, {}, not_implemented},
        {"get_system_ram", sync, {}, not_implemented},
        {"get_client_memory", sync, {}, not_implemented},
        {"cleanup_unused_versions", sync, {}, not_implemented},

        // Player settings and local files.
        {"select_installation_folder", async, {optional_text_arg("defaultPath")}, not_implemented},
        {"open_logs_dir", sync, {}, not_implemented},
        {"open_config_dir", sync, {}, not_implemented},
        {"reveal_screenshots_dir", sync, {text_arg("modeId")}, not_implemented},
        {"read_screenshot", sync, {text_arg("modeId"), text_arg("filename")}, not_implemented},
        {"list_installed_modes", sync, {}, not_implemented},
        {"list_screenshots", sync, {text_arg("modeId")}, not_implemented},
        {"is_first_install", sync, {}, not_implemented},
        {"set_user_ram", sync, {u32_arg("ramMb")}, not_implemented},
        {"get_user_ram", sync, {}, not_implemented},
        {"set_installation_path", sync, {text_arg("newPath")}, not_implemented},
        {"get_installation_path", sync, {}, not_implemented},
        {"devmods_open_dir", sync, {optional_text_arg("modeId")}, not_implemented},
        {"read_music_file", sync, {text_arg("name")}, not_implemented},
        {"list_music_tracks", sync, {}, not_implemented},
        {"save_logs_to_file", sync, {text_arg("content")}, not_implemented},
        {"read_game_options", sync, {text_arg("modeId")}, not_implemented},
        {"set_game_fullscreen", sync, {}, not_implemented},
        {"set_game_resolution", sync, {u32_arg("width"), u32_arg("height")}, not_implemented},
        {"get_game_resolution", sync, {}, not_implemented},
        {"set_high_performance_gpu", sync, {boolean_arg("enabled")}, not_implemented},
        {"is_gpu_preference_supported", sync, {}, not_implemented},
        {"set_user_jvm_args", sync, {text_arg("args")}, not_implemented},
        {"get_user_jvm_args", sync, {}, not_implemented},

        // Mode catalogue, cards, news and server status.
        {"check_server_capacity", async, {optional_text_arg("modeId")}, not_implemented},
        {"ping_mode", async, {optional_text_arg("modeId")}, not_implemented},
        {"ping_auth_server", async, {}, not_implemented},
        {"verify_server_after_login", async, {optional_text_arg("modeId")}, not_implemented},
        {"get_card_page", async, {text_arg("modeId")}, not_implemented},
        {"get_card_credits", async, {text_arg("modeId")}, not_implemented},
        {"get_private_card_status", async, {text_arg("modeId")}, not_implemented},
        {"load_private_thumbnail", async, {text_arg("modeId")}, not_implemented},
        {"rate_card", async, {text_arg("modeId"), optional_text_arg("vote")}, not_implemented},
        {"set_card_favourite",
         async,
         {text_arg("modeId"), boolean_arg("favourite")},
         not_implemented},
        {"set_card_event_interest",
         async,
         {text_arg("modeId"), text_arg("eventId"), boolean_arg("interested")},
         not_implemented},
        {"report_card",
         async,
         {text_arg("modeId"), record_arg("report", "CardReportDraft")},
         not_implemented},

        // Social, presence and Discord.
        {"get_friends", async, {}, not_implemented},
        {"send_friend_request", async, {text_arg("username")}, not_implemented},
        {"accept_friend", async, {text_arg("username")}, not_implemented},
        {"remove_friend", async, {text_arg("username")}, not_implemented},
        {"block_user", async, {text_arg("username")}, not_implemented},
        {"unblock_user", async, {text_arg("username")}, not_implemented},
        {"get_chat_messages", async, {optional_text_arg("channel")}, not_implemented},
        {"send_chat_message",
         async,
         {text_arg("content"), optional_text_arg("channel")},
         not_implemented},
        {"get_chat_groups", async, {}, not_implemented},
        {"create_chat_group", async, {text_arg("name"), texts_arg("members")}, not_implemented},
        {"get_chat_unread", async, {}, not_implemented},
        {"get_play_restrictions", async, {}, not_implemented},
        {"report_presence", async, {text_arg("modeId"), text_arg("environment")}, not_implemented},
        {"clear_presence", async, {}, not_implemented},
        {"get_activity_visibility", async, {}, not_implemented},
        {"discord_set_playing", sync, {text_arg("modeName")}, not_implemented},
        {"discord_clear", sync, {}, not_implemented},

        // Crash reports.
        {"prepare_crash_report",
         async,
         {optional_text_arg("modeId"), texts_arg("logLines")},
         not_implemented},
        {"send_crash_report", async, {record_arg("report", "CrashReport")}, not_implemented},

        // Self-update.
        {"check_for_update", async, {}, not_implemented},
        {"download_and_install_update", async, {}, not_implemented},
    };
}

}  // namespace

// Built on the first call; a function-local static is initialised once even when several threads
// call at the same time, and later calls return the same table. If create refuses a row, the
// process prints the reason and aborts instead of returning, so a caller that gets a table gets a
// valid one.
const CommandTable& command_table() {
    static const CommandTable table = [] {
        auto built = CommandTable::create(launcher_commands());
        if (!built) {
            // The rows are fixed at build time; a bad row is a programming error caught by tests.
            std::fprintf(stderr, "command table: %s\n", built.error().c_str());
            std::abort();
        }
        return std::move(built).value();
    }();
    return table;
}

}  // namespace kelvaran
