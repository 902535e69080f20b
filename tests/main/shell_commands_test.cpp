/*
 * Tests the shell commands of the real command table, dispatched against a FakeApp. SetUp installs
 * a RecordingOpener so URLs are recorded, or fail on demand, instead of opening anything. TearDown
 * removes the opener so no other test inherits it. The `call` helper dispatches, then waits for
 * the single answer.
 */
#include "main/shell_commands.hpp"

#include <gtest/gtest.h>

#include "main/answer_box.hpp"
#include "main/async_runtime.hpp"
#include "main/dispatcher.hpp"
#include "support/fake_app.hpp"
#include "tray/tray.hpp"

namespace kelvaran {
namespace {

using nlohmann::json;
using testing::AnswerBox;
using testing::make_invocation;
using testing::rejected;
using testing::resolved;

class ShellCommandsTest : public ::testing::Test {
  protected:
    void SetUp() override { use_opener(opener); }
    void TearDown() override {
        // Clearing the opener stops the next test from reusing this fixture's recorder.
        use_opener(nullptr);
        runtime.shutdown();
    }

    Answer call(const std::string& command, json args = json::object()) {
        AnswerBox box;
        EXPECT_TRUE(dispatcher.dispatch(app, make_invocation(command, std::move(args), box)));
        return box.wait().value_or(Answer{Answer::Kind::rejected, "no answer"});
    }

    testing::FakeApp app;
    std::shared_ptr<platform::RecordingOpener> opener =
        std::make_shared<platform::RecordingOpener>();
    AsyncRuntime runtime;
    // Members initialise in declaration order, so `runtime` exists before the dispatcher that is
    // given it.
    Dispatcher dispatcher{command_table(), runtime, [](std::string_view) {}};
};

TEST_F(ShellCommandsTest, GetAppVersionAnswersThePackageVersion) {
    EXPECT_EQ(call("get_app_version"), resolved("0.5.3"));
}

TEST_F(ShellCommandsTest, OpenExternalOpensOnlyAllowedUrlsAndReportsHandlerFailures) {
    EXPECT_EQ(call("open_external", {{"url", "https://example.net/path?q=1"}}), resolved(true));
    EXPECT_EQ(call("open_external", {{"url", "http://localhost:8080/x"}}), resolved(true));
    EXPECT_EQ(call("open_external", {{"url", "http://127.0.0.2/"}}), resolved(false));
    EXPECT_EQ(call("open_external", {{"url", "file:///etc/passwd"}}), resolved(false));
    EXPECT_EQ(opener->opened(), (std::vector<std::string>{"https://example.net/path?q=1",
                                                          "http://localhost:8080/x"}));
    opener->fail_with("xdg-open is not installed");
    EXPECT_EQ(call("open_external", {{"url", "https://example.net/"}}),
              rejected("xdg-open is not installed"));
}

// Both menu entries already carry the new text when the answer arrives; an app with no tray still
// resolves null.
TEST_F(ShellCommandsTest, SetTrayLabelsRelabelsBeforeItAnswers) {
    ASSERT_TRUE(create_tray_icon(app, {}, nullptr));
    EXPECT_EQ(call("set_tray_labels", {{"open", "Open Kelvaran"}, {"quit", "Quit"}}),
              resolved(nullptr));
    EXPECT_EQ(app.tray()->menu[0]->text(), "Open Kelvaran");
    EXPECT_EQ(app.tray()->menu[1]->text(), "Quit");
    // Without a tray (a host that has none) the command still answers.
    testing::FakeApp bare;
    AnswerBox box;
    ASSERT_TRUE(dispatcher.dispatch(
        bare, make_invocation("set_tray_labels", {{"open", "a"}, {"quit", "b"}}, box)));
    EXPECT_EQ(box.wait(), resolved(nullptr));
}

}  // namespace
}  // namespace kelvaran
