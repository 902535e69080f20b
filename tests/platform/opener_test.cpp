/*
 * Checks the opener from make_system_opener against a fake xdg-open that FakeXdgOpen puts first on
 * PATH. Each test builds a fake whose shell tail decides how it ends, calls open, and then reads
 * what the fake wrote to its output file: the argument count on one line, then every argument
 * ended by a 0x01 byte. The fake also writes its shell's process id to a sibling .pid file, so a
 * test can find and end a fake that is still running.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "platform/process.hpp"
#include "platform/system_opener.hpp"
#include "support/test_dirs.hpp"

namespace kelvaran::platform {
namespace {

using ::testing::HasSubstr;
using testing::read_file;
using testing::ScopedEnv;
using testing::TempDir;

// A stand-in xdg-open first on PATH: it writes its argument count and each argument followed by
// a 0x01 byte to a file, then runs `tail` (exit code, or a longer stay).
class FakeXdgOpen {
  public:
    // Prepending dir_/bin to PATH makes the shell find this script before any other xdg-open.
    // Members are built in declaration order, so dir_ exists before path_ and out_ read it.
    explicit FakeXdgOpen(const std::string& tail = "exit 0")
        : path_("PATH", (dir_ / "bin").string() + ":" + std::getenv("PATH")),
          out_("KELVARAN_FAKE_OPEN_OUT", (dir_ / "out").string()) {
        // The script first writes its pid ($$) and a newline, then overwrites out with "$#" and
        // appends each argument. The tail runs last, so an exec in the tail keeps the same pid.
        testing::write_file(
            dir_ / "bin" / "xdg-open",
            "#!/bin/sh\n"
            "echo $$ > \"$KELVARAN_FAKE_OPEN_OUT.pid\"\n"
            "printf '%s\\n' \"$#\" > \"$KELVARAN_FAKE_OPEN_OUT\"\n"
            "for a; do printf '%s\\001' \"$a\" >> \"$KELVARAN_FAKE_OPEN_OUT\"; done\n" +
                tail + "\n");
        // owner_all gives the owner read, write and execute, and the PATH lookup needs execute to
        // run the script.
        std::filesystem::permissions(dir_ / "bin" / "xdg-open", std::filesystem::perms::owner_all);
    }
    // The out file exists only once the script has run, so a test can check that open never
    // started it.
    bool ran() const { return std::filesystem::exists(dir_ / "out"); }
    std::string received() const { return read_file(dir_ / "out"); }
    // The fake's process id, once it has written it (it may still be starting).
    ProcessId pid() const {
        // Polls up to 1000 times, 10 ms apart, which is about ten seconds in all. The text counts
        // only once its newline has arrived, so a half-written number is never parsed.
        for (int i = 0; i < 1000; ++i) {
            const std::string text = read_file(dir_ / "out.pid");
            if (text.ends_with('\n')) {
                return std::stoull(text);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // 0 means the fake never wrote its id in time, and callers treat 0 as a failure.
        return 0;
    }

  private:
    TempDir dir_;
    ScopedEnv path_;
    ScopedEnv out_;
};

// Each target holds spaces, quotes, backticks, $() or ;, which any shell parse would split or run.
// The expected text is one argument equal to the target: "1\n", then the target, then 0x01.
TEST(SystemOpener, HandsTheTargetOverAsOneUntouchedArgument) {
    for (const std::string target :
         {"https://example.net/a b?x=1&y=$(id)", "/tmp/a folder/; rm -rf x", "`reboot` | cat",
          "file:///home/u/.Kelvaran/logs", "'\"*?"}) {
        FakeXdgOpen fake;
        Status opened = make_system_opener()->open(target);
        ASSERT_TRUE(opened) << opened.error();
        EXPECT_EQ(fake.received(), "1\n" + target + "\x01") << target;
    }
}

// Exit codes 3 and 4 have their own wording, and any other code is reported by number. A fake
// killed with SIGKILL is reported as signal 9.
TEST(SystemOpener, FailuresOfTheHandlerAreErrors) {
    struct Case {
        const char* tail;
        const char* error;
    };
    for (const Case& c : {Case{"exit 3", "no program to open it was found"},
                          Case{"exit 4", "the program to open it failed"},
                          Case{"exit 9", "xdg-open ended with exit code 9"},
                          Case{"kill -KILL $$", "xdg-open ended with signal 9"}}) {
        FakeXdgOpen fake(c.tail);
        Status opened = make_system_opener()->open("https://example.net/");
        ASSERT_FALSE(opened) << c.tail;
        EXPECT_THAT(opened.error(), HasSubstr(c.error));
    }
}

TEST(SystemOpener, NoXdgOpenIsAnError) {
    TempDir empty;
    ScopedEnv path("PATH", empty.path().string());
    Status opened = make_system_opener()->open("https://example.net/");
    ASSERT_FALSE(opened);
    EXPECT_THAT(opened.error(), HasSubstr("Program not found: xdg-open"));
}

// An empty target or one starting with '-' is refused before any program starts. ran() shows this,
// because the out file never appears.
TEST(SystemOpener, RefusesTargetsXdgOpenWouldReadAsOptions) {
    for (const char* target : {"", "--help", "-x"}) {
        FakeXdgOpen fake;
        EXPECT_FALSE(make_system_opener()->open(target)) << target;
        EXPECT_FALSE(fake.ran()) << target;
    }
}

// A handler still running when the 100 ms given are up counts as started. The test then finds the
// fake, which exec has turned into sleep, by its pid and ends it.
TEST(SystemOpener, AHandlerStillInTheForegroundCountsAsStarted) {
    FakeXdgOpen fake("exec sleep 30");
    Status opened =
        make_system_opener(std::chrono::milliseconds(100))->open("https://example.net/");
    ASSERT_TRUE(opened) << opened.error();
    const ProcessId pid = fake.pid();
    ASSERT_NE(pid, 0u);
    EXPECT_TRUE(process_exists(pid));
    EXPECT_TRUE(kill_process(pid));
}

}  // namespace
}  // namespace kelvaran::platform
