/*
 * Tests the window commands of the real table against a FakeApp holding an "auth" window (visible)
 * and a "main" window (hidden). Each FakeWindow lists the requests it received, and app.journal
 * lists requests across windows and emitted events in order. The dispatcher's mark callback stores
 * each mark with the journal length at that moment, which places it among the requests. The `call`
 * helper also checks that the answer had already arrived when dispatch returned.
 */
#include "main/window_commands.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "main/answer_box.hpp"
#include "main/dispatcher.hpp"
#include "support/fake_app.hpp"

namespace kelvaran {
namespace {

using nlohmann::json;
using testing::AnswerBox;
using testing::FakeApp;
using testing::FakeWindow;
using testing::make_invocation;
using testing::rejected;
using testing::resolved;

using Requests = std::vector<std::string>;

// The launcher's window commands against two fake windows, auth shown and main hidden.
class WindowCommandsTest : public ::testing::Test {
  protected:
    // Both windows exist before any test body runs, and only auth starts visible, which the
    // default-target tests rely on.
    WindowCommandsTest() {
        auth = app.add_window("auth");
        main = app.add_window("main");
        auth->set_visible(true);
    }

    void TearDown() override { runtime.shutdown(); }

    Answer call(const std::string& command, json args = json::object()) {
        AnswerBox box;
        EXPECT_TRUE(dispatcher.dispatch(app, make_invocation(command, std::move(args), box)));
        EXPECT_EQ(box.answers().size(), 1U) << command << " must answer before dispatch returns";
        return box.wait().value_or(Answer{Answer::Kind::rejected, "no answer"});
    }

