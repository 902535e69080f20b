/*
 * Tests the quit sequence with the real lockfile reader, game check and process kill wired in
 * through QuitServices, replacing only the clearing of presence. A real sleep child stands in for
 * the game. One started under the data root's instances folder is killed. One started elsewhere,
 * with its pid in the lock, is spared, and the lock is removed in both cases. A lock that holds no
 * readable pid is left untouched. Two tests bound how long the sequence waits for presence to
 * clear, and a table pins down how a pid is read from the lock.
 */
#include "tray/quit.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "launcher/lockfile.hpp"
#include "platform/process.hpp"
#include "support/fake_app.hpp"
#include "support/test_dirs.hpp"

namespace kelvaran {
namespace {

using namespace std::chrono_literals;

// The tests differ only in this folder: a child under root/instances is treated as the game, and
// one elsewhere as an unrelated process.
platform::Child start_sleep(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    platform::SpawnOptions options;
    options.program = "sleep";
    options.arguments = {"30"};
    options.working_dir = folder;
    auto child = platform::spawn(options);
    // EXPECT is used here because gtest's ASSERT macros cannot be used in a function that returns
    // a value.
    EXPECT_TRUE(child) << child.error();
    return std::move(child).value();
}

// Fixes the data root, wires in the real reader, check and kill, and makes presence clearing
// report done at once. As a result, only the tests that replace clear_presence have to wait.
QuitServices real_services(const std::filesystem::path& data_root) {
    QuitServices services;
    services.data_root = [data_root]() -> Result<std::filesystem::path> { return data_root; };
    services.read_lockfile_pid = read_lockfile_pid;
    services.is_our_game = is_game_client_of;
    services.kill_process_by_pid = platform::kill_process;
    services.clear_presence = [](host::App&, std::function<void()> done) { done(); };
    return services;
}

TEST(QuitSequence, KillsTheGameThisLauncherStartedAndRemovesTheLock) {
    testing::TempDir root;
    auto game = start_sleep(root / "instances" / ".survival");
    // The pid is followed by a newline, which the reader accepts.
    testing::write_file(root / "runtime.lock", std::to_string(game.pid()) + "\n");
    testing::FakeApp app;
    run_quit_sequence(app, real_services(root.path()));
    auto status = game.wait_for(5s);
    // The outer result is the wait itself, and the inner optional is empty if the child was still
    // running at the deadline. Both must be set, and the exit must come from a signal.
    ASSERT_TRUE(status && status->has_value());
    EXPECT_TRUE((*status)->signal.has_value());
    EXPECT_FALSE(std::filesystem::exists(root / "runtime.lock"));
    EXPECT_EQ(app.exit_code(), 0);
}

TEST(QuitSequence, NeverKillsAnUnrelatedProcessThatReusedThePid) {
    testing::TempDir root;
    testing::TempDir elsewhere;
    auto stranger = start_sleep(elsewhere.path());
    testing::write_file(root / "runtime.lock", std::to_string(stranger.pid()));
    testing::FakeApp app;
    run_quit_sequence(app, real_services(root.path()));
    // The stranger survives, yet the lock is still removed because its pid does not belong to our
    // game.
    EXPECT_TRUE(platform::process_exists(stranger.pid()));
    EXPECT_FALSE(std::filesystem::exists(root / "runtime.lock")) << "the lock was stale";
    EXPECT_EQ(app.exit_code(), 0);
    // The test kills its own child afterwards so that it does not outlive the test.
    ASSERT_TRUE(stranger.kill());
    (void)stranger.wait();
}

TEST(QuitSequence, LeavesAPlaceholderOrUnreadableLockAlone) {
    // None of these yields a pid: a placeholder, empty text, a negative number, trailing letters
    // and a value beyond 64 bits. Each case gets a fresh folder.
    for (const char* content : {"PENDING", "", "-5", "12abc", "99999999999999999999999"}) {
        testing::TempDir root;
        testing::write_file(root / "runtime.lock", content);
        testing::FakeApp app;
        bool killed = false;
        auto services = real_services(root.path());
        // The kill is replaced, so a wrong decision only sets a flag and never hits a real
        // process.
        services.kill_process_by_pid = [&](std::uint64_t) { return killed = true; };
        run_quit_sequence(app, services);
        EXPECT_FALSE(killed) << content;
        EXPECT_EQ(testing::read_file(root / "runtime.lock"), content);
        EXPECT_EQ(app.exit_code(), 0);
    }
}

TEST(QuitSequence, WaitsForThePresenceRequestOnlyUntilTheDeadline) {
    testing::TempDir root;
    testing::FakeApp app;
    auto services = real_services(root.path());
    // This overrides the default deadline, which the last assertion pins at 2000 ms.
    services.presence_wait = 300ms;
    std::function<void()> kept;  // a request that hangs: its signal never comes
    services.clear_presence = [&](host::App&, std::function<void()> done) {
        // done is moved out and kept alive, so the signal is neither called nor dropped until the
        // test ends.
        kept = std::move(done);
    };
    const auto started = std::chrono::steady_clock::now();
    run_quit_sequence(app, services);
    const auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_GE(waited, 300ms);
    // The upper bound leaves room for a slow machine while showing that the wait stopped at the
    // 300 ms deadline.
    EXPECT_LT(waited, 3s);
    EXPECT_EQ(app.exit_code(), 0);
    EXPECT_EQ(kPresenceClearWait, 2000ms);
}

TEST(QuitSequence, ADroppedPresenceSignalEndsTheWaitAtOnce) {
    testing::TempDir root;
    testing::FakeApp app;
    auto services = real_services(root.path());
    services.presence_wait = 10s;
    // The callback is destroyed on another thread without ever being called. The sequence treats
    // that drop as the end of the wait instead of waiting out the 10 s deadline.
    services.clear_presence = [](host::App&, std::function<void()> done) {
        std::thread([done = std::move(done)]() mutable { done = nullptr; }).detach();
    };
    const auto started = std::chrono::steady_clock::now();
    run_quit_sequence(app, services);
    // 5 s is half the configured deadline, so passing shows that the wait ended early.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    EXPECT_EQ(app.exit_code(), 0);
}

TEST(Lockfile, ReadsThePidTheWayTheLauncherWritesIt) {
    struct Case {
        const char* content;
        std::optional<std::uint64_t> pid;
    };
    // Leading spaces, a trailing CRLF and a leading plus sign are accepted. The whole value must
    // be one unsigned 64-bit number: UINT64_MAX passes, one more fails, and so do inner spaces, a
    // minus sign and a sign with no digits.
    const Case cases[] = {{"1234", 1234},
                          {" 1234\r\n", 1234},
                          {"+77", 77},
                          {"18446744073709551615", UINT64_MAX},
                          {"18446744073709551616", {}},
                          {"PENDING", {}},
                          {"", {}},
                          {"+", {}},
                          {"12 34", {}},
                          {"-1", {}}};
    for (const auto& c : cases) {
        testing::TempDir dir;
        testing::write_file(dir / "runtime.lock", c.content);
        EXPECT_EQ(read_lockfile_pid(dir / "runtime.lock"), c.pid) << c.content;
    }
    // A missing file gives no pid, the same as unreadable content.
    EXPECT_EQ(read_lockfile_pid("/no/such/runtime.lock"), std::nullopt);
}

}  // namespace
}  // namespace kelvaran
