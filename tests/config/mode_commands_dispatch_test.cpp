// The mode-list commands as the pages reach them: through the dispatcher, on a temporary home.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "commands/modes.hpp"
#include "config/config_loader.hpp"
#include "config_test_support.hpp"
#include "host/event_sink.hpp"
#include "main/answer_box.hpp"
#include "main/async_runtime.hpp"
#include "main/dispatcher.hpp"
#include "support/fake_app.hpp"
#include "support/manual_clock.hpp"
#include "utils/launcher_events.hpp"

namespace kelvaran {
namespace {

using nlohmann::json;
using testing::AnswerBox;
using testing::make_invocation;
using testing::rejected;

// Drives the mode-list commands end to end through the Dispatcher, the way the pages invoke them,
// on a temporary home so the files they create can be read back afterwards. The fixture wires a
// fake app, an async runtime and a dispatcher over the command table, and call() dispatches one
// command with empty arguments, then blocks on an AnswerBox until the answer arrives. The last
// test checks launcher log events on their own: a log is dropped until an event sink is installed
// and a "main" window exists, and then it reaches that window.
class ModeCommandsDispatch : public testing::TempHome {
  protected:
    testing::FakeApp app;
    AsyncRuntime runtime;
    Dispatcher dispatcher{command_table(), runtime, [](std::string_view) {}};

    // Both expectations must hold: the dispatcher accepts the invocation, and the box is filled.
    // If no answer came, a rejection stands in so that the test fails on its assertions instead of
    // reading an empty optional.
    Answer call(const std::string& command) {
        AnswerBox box;
        EXPECT_TRUE(dispatcher.dispatch(app, make_invocation(command, json::object(), box)));
        auto answer = box.wait();
        EXPECT_TRUE(answer.has_value()) << command << " gave no answer";
        return answer.value_or(rejected("no answer"));
    }
};

TEST_F(ModeCommandsDispatch, GetModesAnswersTheConfigurationObject) {
    const Answer answer = call("get_modes");
    ASSERT_EQ(answer.kind, Answer::Kind::resolved) << answer.value.dump();
    EXPECT_EQ(answer.value["configVersion"], 8);
    EXPECT_EQ(answer.value["displayName"], "Kelvaran");
    EXPECT_EQ(answer.value["modes"], json::array());
    EXPECT_TRUE(answer.value.contains("discordAppId"));
    EXPECT_TRUE(answer.value["discordAppId"].is_null());
    // With no modes.json present, get_modes writes the default configuration byte for byte. The
    // answer above carries discordAppId as an explicit null, not as a missing key.
    EXPECT_EQ(testing::read_file(modes_file()), DEFAULT_LAUNCHER_CONFIG);
}

TEST_F(ModeCommandsDispatch, RefreshWithoutAManifestUrlRefusesWithTheBareCode) {
    testing::write_file(modes_file(), R"({"configVersion": 8, "modes": []})");
    // The refusal is the bare code NO_MANIFEST_URL, with no surrounding sentence.
    EXPECT_EQ(call("refresh_manifest"), rejected("NO_MANIFEST_URL"));
}

// The answer comes from the cache file, completed from the local file: the cached mode "a" has no
// minecraftVersion, so the local "1.21" fills it in.
TEST_F(ModeCommandsDispatch, RefreshFallsBackToTheCompletedCache) {
    testing::write_file(modes_file(),
                        R"({"configVersion": 8, "manifestUrl": "https://m.example/m.json",
        "modes": [{"id": "a", "label": "Local", "minecraftVersion": "1.21"}]})");
    testing::write_file(cache_file(),
                        R"({"displayName": "Cached", "modes": [{"id": "a", "label": "Cached"}]})");
    const Answer answer = call("refresh_manifest");
    ASSERT_EQ(answer.kind, Answer::Kind::resolved) << answer.value.dump();
    EXPECT_EQ(answer.value["displayName"], "Cached");
    EXPECT_EQ(answer.value["modes"][0]["label"], "Cached");
    EXPECT_EQ(answer.value["modes"][0]["minecraftVersion"], "1.21");
}

TEST(LauncherLog, ReachesTheMainWindowOnly) {
    testing::FakeApp app;
    testing::ManualClock clock(
        std::chrono::system_clock::time_point(std::chrono::milliseconds(1234)));
    // No sink is installed yet, so this line goes nowhere.
    emit_launcher_log("warn", "dropped: no sink yet", clock);
    install_launcher_event_sink(host::make_app_event_sink(app));
    // A sink is installed but the app has no window yet, so this line is dropped too and
    // app.events() stays empty.
    emit_launcher_log("warn", "dropped: no window yet", clock);
    EXPECT_TRUE(app.events().empty());

    app.add_window("main");
    emit_launcher_log("warn", std::string(kManifestRefusedUserWarning), clock);
    // The sink is global state, so it is cleared before the events are read, and later tests start
    // without it.
    install_launcher_event_sink(nullptr);
    const auto events = app.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].target, "main");
    EXPECT_EQ(events[0].event, "launcher://log");
    // ts is the manual clock's 1234 ms since the epoch. The level and message pass through
    // unchanged.
    EXPECT_EQ(events[0].payload,
              (json{{"ts", 1234}, {"level", "warn"}, {"message", kManifestRefusedUserWarning}}));
}

}  // namespace
}  // namespace kelvaran
