/*
 * Exercises AsyncRuntime's pool: tasks given to spawn run on worker threads that are added as
 * needed up to max_threads, become idle, retire after idle_keep_alive, and are started again by
 * new work. Tasks are coordinated with Gate and Counter, and outcomes are polled with eventually
 * instead of fixed sleeps. Further cases cover exceptions passed to report_task_failure, shutdown
 * dropping queued tasks so their responders reject, and spawn_blocking handles whose wait gives
 * the value or the thrown message.
 */
#include "main/async_runtime.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "main/answer_box.hpp"
#include "main/gate.hpp"

namespace kelvaran {
namespace {

using testing::AnswerBox;
using testing::Counter;
using testing::eventually;
using testing::Gate;

// Short enough that idle workers retire within an eventually wait.
constexpr std::chrono::milliseconds kShortKeepAlive{20};

// Options with a thread cap and keep-alive; every other field keeps its RuntimeOptions default.
RuntimeOptions limits(std::size_t max_threads,
                      std::chrono::milliseconds keep_alive = kRuntimeIdleKeepAlive) {
    RuntimeOptions options;
    options.max_threads = max_threads;
    options.idle_keep_alive = keep_alive;
    return options;
}

TEST(AsyncRuntimeTest, RunsManyBlockingTasksAtOnce) {
    AsyncRuntime runtime;
    constexpr std::size_t kTasks = 48;
    Counter counter;
    Gate all_in;
    std::atomic<std::size_t> done{0};
    for (std::size_t i = 0; i < kTasks; ++i) {
        ASSERT_TRUE(runtime.spawn([&] {
            counter.enter();
            // Each task blocks until every one of them has started: only a pool that runs them
            // all at once gets past this.
            all_in.wait();
            counter.leave();
            ++done;
        }));
    }
    // All 48 tasks must enter before the gate opens; a pool running fewer at once would time out
    // here, and a peak of 48 inside confirms they overlapped.
    ASSERT_TRUE(counter.wait_for_arrivals(kTasks));
    all_in.open();
    ASSERT_TRUE(eventually([&] { return done.load() == kTasks; }));
    EXPECT_EQ(counter.most_inside(), kTasks);
}

TEST(AsyncRuntimeTest, NeverRunsMoreThreadsThanItsCapAndStillRunsEveryTask) {
    AsyncRuntime runtime(limits(3, kShortKeepAlive));
    Counter counter;
    std::atomic<std::size_t> done{0};
    for (int i = 0; i < 12; ++i) {
        ASSERT_TRUE(runtime.spawn([&] {
            counter.enter();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            counter.leave();
            ++done;
        }));
        // Checked after every spawn, so the cap must hold while the queue is still filling, not
        // only at the end.
        EXPECT_LE(runtime.thread_count(), 3U);
    }
    ASSERT_TRUE(eventually([&] { return done.load() == 12; }));
    // Twelve 5 ms tasks on at most three workers need at least four rounds, yet the peak inside
    // must stay at or below 3.
    EXPECT_LE(counter.most_inside(), 3U);
}

TEST(AsyncRuntimeTest, IdleThreadsRetireAndNewWorkStartsThemAgain) {
    AsyncRuntime runtime(limits(kRuntimeMaxThreads, kShortKeepAlive));
    Gate release;
    Counter counter;
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(runtime.spawn([&] {
            counter.enter();
            release.wait();
        }));
    }
    ASSERT_TRUE(counter.wait_for_arrivals(4));
    EXPECT_EQ(runtime.thread_count(), 4U);
    release.open();
    // Once released, all four workers go idle and, with a 20 ms keep-alive, each one retires.
    ASSERT_TRUE(eventually([&] { return runtime.thread_count() == 0; }));

    std::atomic<bool> ran{false};
    ASSERT_TRUE(runtime.spawn([&] { ran = true; }));
    ASSERT_TRUE(eventually([&] { return ran.load(); }));
}

TEST(AsyncRuntimeTest, ReusesAnIdleThreadInsteadOfStartingAnother) {
    AsyncRuntime runtime;
    std::atomic<int> done{0};
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(runtime.spawn([&] { ++done; }));
        // Waiting until the single worker is idle before the next spawn lets it take the next
        // task; without that wait the runtime could start a second thread.
        ASSERT_TRUE(eventually([&] { return done.load() == i + 1 && runtime.idle_count() == 1; }));
    }
    EXPECT_EQ(runtime.thread_count(), 1U);
}

