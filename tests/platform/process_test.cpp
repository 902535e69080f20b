/*
 * Exercises the process layer against real programs such as sleep, sh, true, env and printf. It
 * covers spawning with pipes, null streams, a working folder and an environment, then waiting,
 * killing and reading process facts from the system. Helpers build common SpawnOptions: shell runs
 * a script through sh -c, and start_sleep launches a 30 s sleep that each test must end itself.
 * run_captured pipes standard output and reads it to its end before waiting. Other tests check ids
 * that must never be found or signalled, and that children start without inherited descriptors or
 * ignored signals.
 */
#include "platform/process.hpp"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <future>
#include <thread>

#include "platform/memory.hpp"
#include "support/test_dirs.hpp"

namespace kelvaran::platform {
namespace {

using ::testing::HasSubstr;
using testing::TempDir;

// Runs the program to its end with standard output captured.
struct Finished {
    ExitStatus status;
    std::string out;
};

// Takes options by value, so forcing stdout to a pipe leaves the caller's copy alone. Output is
// read to its end before wait, because a child that fills the pipe would block and never exit.
// Failures are recorded by EXPECT and give a default status and empty output instead of aborting.
Finished run_captured(SpawnOptions options) {
    options.stdout_mode = Stdio::pipe;
    auto child = spawn(options);
    EXPECT_TRUE(child) << child.error();
    if (!child) {
        return {};
    }
    auto out = child->stdout_pipe().read_to_end();
    EXPECT_TRUE(out) << out.error();
    auto status = child->wait();
    EXPECT_TRUE(status) << status.error();
    return {status ? *status : ExitStatus{}, out ? *out : ""};
}

// The third argument "sh" becomes $0 of the script, so any extra arguments arrive as $1, $2 and
// onwards.
SpawnOptions shell(const std::string& script, std::vector<std::string> arguments = {}) {
    SpawnOptions options;
    options.program = "sh";
    options.arguments = {"-c", script, "sh"};
    options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
    return options;
}

// Throws on failure because gtest's ASSERT macros work only in functions returning void.
Child start_sleep(const std::filesystem::path& working_dir = {}) {
    SpawnOptions options;
    options.program = "sleep";
    options.arguments = {"30"};
    options.working_dir = working_dir;
    auto child = spawn(options);
    if (!child) {
        throw std::runtime_error(child.error());
    }
    return std::move(child).value();
}

// The one-letter state of /proc/PID/stat, or ' ' when it cannot be read.
char proc_state(ProcessId pid) {
    // /proc/PID/stat holds the pid, then the name in parentheses, then the state letter. The name
    // may itself hold ')' or spaces, so the last ')' is searched for. In "42 (sleep) S 1" the last
    // ')' is at index 9, and text[11] is 'S'.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    // A file that cannot be read gives empty text, so rfind yields npos and the result is ' '.
    return close == std::string::npos || close + 2 >= text.size() ? ' ' : text[close + 2];
}

TEST(Process, SleepIsSeenListedMeasuredAndKilled) {
    Child child = start_sleep();
    const ProcessId pid = child.pid();
    EXPECT_TRUE(process_exists(pid));
    EXPECT_THAT(process_working_set_bytes(pid), ::testing::Optional(::testing::Gt(0u)));

    const auto processes = list_processes();
    auto listed = std::find_if(processes.begin(), processes.end(),
                               [&](const ProcessInfo& info) { return info.pid == pid; });
    ASSERT_NE(listed, processes.end());
    EXPECT_EQ(listed->name, "sleep");
    EXPECT_EQ(listed->executable.filename(), "sleep");

    // wait_for succeeds with false while the child is still running after 50 ms; that is not an
    // error.
    auto still_running = child.wait_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(still_running) << still_running.error();
    EXPECT_FALSE(*still_running);

    ASSERT_TRUE(child.kill());
    auto status = child.wait();
    ASSERT_TRUE(status) << status.error();
    EXPECT_EQ(status->signal, SIGKILL);
    EXPECT_EQ(status->describe(), "signal 9");
    // After wait has reaped the child, its id is gone, so both the existence check and the memory
    // reading fail.
    EXPECT_FALSE(process_exists(pid));
    EXPECT_FALSE(process_working_set_bytes(pid));
    // Once reaped the id may belong to someone else: a second kill must not send anything.
    EXPECT_TRUE(child.kill());
}

TEST(Process, AProgramReplacedWhileRunningIsListedUnderItsPath) {
    // As after a self-update: the running executable's file has been replaced by a new one.
    TempDir dir;
    const auto program = dir / "kelvaran-sleeper";
    // The copy gives the process a file of its own, so renaming over that file leaves other
    // programs untouched.
    std::filesystem::copy_file("/usr/bin/sleep", program);
    SpawnOptions options;
    options.program = program.string();
    options.arguments = {"30"};
    auto child = spawn(options);
    ASSERT_TRUE(child) << child.error();
    testing::write_file(dir / "new", "new version");
    // rename replaces the directory entry while the running process keeps its original file. The
    // listing must still report the original canonical path and name, even though that path now
    // holds different content.
    std::filesystem::rename(dir / "new", program);

    const auto processes = list_processes();
    auto listed = std::find_if(processes.begin(), processes.end(),
                               [&](const ProcessInfo& info) { return info.pid == child->pid(); });
    ASSERT_NE(listed, processes.end());
    EXPECT_EQ(listed->executable, std::filesystem::canonical(program));
    EXPECT_EQ(listed->name, "kelvaran-sleeper");
    ASSERT_TRUE(child->kill());
    ASSERT_TRUE(child->wait());
}

// Once wait has reaped the child, killing the same id by number must fail.
TEST(Process, KillProcessByIdEndsALiveProcess) {
    Child child = start_sleep();
    EXPECT_TRUE(kill_process(child.pid()));
    auto status = child.wait();
    ASSERT_TRUE(status) << status.error();
    EXPECT_EQ(status->describe(), "signal 9");
    EXPECT_FALSE(kill_process(child.pid()));
}

TEST(Process, IdsNoProcessHasAreNeverFoundNorSignalled) {
    // 0 and ids beyond pid_t would address this process group or every process through kill().
    std::promise<ProcessId> thread_id;
    std::promise<void> release;
    // The helper reports its kernel thread id and then blocks, so that id stays a live thread that
    // is not a process.
    std::thread helper([&] {
        thread_id.set_value(static_cast<ProcessId>(::syscall(SYS_gettid)));
        release.get_future().wait();
    });
    const ProcessId thread_only = thread_id.get_future().get();
    // The ids are zero, one beyond 32 bits, all ones, 0xFFFFFFFF (which is -1 as a 32-bit pid_t)
    // and a thread id.
    for (ProcessId pid :
         {ProcessId{0}, ProcessId{1} << 40, ~ProcessId{0}, ProcessId{0xFFFFFFFF}, thread_only}) {
        EXPECT_FALSE(process_exists(pid)) << pid;
        EXPECT_FALSE(kill_process(pid)) << pid;
        // A thread id may still have a working folder under /proc, so only the other ids must fail
        // there.
        EXPECT_FALSE(process_working_dir(pid) && pid != thread_only) << pid;
    }
    release.set_value();
    helper.join();
    // This process's own id must still be found, which shows the checks above do not simply fail
    // for every id.
    EXPECT_TRUE(process_exists(static_cast<ProcessId>(getpid())));
}

TEST(Process, AnEndedProcessNotYetReapedDoesNotExist) {
    SpawnOptions options;
    options.program = "true";
    auto child = spawn(options);
    ASSERT_TRUE(child) << child.error();
    // true exits at once but is not waited on, so it becomes a zombie ('Z'). The loop polls for
    // that state up to 500 times, 10 ms apart.
    for (int i = 0; i < 500 && proc_state(child->pid()) != 'Z'; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(proc_state(child->pid()), 'Z');
    // A zombie counts as gone and cannot be killed, yet wait still collects its successful status.
    EXPECT_FALSE(process_exists(child->pid()));
    EXPECT_FALSE(kill_process(child->pid()));
    auto status = child->wait();
    ASSERT_TRUE(status) << status.error();
    EXPECT_TRUE(status->success());
}

TEST(Process, ExitCodesAndSignalsAreReported) {
    struct Case {
        const char* script;
        const char* described;
        bool success;
    };
    // describe gives "exit code N" for an exit and "signal N" for a signal. Only exit code 0
    // counts as success.
    for (const Case& c :
         {Case{"exit 0", "exit code 0", true}, Case{"exit 3", "exit code 3", false},
          Case{"exit 255", "exit code 255", false}, Case{"kill -TERM $$", "signal 15", false},
          Case{"kill -SEGV $$", "signal 11", false}}) {
        const Finished finished = run_captured(shell(c.script));
        EXPECT_EQ(finished.status.describe(), c.described) << c.script;
        EXPECT_EQ(finished.status.success(), c.success) << c.script;
    }
}

TEST(Process, WaitingAndKillingFromTwoThreads) {
    Child child = start_sleep();
    // One thread blocks in wait while this one kills the child after 20 ms. The blocked wait and a
    // later try_wait must both report SIGKILL for the same reaped child.
    auto waited = std::async(std::launch::async, [&] { return child.wait(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(child.kill());
    auto status = waited.get();
    ASSERT_TRUE(status) << status.error();
    EXPECT_EQ(status->signal, SIGKILL);
    auto again = child.try_wait();
    ASSERT_TRUE(again);
    EXPECT_EQ((*again)->signal, SIGKILL);
}

TEST(Process, PipesCarryInputOutputAndErrorSeparately) {
    SpawnOptions options = shell("cat; printf 'to error' >&2");
    options.stdin_mode = Stdio::pipe;
    options.stdout_mode = Stdio::pipe;
    options.stderr_mode = Stdio::pipe;
    auto child = spawn(options);
    ASSERT_TRUE(child) << child.error();
    const std::string input(200'000, 'k');  // more than a pipe holds at once
    // Writing runs on its own thread because 200,000 bytes overflow the pipes. A single thread
    // that wrote everything before reading would block once cat's output pipe filled. Closing
    // stdin gives cat end of input, so cat can finish.
    auto writer = std::async(std::launch::async, [&] {
        Status written = child->stdin_pipe().write_all(input);
        child->stdin_pipe().close();
        return written;
    });
    // stdout is read to its end before stderr. The short stderr text waits in its pipe meanwhile.
    auto out = child->stdout_pipe().read_to_end();
    auto err = child->stderr_pipe().read_to_end();
    EXPECT_TRUE(writer.get());
    ASSERT_TRUE(out && err);
    EXPECT_EQ(*out, input);
    EXPECT_EQ(*err, "to error");
    EXPECT_TRUE(child->wait()->success());
}

TEST(Process, WritingToAChildThatStoppedReadingIsAnErrorNotADeath) {
    SpawnOptions options;
    options.program = "true";
    options.stdin_mode = Stdio::pipe;
    auto child = spawn(options);
    ASSERT_TRUE(child) << child.error();
    // The child has ended before the write, so the pipe has no reader. The write must return an
    // EPIPE error rather than the test dying of SIGPIPE.
    ASSERT_TRUE(child->wait());
    Status written = child->stdin_pipe().write_all(std::string(100'000, 'x'));
    ASSERT_FALSE(written);
    EXPECT_THAT(written.error(), HasSubstr("Broken pipe"));
}

TEST(Process, NullStreamsGiveEndOfInputAndSwallowOutput) {
    SpawnOptions options = shell("cat; echo done");
    // With stdin null, cat sees end of input at once and copies nothing, so only "done" reaches
    // stdout.
    options.stdin_mode = Stdio::null;
    options.stderr_mode = Stdio::null;
    const Finished finished = run_captured(options);
    EXPECT_EQ(finished.out, "done\n");
}

TEST(Process, WorkingFolderAndEnvironmentReachTheChild) {
    TempDir dir;
    SpawnOptions options;
    options.program = "/usr/bin/env";
    options.working_dir = dir.path();
    // A given environment replaces the parent's. env prints just these two entries, in the map's
    // sorted key order, and KELVARAN_PARENT_ONLY is absent.
    options.environment =
        std::map<std::string, std::string>{{"KELVARAN_A", "one two"}, {"DRI_PRIME", "1"}};
    testing::ScopedEnv parent_only("KELVARAN_PARENT_ONLY", "x");
    Finished finished = run_captured(options);
    // The environment given is the whole environment.
    EXPECT_EQ(finished.out, "DRI_PRIME=1\nKELVARAN_A=one two\n");

    // Without an environment the child inherits the parent's. pwd shows the working folder by its
    // canonical path.
    SpawnOptions inherit = shell("pwd; printf '%s' \"$KELVARAN_PARENT_ONLY\"");
    inherit.working_dir = dir.path();
    finished = run_captured(inherit);
    EXPECT_EQ(finished.out, std::filesystem::canonical(dir.path()).string() + "\nx");

    // current_environment reads this process's own environment, including the variable set above.
    auto environment = current_environment();
    EXPECT_EQ(environment["KELVARAN_PARENT_ONLY"], "x");
}

TEST(Process, ArgumentsReachTheChildLiterally) {
    TempDir dir;
    std::filesystem::create_directory(dir / "x");
    // Shell metacharacters, an empty string, a newline, the option-like -n and non-ASCII text must
    // all arrive byte for byte.
    const std::vector<std::string> arguments = {
        "; rm -rf x", "$(touch pwned)", "`touch pwned`", "a b  c", "'\"\\", "*", "", "\n",
        "-n",         "ünïcødé"};
    // Each argument is printed followed by a NUL byte.
    SpawnOptions options;
    options.program = "/usr/bin/printf";
    // The format ends each argument with 0x01, so empty and newline arguments still separate.
    // printf reuses the format for every remaining argument.
    options.arguments = {std::string("%s") + '\x01'};
    options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
    options.working_dir = dir.path();
    const Finished finished = run_captured(options);

    std::vector<std::string> received;
    std::string current;
    // Splits the output on 0x01. Every argument ends with the marker, so no text is left after the
    // last one.
    for (char c : finished.out) {
        if (c == '\x01') {
            received.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    EXPECT_EQ(received, arguments);
    // The x folder survives and no pwned file appears, so no argument was run as a command.
    EXPECT_TRUE(std::filesystem::is_directory(dir / "x"));
    EXPECT_FALSE(std::filesystem::exists(dir / "pwned"));
}

TEST(Process, WhatCannotBeStartedIsAnError) {
    TempDir dir;
    testing::write_file(dir / "not-executable", "#!/bin/sh\n");
    testing::write_file(dir / "no-format",
                        "\x7f"
                        "ELF garbage");
    std::filesystem::permissions(dir / "no-format", std::filesystem::perms::owner_all);
    struct Case {
        std::string program;
        std::vector<std::string> arguments;
        std::filesystem::path working_dir;
        const char* error;
    };
    // Each case must fail inside spawn with its reason in the error. They cover a bare name
    // missing from PATH, a missing path, a file without execute permission, a file of no valid
    // format and a directory. They also cover an empty program, a missing working folder and an
    // argument with an embedded NUL.
    const std::vector<Case> cases = {
        {"kelvaran-no-such-program", {}, {}, "Program not found: kelvaran-no-such-program"},
        {"/nonexistent/program", {}, {}, "No such file or directory"},
        {(dir / "not-executable").string(), {}, {}, "Permission denied"},
        {(dir / "no-format").string(), {}, {}, "Exec format error"},
        {dir.path().string(), {}, {}, "Permission denied"},
        {"", {}, {}, "No program given"},
        {"true", {}, dir / "missing", "Working folder does not exist"},
        {"true", {std::string("a\0b", 3)}, {}, "Argument 1 holds a NUL byte"},
    };
    for (const Case& c : cases) {
        SpawnOptions options;
        options.program = c.program;
        options.arguments = c.arguments;
        options.working_dir = c.working_dir;
        auto child = spawn(options);
        ASSERT_FALSE(child) << c.program;
        EXPECT_THAT(child.error(), HasSubstr(c.error)) << c.program;
    }
    SpawnOptions bad_environment;
    bad_environment.program = "true";
    // An environment name holding '=' cannot form a NAME=value entry, so spawn refuses it.
    bad_environment.environment = std::map<std::string, std::string>{{"A=B", "c"}};
    EXPECT_FALSE(spawn(bad_environment));
}

// A relative program with a slash is taken from this process's working folder, not from the
// child's working_dir. A bare name is never looked up in empty or relative PATH entries.
TEST(Process, RelativeProgramsComeFromOurWorkingFolderNeverFromPath) {
    TempDir dir;
    TempDir elsewhere;
    testing::write_file(dir / "kelvaran-local-tool", "#!/bin/sh\necho here\n");
    std::filesystem::permissions(dir / "kelvaran-local-tool", std::filesystem::perms::owner_all);
    testing::write_file(elsewhere / "kelvaran-local-tool", "#!/bin/sh\necho elsewhere\n");
    std::filesystem::permissions(elsewhere / "kelvaran-local-tool",
                                 std::filesystem::perms::owner_all);
    const auto previous = std::filesystem::current_path();
    // Switching into dir puts the tool where an empty or "." PATH entry would find it.
    std::filesystem::current_path(dir.path());
    {
        // Empty and relative PATH entries would find the tool in the working folder.
        testing::ScopedEnv path("PATH", ":.:bin");
        SpawnOptions bare;
        bare.program = "kelvaran-local-tool";
        EXPECT_FALSE(spawn(bare));
    }
    SpawnOptions relative;
    relative.program = "./kelvaran-local-tool";
    relative.working_dir = elsewhere.path();
    const Finished finished = run_captured(relative);
    // The previous working folder is restored before the check, so a failing EXPECT cannot leave
    // it changed.
    std::filesystem::current_path(previous);
    EXPECT_EQ(finished.out, "here\n");
}

TEST(Process, ChildStartsWithDefaultSignalsAndNoInheritedFiles) {
    // A descriptor without close-on-exec, as a library might leave one.
    const int leaked = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(leaked, 0);
    // Descriptor 200 is a dup2 copy, and dup2 never sets close-on-exec on the new descriptor.
    ASSERT_GE(::dup2(leaked, 200), 0);
    struct sigaction ignore {};
    struct sigaction previous {};
    ignore.sa_handler = SIG_IGN;
    // An ignored signal stays ignored across exec unless reset. The child must die of SIGPIPE
    // (signal 13) and never print "survived".
    sigaction(SIGPIPE, &ignore, &previous);

    Finished finished =
        run_captured(shell("if [ -e /proc/self/fd/200 ]; then echo leaked; else echo clean; fi"));
    EXPECT_EQ(finished.out, "clean\n");
    finished = run_captured(shell("kill -PIPE $$; echo survived"));
    EXPECT_EQ(finished.status.describe(), "signal 13");

    sigaction(SIGPIPE, &previous, nullptr);
    ::close(200);
    ::close(leaked);
}

TEST(Process, OwnExecutableIsThisTestProgram) {
    auto own = own_executable_path();
    ASSERT_TRUE(own) << own.error();
    // The result must equal the /proc/self/exe link and the canonical path of the test binary
    // under KELVARAN_TEST_BINARY_DIR.
    EXPECT_EQ(*own, std::filesystem::read_symlink("/proc/self/exe"));
    EXPECT_EQ(*own, std::filesystem::canonical(std::filesystem::path(KELVARAN_TEST_BINARY_DIR) /
                                               "tests" / "test_platform"));
}

TEST(Process, WorkingFolderOfAChild) {
    TempDir dir;
    Child child = start_sleep(dir.path());
    auto cwd = process_working_dir(child.pid());
    ASSERT_TRUE(cwd) << cwd.error();
    EXPECT_EQ(*cwd, std::filesystem::canonical(dir.path()));
    ASSERT_TRUE(child.kill());
    ASSERT_TRUE(child.wait());
    // After the child is reaped its /proc entry is gone, so the lookup must fail.
    EXPECT_FALSE(process_working_dir(child.pid()));
}

}  // namespace
}  // namespace kelvaran::platform
