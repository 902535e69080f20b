// The account commands as the pages reach them: through the dispatcher, on a signed-out home
// whose configuration names no server (so nothing leaves the machine).
#include <gtest/gtest.h>

#include "config/config_test_support.hpp"
#include "main/answer_box.hpp"
#include "main/async_runtime.hpp"
#include "main/dispatcher.hpp"
#include "main/shell_commands.hpp"
#include "support/fake_app.hpp"

namespace kelvaran {
namespace {

using nlohmann::json;
using testing::AnswerBox;
using testing::make_invocation;
using testing::rejected;
using testing::resolved;

// The temp home's modes file lists no modes and names no auth server, so server-backed commands
// must refuse locally.
class AccountCommandsDispatch : public testing::TempHome {
  protected:
    void SetUp() override {
        testing::write_file(modes_file(), R"({"configVersion": 8, "modes": []})");
        // A recording opener replaces the real one so any attempt to open a browser page is
        // captured. TearDown clears it so later tests are not affected.
        use_opener(opener);
    }
    void TearDown() override { use_opener(nullptr); }

    // Sends the command through the real command table as if from the "auth" page, then waits for
    // the answer box. If no answer arrives, a rejection is returned so the caller's comparison
    // also fails.
    Answer call(const std::string& command, json args = json::object()) {
        AnswerBox box;
        EXPECT_TRUE(
            dispatcher.dispatch(app, make_invocation(command, std::move(args), box, "auth")));
        auto answer = box.wait();
        EXPECT_TRUE(answer.has_value()) << command << " gave no answer";
        return answer.value_or(rejected("no answer"));
    }

    testing::FakeApp app;
    AsyncRuntime runtime;
    // The third argument is a callback that ignores its string_view.
    Dispatcher dispatcher{command_table(), runtime, [](std::string_view) {}};
    std::shared_ptr<platform::RecordingOpener> opener =
        std::make_shared<platform::RecordingOpener>();
};

TEST_F(AccountCommandsDispatch, AnswersOfASignedOutMachine) {
    EXPECT_EQ(call("get_auth_status"),
              resolved({{"loggedIn", false}, {"profileName", nullptr}, {"profileId", nullptr}}));
    EXPECT_EQ(call("get_vesko_shards"), resolved({{"balance", 0}}));
    EXPECT_EQ(call("get_account_urls"), resolved({{"registerUrl", nullptr},
                                                  {"resetPasswordUrl", nullptr},
                                                  {"skinBaseUrl", nullptr},
                                                  {"skinGender", nullptr}}));
    // An empty skin URL resolves to an empty string instead of being refused.
    EXPECT_EQ(call("fetch_skin", {{"skinUrl", ""}}), resolved(""));
}

TEST_F(AccountCommandsDispatch, RefusalsAreBareTexts) {
    // Refusals come back as bare codes: a plain-http skin URL, a state containing a space and an
    // empty state are each refused.
    EXPECT_EQ(call("fetch_skin", {{"skinUrl", "http://skins.example/a.png"}}),
              rejected("INVALID_SKIN_URL"));
    EXPECT_EQ(call("poll_website_sso_result", {{"state", "a b"}}), rejected("INVALID_STATE"));
    EXPECT_EQ(call("poll_discord_result", {{"state", ""}}), rejected("INVALID_STATE"));
    EXPECT_EQ(call("start_website_sso"), rejected("NO_AUTH_SERVER"));
    EXPECT_EQ(call("start_discord_auth"), rejected("NO_AUTH_SERVER"));
    // None of the refused commands opened anything.
    EXPECT_TRUE(opener->opened().empty());
    // A malformed auth.json makes get_auth_status reject instead of reporting signed-out.
    testing::write_file(config_dir() / "auth.json", "[");
    EXPECT_EQ(call("get_auth_status").kind, Answer::Kind::rejected);
}

}  // namespace
}  // namespace kelvaran