TEST(AsyncRuntimeTest, CatchesWhatATaskThrowsAndGoesOn) {
    std::mutex mutex;
    std::vector<std::string> reports;
    RuntimeOptions options = limits(1);
    options.report_task_failure = [&](std::string_view text) {
        std::lock_guard lock(mutex);
        reports.emplace_back(text);
    };
    AsyncRuntime runtime(options);
    ASSERT_TRUE(runtime.spawn([] { throw std::runtime_error("disk on fire"); }));
    ASSERT_TRUE(runtime.spawn([] { throw 42; }));
    std::atomic<bool> ran{false};
    ASSERT_TRUE(runtime.spawn([&] { ran = true; }));
    ASSERT_TRUE(eventually([&] { return ran.load(); }));
    std::lock_guard lock(mutex);
    // A std::exception is reported by its what() text, anything else (here the int 42) as "unknown
    // exception", and the third task running shows that the only worker survived both.
    EXPECT_EQ(reports, (std::vector<std::string>{"disk on fire", "unknown exception"}));
}

TEST(AsyncRuntimeTest, ShutdownDropsQueuedTasksSoTheirPagesAreAnsweredAndRefusesNewOnes) {
    AsyncRuntime runtime(limits(1));
    Gate release;
    Counter running;
    ASSERT_TRUE(runtime.spawn([&] {
        running.enter();
        release.wait();
    }));
    ASSERT_TRUE(running.wait_for_arrivals(1));

    AnswerBox box;
    std::atomic<bool> queued_ran{false};
    ASSERT_TRUE(runtime.spawn([&queued_ran, responder = Responder("get_friends", box.sink())] {
        queued_ran = true;
        responder.resolve(true);
    }));

    // shutdown runs on its own thread because it waits for the running task, which stays blocked
    // until release opens below.
    std::thread stopper([&] { runtime.shutdown(); });
    // The queued task is destroyed unrun before shutdown waits for the running one.
    auto answer = box.wait();
    release.open();
    stopper.join();

    ASSERT_TRUE(answer);
    // Destroying the unrun task destroys its responder, and the page then receives the unanswered
    // rejection for its command.
    EXPECT_EQ(*answer, testing::rejected(unanswered_rejection_text("get_friends")));
    EXPECT_FALSE(queued_ran);
    // After shutdown, spawn refuses work and no workers remain.
    EXPECT_FALSE(runtime.spawn([] {}));
    EXPECT_EQ(runtime.thread_count(), 0U);
}

TEST(AsyncRuntimeTest, SpawnBlockingGivesTheValueOrWhatTheWorkThrew) {
    AsyncRuntime runtime;
    auto value = runtime.spawn_blocking([] { return 6 * 7; });
    auto thrown = runtime.spawn_blocking([]() -> std::string { throw std::runtime_error("503"); });
    std::atomic<bool> ran{false};
    auto nothing = runtime.spawn_blocking([&] { ran = true; });
    auto move_only = runtime.spawn_blocking([owned = std::make_unique<int>(7)] { return *owned; });

    auto got = value.wait();
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, 42);
    EXPECT_EQ(thrown.wait().error(), "503");
    // Work returning void gives a success with no value.
    EXPECT_TRUE(nothing.wait());
    EXPECT_TRUE(ran);
    EXPECT_EQ(move_only.wait().value(), 7);
    // Waiting again gives the same outcome without running the work again.
    EXPECT_EQ(value.wait().value(), 42);
}

TEST(AsyncRuntimeTest, WaitingOnBlockingWorkFromAFullPoolRunsItInsteadOfDeadlocking) {
    // With a cap of one, the outer task occupies the only worker.
    AsyncRuntime runtime(limits(1));
    AnswerBox box;
    ASSERT_TRUE(runtime.spawn([&runtime, responder = Responder("fetch_skin", box.sink())] {
        // The only thread is this one: the work can start only if the waiter runs it.
        auto work = runtime.spawn_blocking([] { return std::string("data:image/png;base64,"); });
        responder.resolve(work.wait().value());
    }));
    auto answer = box.wait();
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, testing::resolved("data:image/png;base64,"));
}

TEST(AsyncRuntimeTest, BlockingWorkStillRunsWhenTheRuntimeHasStopped) {
    AsyncRuntime runtime;
    runtime.shutdown();
    auto work = runtime.spawn_blocking([] { return 5; });
    EXPECT_EQ(work.wait().value(), 5);
}

}  // namespace
}  // namespace kelvaran