    FakeApp app;
    std::shared_ptr<FakeWindow> auth;
    std::shared_ptr<FakeWindow> main;
    // Each mark as "mark NAME after N journal entries", to place it among the window requests.
    std::vector<std::string> marks;
    AsyncRuntime runtime;
    // The callback reads app.journal().size(), so "after 3" means three journal entries came
    // before the mark.
    Dispatcher dispatcher{command_table(), runtime, [this](std::string_view name) {
                              marks.push_back("mark " + std::string(name) + " after " +
                                              std::to_string(app.journal().size()));
                          }};
};

// One row of the parameterised close test: its JSON argument text, the expected answer and the
// requests each window should receive.
struct LabelCase {
    const char* name;
    const char* args;
    Answer answer;
    Requests auth_requests;
    Requests main_requests;
};

// Lets gtest print a row by its name instead of its raw bytes.
void PrintTo(const LabelCase& c, std::ostream* out) {
    *out << c.name;
}

class WindowCloseTest : public WindowCommandsTest,
                        public ::testing::WithParamInterface<LabelCase> {};

TEST_P(WindowCloseTest, SendsACloseRequestToTheLabelledWindow) {
    const LabelCase& c = GetParam();
    EXPECT_EQ(call("window_close", json::parse(c.args)), c.answer);
    EXPECT_EQ(auth->requests(), c.auth_requests);
    EXPECT_EQ(main->requests(), c.main_requests);
}

// An absent or null label targets auth, and "main" targets main. "Main" differs in case, so no
// window is found and the answer is false. The last argument names each case after its row.
INSTANTIATE_TEST_SUITE_P(
    Labels, WindowCloseTest,
    ::testing::Values(
        LabelCase{"no_label_closes_auth", "{}", resolved(true), {"request_close"}, {}},
        LabelCase{
            "null_label_closes_auth", R"({"label":null})", resolved(true), {"request_close"}, {}},
        LabelCase{"main", R"({"label":"main"})", resolved(true), {}, {"request_close"}},
        LabelCase{"unknown_label", R"({"label":"Main"})", resolved(false), {}, {}}),
    [](const ::testing::TestParamInfo<LabelCase>& row) { return std::string(row.param.name); });

// The failed request's text becomes the rejection.
TEST_F(WindowCommandsTest, AFailedCloseRequestRejectsWithItsText) {
    auth->fail_request("request_close", "window is being destroyed");
    EXPECT_EQ(call("window_close"), rejected("window is being destroyed"));
}

// Default and null labels ask main, auth answers false, and the unknown label "tray" answers
// false. A failed query is also reported as not maximized rather than rejected.
TEST_F(WindowCommandsTest, IsMaximizedAsksMainByDefaultAndCountsFailuresAsNo) {
    main->set_maximized(true);
    EXPECT_EQ(call("window_is_maximized"), resolved(json{{"maximized", true}}));
    EXPECT_EQ(main->requests(), Requests{"is_maximized"});
    EXPECT_EQ(call("window_is_maximized", {{"label", nullptr}}),
              resolved(json{{"maximized", true}}));
    EXPECT_EQ(call("window_is_maximized", {{"label", "auth"}}),
              resolved(json{{"maximized", false}}));
    EXPECT_EQ(call("window_is_maximized", {{"label", "tray"}}),
              resolved(json{{"maximized", false}}));

    main->fail_request("is_maximized", "no such surface");
    EXPECT_EQ(call("window_is_maximized"), resolved(json{{"maximized", false}}));
}

// Without a label, auth is minimized. An unknown label answers false, while a failing request on a
// real window rejects with its text.
TEST_F(WindowCommandsTest, MinimizeTargetsAuthByDefaultAndReportsFailures) {
    EXPECT_EQ(call("window_minimize"), resolved(true));
    EXPECT_TRUE(auth->minimized());
    EXPECT_EQ(call("window_minimize", {{"label", "main"}}), resolved(true));
    EXPECT_TRUE(main->minimized());
    EXPECT_EQ(call("window_minimize", {{"label", "nowhere"}}), resolved(false));

    main->fail_request("minimize", "compositor refused");
    EXPECT_EQ(call("window_minimize", {{"label", "main"}}), rejected("compositor refused"));
}

// The order is: show main, focus it, emit the event, hide auth. The mark comes after three journal
// entries, which places it after the emit and before auth.hide. The event has no target, so it
// goes to every window.
TEST_F(WindowCommandsTest, OpenMainShowsItBeforeTellingThePagesAndHidesAuthLast) {
    EXPECT_EQ(call("kelvaran_open_main"), resolved(true));
    EXPECT_EQ(app.journal(), (Requests{"main.show", "main.set_focus",
                                       "emit launcher://session_resumed", "auth.hide"}));
    EXPECT_EQ(marks, Requests{"mark window.main_shown after 3"});
    ASSERT_EQ(app.events().size(), 1U);
    EXPECT_FALSE(app.events()[0].target.has_value()) << "the event goes to every window";
    EXPECT_EQ(app.events()[0].payload, json::object());
    EXPECT_TRUE(main->visible());
    EXPECT_FALSE(auth->visible());
}

// Failed show, focus and hide requests are ignored; all four steps still happen and the answer
// stays true.
TEST_F(WindowCommandsTest, OpenMainAnswersTrueWhateverTheWindowsDo) {
    main->fail_request("show", "e1");
    main->fail_request("set_focus", "e2");
    auth->fail_request("hide", "e3");
    EXPECT_EQ(call("kelvaran_open_main"), resolved(true));
    EXPECT_EQ(app.journal(), (Requests{"main.show", "main.set_focus",
                                       "emit launcher://session_resumed", "auth.hide"}));
}

// With no main window, only auth is hidden: no event and no mark.
TEST(OpenMainWithoutMainTest, OnlyHidesAuthAndSendsNothing) {
    FakeApp app;
    auto auth = app.add_window("auth");
    std::vector<std::string> marks;
    open_main_window(app, [&](std::string_view name) { marks.emplace_back(name); });
    EXPECT_EQ(app.journal(), Requests{"auth.hide"});
    EXPECT_TRUE(marks.empty());
}

// Each round shows and focuses auth, then hides main, with no event or mark, so a second call
// repeats the same three requests.
TEST_F(WindowCommandsTest, HideMainBringsAuthBackAndEmitsNothingEvenTwice) {
    main->set_visible(true);
    auth->set_visible(false);
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(call("kelvaran_hide_main"), resolved(true));
    }
    EXPECT_EQ(app.journal(), (Requests{"auth.show", "auth.set_focus", "main.hide", "auth.show",
                                       "auth.set_focus", "main.hide"}));
    EXPECT_TRUE(auth->visible());
    EXPECT_TRUE(auth->focused());
    EXPECT_FALSE(main->visible());
    EXPECT_TRUE(app.events().empty());
    EXPECT_TRUE(marks.empty());
}

TEST_F(WindowCommandsTest, PerfMarkRecordsTheCleanNameOrNothing) {
    // Space, slash and bang are dropped, so "bootdonenow" is recorded.
    EXPECT_EQ(call("perf_mark", {{"name", "boot done/now!"}}), resolved(nullptr));
    EXPECT_EQ(call("perf_mark", {{"name", "\xC3\xA9t\xC3\xA9"}}), resolved(nullptr));
    // Every byte of this name is dropped. An empty result records no mark, which is why `marks`
    // holds only two entries.
    EXPECT_EQ(call("perf_mark", {{"name", "\xC3\xA9\xC3\xA0"}}), resolved(nullptr));
    EXPECT_EQ(marks, (Requests{"mark bootdonenow after 0", "mark t after 0"}));
}

struct CleanCase {
    std::string raw;
    std::string clean;
};

// Letters, digits, '.', '-' and '_' are kept and everything else is dropped. The result is cut to
// 64 kept characters, so a 65th valid character is lost. Dropped characters do not count, so 70
// spaces followed by 64 valid characters still give those 64.
TEST(CleanPerfMarkNameTest, KeepsOnlyNameCharactersUpToSixtyFour) {
    const std::string letters100(100, 'a');
    const std::string valid64 = std::string(63, 'b') + "c";
    const std::vector<CleanCase> cases = {
        {"view.modes-loaded_2", "view.modes-loaded_2"},
        {"a b/c!d", "abcd"},
        {"\xC3\xA9l\xC3\xA8ve", "lve"},
        {"\xE6\x97\xA5\xE6\x9C\xAC", ""},
        {"", ""},
        {letters100, std::string(64, 'a')},
        {valid64 + "d", valid64},
        // Dropped characters do not count towards the limit.
        {std::string(70, ' ') + valid64, valid64},
        {std::string(64, 'x') + "!", std::string(64, 'x')},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(clean_perf_mark_name(c.raw), c.clean) << c.raw;
    }
}

}  // namespace
}  // namespace kelvaran
