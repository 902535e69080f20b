/*
 * Tests the one-shot answer channel (Responder) and the Dispatcher that routes named invocations
 * to a table of commands. The Responder tests check three things: only the first resolve or reject
 * reaches the sink, racing threads and a throwing sink do not change that, and dropping the last
 * unanswered copy sends an internal-error rejection. DispatcherTest builds a table of its own
 * sync, async, in_dispatcher and stub commands. Its `call` helper dispatches into an AnswerBox,
 * waits, and checks that exactly one answer came. Slow async bodies block on `release_slow`, so
 * TearDown opens that gate before shutting the runtime down.
 */
#include "main/dispatcher.hpp"

#include "host/host.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "main/answer_box.hpp"
#include "main/gate.hpp"
#include "support/fake_app.hpp"

namespace kelvaran {
namespace {

using nlohmann::json;
using testing::AnswerBox;
using testing::Counter;
using testing::FakeApp;
using testing::Gate;
using testing::make_invocation;
using testing::rejected;
using testing::resolved;

// The first answer returns true and is delivered; every later resolve or reject returns false and
// adds nothing, so the box holds only resolved(1).
TEST(ResponderTest, DeliversOnlyTheFirstAnswer) {
    AnswerBox box;
    const Responder responder("cmd", box.sink());
    EXPECT_FALSE(responder.answered());
    EXPECT_TRUE(responder.resolve(1));
    EXPECT_FALSE(responder.reject("late"));
    EXPECT_FALSE(responder.resolve(2));
    EXPECT_TRUE(responder.answered());
    EXPECT_EQ(box.answers(), std::vector<Answer>{resolved(1)});
}

// Four threads resolve and four reject at the same moment; whichever wins, exactly one call
// reports true and the sink sees one answer.
TEST(ResponderTest, RacingThreadsDeliverExactlyOneAnswer) {
    AnswerBox box;
    const Responder responder("cmd", box.sink());
    std::atomic<int> winners{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        // `i` is captured by value because the loop variable changes; `responder` and `winners`
        // are shared by reference.
        threads.emplace_back([&, i] {
            if (i % 2 == 0 ? responder.resolve(i) : responder.reject(i)) {
                ++winners;
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(winners, 1);
    EXPECT_EQ(box.answers().size(), 1U);
}

// Copies share one answered state, so destroying `copy` while `responder` lives sends nothing;
// only when the last copy goes does the rejection naming get_friends arrive.
TEST(ResponderTest, DroppedUnansweredRejectsOnceTheLastCopyGoes) {
    AnswerBox box;
    {
        const Responder responder("get_friends", box.sink());
        {
            const Responder copy =
                responder;  // NOLINT(performance-unnecessary-copy-initialization)
        }
        EXPECT_TRUE(box.answers().empty()) << "a copy going away must not answer";
    }
    EXPECT_EQ(box.answers(), std::vector<Answer>{rejected(
                                 "INTERNAL_ERROR: command get_friends ended without an answer")});

    // A responder that answered before it was destroyed adds no rejection, so the box holds just
    // the resolve.
    AnswerBox answered_box;
    {
        const Responder responder("cmd", answered_box.sink());
        responder.resolve(nullptr);
    }
    EXPECT_EQ(answered_box.answers(), std::vector<Answer>{resolved(nullptr)});
}

// The sink throws on delivery, yet the first resolve still counts as the answer and returns true,
// so the second is refused.
TEST(ResponderTest, ASinkThatThrowsStillUsesTheChannelUp) {
    const Responder responder("cmd", [](Answer) { throw std::runtime_error("transport gone"); });
    EXPECT_TRUE(responder.resolve(1));
    EXPECT_FALSE(responder.resolve(2));
}

// A dispatcher over a table of the test's own commands.
class DispatcherTest : public ::testing::Test {
  protected:
    // CommandTable::create returns a result that carries an error text on failure, and ASSERT_TRUE
    // then stops SetUp with that text. `table` and `dispatcher` are optionals so they are built
    // only after validation. The dispatcher is given `*table`, and because it is declared after
    // `table` it is destroyed first.
    void SetUp() override {
        auto built = CommandTable::create({
            {"echo_sync",
             CommandKind::sync,
             {text_arg("word")},
             [this](CommandContext& context) -> CommandResult {
                 // Remembered so the test can prove that a sync command ran on the dispatching
                 // thread.
                 sync_thread = std::this_thread::get_id();
                 return json(*context.args.text("word"));
             }},
            {"slow_async",
             CommandKind::async,
             {text_arg("word")},
             [this](CommandContext& context) -> CommandResult {
                 // Entering before the wait lets the test see that both tasks are inside at once
                 // while they are still blocked. If the gate's ten-second limit passes, `released`
                 // is false and the command rejects instead of hanging.
                 async_threads_seen.enter();
                 const bool released = release_slow.wait();
                 async_threads_seen.leave();
                 if (!released) {
                     return reject("never released");
                 }
                 return json(*context.args.text("word"));
             }},
            {"throws_sync",
             CommandKind::sync,
             {},
             [](CommandContext&) -> CommandResult { throw std::runtime_error("boom"); }},
            {"throws_async",
             CommandKind::async,
             {},
             [](CommandContext&) -> CommandResult { throw 42; }},
            {"refuses",
             CommandKind::in_dispatcher,
             {},
             [](CommandContext&) -> CommandResult { return reject("CLIENT_RUNNING"); }},
            {"unbuilt", CommandKind::async, {u32_arg("ramMb")}, not_implemented},
        });
        ASSERT_TRUE(built) << built.error();
        table.emplace(std::move(built).value());
        dispatcher.emplace(*table, runtime, [](std::string_view) {});
    }

    // Opening the gate first lets any slow_async body still waiting return at once rather than sit
    // out the gate's limit.
    void TearDown() override {
        release_slow.open();
        runtime.shutdown();
    }

    // Dispatches and waits for the single answer.
    Answer call(const std::string& command, json args = json::object()) {
        AnswerBox box;
        // For a known name dispatch returns true. box.wait gives an empty optional when nothing
        // came, and the value_or fallback makes the comparison fail instead of crashing.
        EXPECT_TRUE(dispatcher->dispatch(app, make_invocation(command, std::move(args), box)));
        auto answer = box.wait();
        EXPECT_TRUE(answer) << command << " was never answered";
        EXPECT_EQ(box.answers().size(), 1U) << command << " was answered more than once";
        return answer.value_or(Answer{Answer::Kind::rejected, "no answer"});
    }

    FakeApp app;
    AsyncRuntime runtime;
    std::optional<CommandTable> table;
    std::optional<Dispatcher> dispatcher;
    Gate release_slow;
    Counter async_threads_seen;
    std::thread::id sync_thread;
};

// Both slow tasks must arrive before either is released, which proves they overlap; the sync echo
// is then answered in place while both still wait.
TEST_F(DispatcherTest, SlowAsyncCommandsRunTogetherWhileASyncCommandAnswersInPlace) {
    AnswerBox first;
    AnswerBox second;
    ASSERT_TRUE(dispatcher->dispatch(app, make_invocation("slow_async", {{"word", "a"}}, first)));
    ASSERT_TRUE(dispatcher->dispatch(app, make_invocation("slow_async", {{"word", "b"}}, second)));
    ASSERT_TRUE(async_threads_seen.wait_for_arrivals(2)) << "the two tasks did not run at once";

    AnswerBox quick;
    ASSERT_TRUE(dispatcher->dispatch(app, make_invocation("echo_sync", {{"word", "now"}}, quick)));
    // Answered before dispatch returned, on this thread, while both slow tasks still wait.
    EXPECT_EQ(quick.answers(), std::vector<Answer>{resolved("now")});
    EXPECT_EQ(sync_thread, std::this_thread::get_id());
    EXPECT_TRUE(first.answers().empty());
    EXPECT_TRUE(second.answers().empty());

    release_slow.open();
    EXPECT_EQ(first.wait(), resolved("a"));
    EXPECT_EQ(second.wait(), resolved("b"));
}

// A std::exception's message is put into the rejection, and a non-std throw (the int 42) becomes
// "unknown exception". The echo afterwards shows the dispatcher still serves commands.
TEST_F(DispatcherTest, AThrowingCommandIsRejectedOnceAndTheNextCommandStillRuns) {
    EXPECT_EQ(call("throws_sync"), rejected("INTERNAL_ERROR: command throws_sync failed: boom"));
    EXPECT_EQ(call("throws_async"),
              rejected("INTERNAL_ERROR: command throws_async failed: unknown exception"));
    EXPECT_EQ(call("echo_sync", {{"word", "still here"}}), resolved("still here"));
}

TEST_F(DispatcherTest, ARefusalRejectsWithItsText) {
    EXPECT_EQ(call("refuses"), rejected("CLIENT_RUNNING"));
}

// Arguments are checked before the stub runs: 4096 fits a u32 and reaches NOT_IMPLEMENTED, while
// -1 fails the check with the parser's text.
TEST_F(DispatcherTest, AnUnbuiltCommandChecksItsArgumentsFirst) {
    EXPECT_EQ(call("unbuilt", {{"ramMb", 4096}}), rejected("NOT_IMPLEMENTED: unbuilt"));
    EXPECT_EQ(call("unbuilt", {{"ramMb", -1}}),
              rejected("invalid args `ramMb` for command `unbuilt`: invalid value: integer `-1`, "
                       "expected u32"));
}

// The missing `word` key is rejected, and the zero arrival count shows the body never entered.
TEST_F(DispatcherTest, AnArgumentErrorOfAnAsyncCommandArrivesFromItsTask) {
    EXPECT_EQ(call("slow_async"),
              rejected("invalid args `word` for command `slow_async`: command slow_async missing "
                       "required key word"));
    EXPECT_EQ(async_threads_seen.arrived(), 0U) << "the body ran despite the argument error";
}

// Lookup is case-sensitive, so "Echo_sync" matches nothing and dispatch returns false without
// answering. `kept` holds a copy of the responder so that destroying the moved invocation does not
// send the drop rejection during the check.
TEST_F(DispatcherTest, AnUnknownNameIsLeftUnansweredForTheHost) {
    AnswerBox box;
    Invocation invocation = make_invocation("Echo_sync", json::object(), box);
    const Responder kept = invocation.responder;
    EXPECT_FALSE(dispatcher->dispatch(app, std::move(invocation)));
    EXPECT_TRUE(box.answers().empty());
    EXPECT_FALSE(kept.answered());
}

// Once the runtime is stopped, an async command is rejected with the runtime's text wrapped in the
// usual INTERNAL_ERROR prefix.
TEST_F(DispatcherTest, AnAsyncCommandAfterTheRuntimeStoppedIsRejected) {
    runtime.shutdown();
    EXPECT_EQ(call("slow_async", {{"word", "late"}}),
              rejected("INTERNAL_ERROR: command slow_async failed: the asynchronous runtime has "
                       "stopped"));
}

TEST(CommandNotFoundTest, TheHostRefusesAnUnknownNameWithTheNotFoundText) {
    // The name is embedded verbatim, so the trailing space in "get_modes " yields two spaces
    // before "not found".
    EXPECT_EQ(host::command_not_found_text("get_modes "), "Command get_modes  not found");

    FakeApp app;
    AnswerBox box;
    // handle_invocation answers an unknown name itself with the not-found text.
    handle_invocation(app, make_invocation("no_such_command", json::object(), box));
    EXPECT_EQ(box.answers(), std::vector<Answer>{rejected("Command no_such_command not found")});
}

}  // namespace
}  // namespace kelvaran
