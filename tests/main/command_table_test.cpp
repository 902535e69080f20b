/*
 * Pins the launcher's command table to the list the front end expects and checks how a Dispatcher
 * routes invocations to it. Each CommandEntry is flattened into a Row of name, kind and argument
 * string, so the whole table can be compared after sorting by name. Fixture tests dispatch through
 * a FakeApp and a runtime owned by the fixture, collecting answers in an AnswerBox. Names reach
 * their own rows, on the calling thread unless the row is async; near-miss names go unhandled and
 * unanswered; not_implemented rows reject with their name; and bad arguments are rejected with the
 * argument error.
 */
#include "main/command_table.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "main/answer_box.hpp"
#include "main/dispatcher.hpp"
#include "support/fake_app.hpp"

namespace kelvaran {
namespace {

using nlohmann::json;
using testing::AnswerBox;
using testing::FakeApp;
using testing::make_invocation;
using testing::rejected;
using testing::resolved;

// Comparable form of a table entry, e.g. args "modeId:text,report:record CardReportDraft":
// key:kind pairs in reading order, with a record's type name after a space.
struct Row {
    std::string name;
    CommandKind kind;
    std::string args;  // "key:kind,key:kind" in reading order; a record names its type

    // Sorting by name alone is enough because create refuses repeated names; equality still
    // compares all three fields.
    bool operator<(const Row& other) const { return name < other.name; }
    bool operator==(const Row&) const = default;
};

// Prints the kind as its integer value.
void PrintTo(const Row& row, std::ostream* out) {
    *out << row.name << " " << static_cast<int>(row.kind) << " [" << row.args << "]";
}

// The commands the pages call, as the front end knows them.
const std::vector<Row> kLauncherCommands = {
    {"perf_mark", CommandKind::in_dispatcher, "name:text"},
    {"window_close", CommandKind::in_dispatcher, "label:optional_text"},
    {"window_is_maximized", CommandKind::in_dispatcher, "label:optional_text"},
    {"get_high_performance_gpu", CommandKind::in_dispatcher, ""},
    {"kelvaran_login", CommandKind::in_dispatcher,
     "username:text,password:text,modeId:optional_text"},
    {"logout", CommandKind::in_dispatcher, ""},
    {"estimate_download", CommandKind::in_dispatcher,
     "modeId:text,modsBytes:optional_u64,baseBytes:optional_u64"},
    {"write_game_keybindings", CommandKind::in_dispatcher, "modeId:text,bindings:json_array"},
    {"set_tray_labels", CommandKind::sync, "open:text,quit:text"},
    {"window_minimize", CommandKind::sync, "label:optional_text"},
    {"kelvaran_open_main", CommandKind::sync, ""},
    {"kelvaran_hide_main", CommandKind::sync, ""},
    {"open_external", CommandKind::sync, "url:text"},
    {"get_app_version", CommandKind::sync, ""},
    {"get_modes", CommandKind::sync, ""},
    {"refresh_manifest", CommandKind::async, ""},
    {"get_auth_status", CommandKind::async, ""},
    {"refresh_session", CommandKind::sync, ""},
    {"submit_totp", CommandKind::sync, "totpSession:text,code:text"},
    {"start_website_sso", CommandKind::async, ""},
    {"poll_website_sso_result", CommandKind::async, "state:text"},
    {"start_discord_auth", CommandKind::async, ""},
    {"poll_discord_result", CommandKind::async, "state:text"},
    {"get_vesko_shards", CommandKind::async, ""},
    {"fetch_skin", CommandKind::async, "skinUrl:text"},
    {"get_account_urls", CommandKind::async, ""},
    {"launch", CommandKind::sync, "modeId:text,environment:optional_text"},
    {"repair_mode", CommandKind::sync, "modeId:text"},
    {"cancel_launch", CommandKind::sync, ""},
    {"get_client_state", CommandKind::sync, ""},
    {"installed_modes", CommandKind::sync, ""},
    {"get_system_ram", CommandKind::sync, ""},
    {"get_client_memory", CommandKind::sync, ""},
    {"cleanup_unused_versions", CommandKind::sync, ""},
    {"select_installation_folder", CommandKind::async, "defaultPath:optional_text"},
    {"open_logs_dir", CommandKind::sync, ""},
    {"open_config_dir", CommandKind::sync, ""},
    {"reveal_screenshots_dir", CommandKind::sync, "modeId:text"},
    {"read_screenshot", CommandKind::sync, "modeId:text,filename:text"},
    {"list_installed_modes", CommandKind::sync, ""},
    {"list_screenshots", CommandKind::sync, "modeId:text"},
    {"is_first_install", CommandKind::sync, ""},
    {"set_user_ram", CommandKind::sync, "ramMb:u32"},
    {"get_user_ram", CommandKind::sync, ""},
    {"set_installation_path", CommandKind::sync, "newPath:text"},
    {"get_installation_path", CommandKind::sync, ""},
    {"devmods_open_dir", CommandKind::sync, "modeId:optional_text"},
    {"read_music_file", CommandKind::sync, "name:text"},
    {"list_music_tracks", CommandKind::sync, ""},
    {"save_logs_to_file", CommandKind::sync, "content:text"},
    {"read_game_options", CommandKind::sync, "modeId:text"},
    {"set_game_fullscreen", CommandKind::sync, ""},
    {"set_game_resolution", CommandKind::sync, "width:u32,height:u32"},
    {"get_game_resolution", CommandKind::sync, ""},
    {"set_high_performance_gpu", CommandKind::sync, "enabled:boolean"},
    {"is_gpu_preference_supported", CommandKind::sync, ""},
    {"set_user_jvm_args", CommandKind::sync, "args:text"},
    {"get_user_jvm_args", CommandKind::sync, ""},
    {"check_server_capacity", CommandKind::async, "modeId:optional_text"},
    {"ping_mode", CommandKind::async, "modeId:optional_text"},
    {"ping_auth_server", CommandKind::async, ""},
    {"verify_server_after_login", CommandKind::async, "modeId:optional_text"},
    {"get_card_page", CommandKind::async, "modeId:text"},
    {"get_card_credits", CommandKind::async, "modeId:text"},
    {"get_private_card_status", CommandKind::async, "modeId:text"},
    {"load_private_thumbnail", CommandKind::async, "modeId:text"},
    {"rate_card", CommandKind::async, "modeId:text,vote:optional_text"},
    {"set_card_favourite", CommandKind::async, "modeId:text,favourite:boolean"},
    {"set_card_event_interest", CommandKind::async, "modeId:text,eventId:text,interested:boolean"},
    {"report_card", CommandKind::async, "modeId:text,report:record CardReportDraft"},
    {"get_friends", CommandKind::async, ""},
    {"send_friend_request", CommandKind::async, "username:text"},
    {"accept_friend", CommandKind::async, "username:text"},
    {"remove_friend", CommandKind::async, "username:text"},
    {"block_user", CommandKind::async, "username:text"},
    {"unblock_user", CommandKind::async, "username:text"},
    {"get_chat_messages", CommandKind::async, "channel:optional_text"},
    {"send_chat_message", CommandKind::async, "content:text,channel:optional_text"},
    {"get_chat_groups", CommandKind::async, ""},
    {"create_chat_group", CommandKind::async, "name:text,members:texts"},
    {"get_chat_unread", CommandKind::async, ""},
    {"get_play_restrictions", CommandKind::async, ""},
    {"report_presence", CommandKind::async, "modeId:text,environment:text"},
    {"clear_presence", CommandKind::async, ""},
    {"get_activity_visibility", CommandKind::async, ""},
    {"discord_set_playing", CommandKind::sync, "modeName:text"},
    {"discord_clear", CommandKind::sync, ""},
    {"prepare_crash_report", CommandKind::async, "modeId:optional_text,logLines:texts"},
    {"send_crash_report", CommandKind::async, "report:record CrashReport"},
    {"check_for_update", CommandKind::async, ""},
    {"download_and_install_update", CommandKind::async, ""},
};

// Spells each ArgKind as Row::args writes it; "?" is only for a value outside the enum.
std::string kind_name(ArgKind kind) {
    switch (kind) {
        case ArgKind::text:
            return "text";
        case ArgKind::optional_text:
            return "optional_text";
        case ArgKind::u32:
            return "u32";
        case ArgKind::optional_u64:
            return "optional_u64";
        case ArgKind::boolean:
            return "boolean";
        case ArgKind::texts:
            return "texts";
        case ArgKind::json_array:
            return "json_array";
        case ArgKind::record:
            return "record";
    }
    return "?";
}

// Joins specs with commas in the order entry.args holds them, so a change in reading order changes
// the row and fails the comparison.
Row row_of(const CommandEntry& entry) {
    std::string args;
    for (const auto& spec : entry.args) {
        if (!args.empty()) {
            args += ",";
        }
        args += spec.key + ":" + kind_name(spec.kind);
        if (spec.kind == ArgKind::record) {
            // A record also names its type, so changing the type a row reads is caught too.
            args += " " + spec.record_name;
        }
    }
    return {entry.name, entry.kind, args};
}

// Arguments that every row accepts: each required one present with a value of its kind.
json valid_args(const CommandEntry& entry) {
    json args = json::object();
    for (const auto& spec : entry.args) {
        switch (spec.kind) {
            case ArgKind::text:
                args[spec.key] = "x";
                break;
            case ArgKind::u32:
                args[spec.key] = 1;
                break;
            case ArgKind::boolean:
                args[spec.key] = true;
                break;
            case ArgKind::texts:
            case ArgKind::json_array:
                args[spec.key] = json::array();
                break;
            case ArgKind::record:
                args[spec.key] = json::object();
                break;
            // Optional kinds are left out, since an absent optional is accepted.
            case ArgKind::optional_text:
            case ArgKind::optional_u64:
                break;
        }
    }
    return args;
}

// Sorting both sides makes the check independent of table order. The count of 91 also pins the
// expected list, so a row dropped from both lists still fails.
TEST(CommandTableTest, HoldsExactlyTheLauncherCommandsWithTheirKindsAndArguments) {
    std::vector<Row> actual;
    for (const auto& entry : command_table().entries()) {
        actual.push_back(row_of(entry));
    }
    std::vector<Row> expected = kLauncherCommands;
    std::sort(actual.begin(), actual.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(actual, expected);
    EXPECT_EQ(expected.size(), 91U);
}

// create rejects a repeated name with exactly this message, and also rejects a row with an empty
// handler or an empty name.
TEST(CommandTableTest, RefusesARepeatedNameOrARowWithoutAHandler) {
    auto repeated = CommandTable::create({{"a_cmd", CommandKind::sync, {}, not_implemented},
                                          {"a_cmd", CommandKind::async, {}, not_implemented}});
    ASSERT_FALSE(repeated);
    EXPECT_EQ(repeated.error(), "command a_cmd appears twice");
    EXPECT_FALSE(CommandTable::create({{"b_cmd", CommandKind::sync, {}, {}}}));
    EXPECT_FALSE(CommandTable::create({{"", CommandKind::sync, {}, not_implemented}}));
}

// Runs the launcher's rows against a runtime and fake windows of the test's own.
class LauncherCommandsTest : public ::testing::Test {
  protected:
    // Shuts the runtime down after each test, while the dispatcher and fake app are still alive.
    void TearDown() override { runtime.shutdown(); }

    // Dispatches one invocation and waits for its answer; a dispatch that is declined fails the
    // expectation. A missing answer within kAnswerWait becomes a rejected "no answer", so the
    // comparison that follows fails readably.
    Answer call(const Dispatcher& dispatcher, const std::string& command, json args) {
        AnswerBox box;
        EXPECT_TRUE(dispatcher.dispatch(app, make_invocation(command, std::move(args), box)))
            << command;
        return box.wait().value_or(Answer{Answer::Kind::rejected, "no answer"});
    }

    Answer call(const std::string& command, json args) {
        return call(launcher, command, std::move(args));
    }

    FakeApp app;
    AsyncRuntime runtime;
    // Declared after runtime because members are built in declaration order and the dispatcher is
    // given the runtime.
    Dispatcher launcher{command_table(), runtime, [](std::string_view) {}};
};

TEST_F(LauncherCommandsTest, EveryNameReachesItsOwnRowOnTheThreadItsKindSays) {
    // The same rows with probes for handlers: each answers with its row's name and thread.
    std::vector<CommandEntry> probes = command_table().entries();
    const auto caller = std::this_thread::get_id();
    for (auto& entry : probes) {
        // caller is taken on the test thread, which is also the thread that calls dispatch, so
        // onCaller shows whether the handler ran in place.
        entry.handler = [caller, name = entry.name](CommandContext&) -> CommandResult {
            return json{{"row", name}, {"onCaller", std::this_thread::get_id() == caller}};
        };
    }
    auto table = CommandTable::create(std::move(probes));
    ASSERT_TRUE(table) << table.error();
    const Dispatcher dispatcher(*table, runtime, [](std::string_view) {});

    for (const auto& entry : table->entries()) {
        // in_dispatcher and sync rows must run on the calling thread; async rows must run
        // elsewhere.
        const bool in_place = entry.kind != CommandKind::async;
        EXPECT_EQ(call(dispatcher, entry.name, valid_args(entry)),
                  resolved(json{{"row", entry.name}, {"onCaller", in_place}}));
    }
}

TEST_F(LauncherCommandsTest, NamesThatOnlyResembleACommandAreNotHandled) {
    // Variants by case, surrounding space, one letter more or less, hyphen for underscore,
    // trailing newline and an embedded NUL (the length 10 keeps the \0), plus empty and overlong
    // names; none may match a row.
    const std::vector<std::string> near_misses = {
        "Get_modes",  "GET_MODES",   "get_modes ",
        " get_modes", "get_mode",    "get_modess",
        "get-modes",  "get_modes\n", std::string("get_modes\0", 10),
        "",           "x",           "a_name_far_longer_than_any_command_name"};
    for (const auto& name : near_misses) {
        AnswerBox box;
        Invocation invocation = make_invocation(name, json::object(), box);
        // A copy kept before the invocation is moved away, so the test can still ask whether
        // anything answered it.
        const Responder kept = invocation.responder;
        EXPECT_FALSE(launcher.dispatch(app, std::move(invocation))) << "'" << name << "'";
        EXPECT_FALSE(kept.answered()) << "'" << name << "'";
    }
    // The real name is found, so the misses above are not misses merely because lookup fails for
    // every name.
    EXPECT_NE(command_table().find("get_modes"), nullptr);
}

TEST_F(LauncherCommandsTest, UnbuiltCommandsAnswerNotImplementedOnceTheirArgumentsRead) {
    using Plain = CommandResult (*)(CommandContext&);
    for (const auto& entry : command_table().entries()) {
        // target<Plain>() is null unless the std::function holds exactly a plain function pointer,
        // so rows with lambdas or other handlers are skipped.
        const Plain* plain = entry.handler.target<Plain>();
        if (plain == nullptr || *plain != &not_implemented) {
            continue;
        }
        // Arguments from valid_args let reading succeed, so the answer must be the rejection
        // "NOT_IMPLEMENTED: " followed by the command name.
        EXPECT_EQ(call(entry.name, valid_args(entry)), rejected("NOT_IMPLEMENTED: " + entry.name));
    }
}

struct ArgumentErrorCase {
    const char* command;
    const char* args;
    const char* error;
};

TEST_F(LauncherCommandsTest, IllTypedOrMissingArgumentsAreRefusedBeforeAnyBodyRuns) {
    // Refusals through the real table: negative, fractional, string and null numbers, a key
    // differing only in case ("rammb"), and a record given null. For kelvaran_login, only password
    // is given, so the error names username, the first key in row order.
    const std::vector<ArgumentErrorCase> cases = {
        {"set_user_ram", R"({"ramMb":-1})",
         "invalid args `ramMb` for command `set_user_ram`: invalid value: integer `-1`, expected "
         "u32"},
        {"set_user_ram", R"({"ramMb":4.5})",
         "invalid args `ramMb` for command `set_user_ram`: invalid type: floating point `4.5`, "
         "expected u32"},
        {"set_user_ram", R"({"ramMb":"4096"})",
         "invalid args `ramMb` for command `set_user_ram`: invalid type: string \"4096\", expected "
         "u32"},
        {"set_user_ram", R"({"ramMb":null})",
         "invalid args `ramMb` for command `set_user_ram`: invalid type: null, expected u32"},
        {"set_user_ram", R"({"rammb":4096})",
         "invalid args `ramMb` for command `set_user_ram`: command set_user_ram missing required "
         "key ramMb"},
        {"window_minimize", R"({"label":5})",
         "invalid args `label` for command `window_minimize`: invalid type: integer `5`, expected "
         "a string"},
        {"estimate_download", R"({"modeId":"skyblock","modsBytes":-1})",
         "invalid args `modsBytes` for command `estimate_download`: invalid value: integer `-1`, "
         "expected u64"},
        {"write_game_keybindings", R"({"modeId":"skyblock","bindings":{"key_key.jump":"a"}})",
         "invalid args `bindings` for command `write_game_keybindings`: invalid type: map, "
         "expected a sequence"},
        {"kelvaran_login", R"({"password":"hunter2"})",
         "invalid args `username` for command `kelvaran_login`: command kelvaran_login missing "
         "required key username"},
        {"create_chat_group", R"({"name":"squad","members":["ana",7]})",
         "invalid args `members` for command `create_chat_group`: invalid type: integer `7`, "
         "expected a string at element 1"},
        {"send_crash_report", R"({"report":null})",
         "invalid args `report` for command `send_crash_report`: invalid type: null, expected "
         "struct CrashReport"},
        {"set_card_favourite", R"({"modeId":"skyblock","favourite":"yes"})",
         "invalid args `favourite` for command `set_card_favourite`: invalid type: string "
         "\"yes\", expected a boolean"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(call(c.command, json::parse(c.args)), rejected(c.error))
            << c.command << " " << c.args;
    }
}

}  // namespace
}  // namespace kelvaran
