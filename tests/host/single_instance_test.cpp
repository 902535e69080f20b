/*
 * Checks the single-instance handshake for a name inside a runtime folder. The first call gets a
 * guard and later receives, through its callback, the arguments and working directory of any start
 * made while it lives. A second call during that time comes back handed_over with no guard. Once
 * the first guard ends, the name can be taken again, and the runtime folder is left readable only
 * by its owner.
 */
#include "host/single_instance.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "support/test_dirs.hpp"

namespace kelvaran::host {
namespace {

// Records what the first instance's callback is given; it may be called from another thread, so it
// appends under the mutex and wakes waiters through the condition variable.
struct Received {
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<std::vector<std::string>> args;
    std::vector<std::string> dirs;

    SecondInstanceCallback callback() {
        return [this](std::vector<std::string> a, std::string dir) {
            std::lock_guard lock(mutex);
            args.push_back(std::move(a));
            dirs.push_back(std::move(dir));
            arrived.notify_all();
        };
    }
    // Waits up to five seconds for at least count deliveries and returns false on timeout, so a
    // lost hand-over fails the test instead of hanging it.
    bool wait_for(std::size_t count) {
        std::unique_lock lock(mutex);
        return arrived.wait_for(lock, std::chrono::seconds(5),
                                [&] { return args.size() >= count; });
    }
};

TEST(SingleInstance, SecondStartHandsItsArgumentsToTheFirst) {
    testing::TempDir dir;
    Received received;
    auto first =
        acquire_single_instance("com.example.test", dir.path(), {}, "/", received.callback());
    ASSERT_TRUE(first) << first.error();
    ASSERT_TRUE(first->guard);
    EXPECT_FALSE(first->handed_over);

    auto second = acquire_single_instance("com.example.test", dir.path(), {"--ignored", "x y"},
                                          "/some/where", [](auto, auto) { FAIL(); });
    ASSERT_TRUE(second) << second.error();
    EXPECT_TRUE(second->handed_over);
    EXPECT_FALSE(second->guard);

    ASSERT_TRUE(received.wait_for(1));
    EXPECT_EQ(received.args[0], (std::vector<std::string>{"--ignored", "x y"}));
    EXPECT_EQ(received.dirs[0], "/some/where");
}

TEST(SingleInstance, TheNameIsFreeAgainOnceTheFirstEnds) {
    testing::TempDir dir;
    {
        auto first =
            acquire_single_instance("com.example.test", dir.path(), {}, "/", [](auto, auto) {});
        ASSERT_TRUE(first && first->guard);
    }
    // The socket of the ended instance may still be on disk; it does not count as a running one.
    auto again =
        acquire_single_instance("com.example.test", dir.path(), {}, "/", [](auto, auto) {});
    ASSERT_TRUE(again) << again.error();
    EXPECT_TRUE(again->guard);
    EXPECT_FALSE(again->handed_over);
}

TEST(SingleInstance, TheRuntimeFolderIsPrivate) {
    testing::TempDir dir;
    const auto folder = dir / "runtime";
    auto first = acquire_single_instance("com.example.test", folder, {}, "/", [](auto, auto) {});
    ASSERT_TRUE(first) << first.error();
    const auto perms = std::filesystem::status(folder).permissions();
    // Masking with perms::all drops the special bits, so this requires exactly owner read, write
    // and execute (0700) and nothing for group or others.
    EXPECT_EQ(perms & std::filesystem::perms::all, std::filesystem::perms::owner_all);
}

}  // namespace
}  // namespace kelvaran::host
