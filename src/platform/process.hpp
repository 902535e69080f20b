// Processes: starting programs (never through a shell), waiting for them, ending them, and
// looking at the processes of the system through /proc.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "utils/result.hpp"

namespace kelvaran::platform {

// Process ids are read from files as unsigned numbers of up to 64 bits; values that no process
// can have (0, or beyond the system's range) are simply never found.
using ProcessId = std::uint64_t;

// How the child's standard input, output or error is connected.
enum class Stdio { inherit, null, pipe };

struct SpawnOptions {
    // A path (a relative one is taken from this process's working folder), or a bare name looked
    // up in the absolute folders of this process's PATH.
    std::string program;
    std::vector<std::string> arguments;  // after the program name (argv[0] is `program`)
    // The complete environment of the child; nothing: this process's environment.
    std::optional<std::map<std::string, std::string>> environment;
    std::filesystem::path working_dir;  // empty: this process's working folder
    Stdio stdin_mode = Stdio::inherit;
    Stdio stdout_mode = Stdio::inherit;
    Stdio stderr_mode = Stdio::inherit;
};

struct ExitStatus {
    std::optional<int> code;    // when the process exited by itself
    std::optional<int> signal;  // when a signal ended it
    bool success() const { return code == 0; }
    // "exit code N" or "signal N".
    std::string describe() const;
};

// One end of a pipe to a child; closed when destroyed.
class PipeEnd {
  public:
    PipeEnd() = default;
    explicit PipeEnd(int fd) : fd_(fd) {}
    ~PipeEnd();
    PipeEnd(PipeEnd&& other) noexcept;
    PipeEnd& operator=(PipeEnd&& other) noexcept;
    PipeEnd(const PipeEnd&) = delete;
    PipeEnd& operator=(const PipeEnd&) = delete;

    bool is_open() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    void close();
    // Up to `size` bytes; 0 at the end of the data.
    Result<std::size_t> read_some(char* buffer, std::size_t size);
    Result<std::string> read_to_end();
    // A reader that has gone away is an error, never a signal that ends this process.
    Status write_all(std::string_view data);

  private:
    int fd_ = -1;
};

// A started child process. Waiting and killing may happen from different threads: the process
// is reaped under a lock, so a kill can never reach another process that took over its id.
// Destroying the handle closes the pipe ends and leaves the process running.
class Child {
  public:
    struct State;
    explicit Child(std::unique_ptr<State> state);
    ~Child();
    Child(Child&&) noexcept;
    Child& operator=(Child&&) noexcept;

    ProcessId pid() const;
    // Blocks until the process has ended.
    Result<ExitStatus> wait();
    // The status when the process has ended, else nothing; never blocks.
    Result<std::optional<ExitStatus>> try_wait();
    // Waits at most `limit`; nothing when the process is still running then.
    Result<std::optional<ExitStatus>> wait_for(std::chrono::milliseconds limit);
    // Forced termination (SIGKILL). A process that has already been reaped is left alone.
    Status kill();

    // The parent's ends of the pipes asked for (closed ends otherwise); take them to keep them.
    PipeEnd& stdin_pipe();
    PipeEnd& stdout_pipe();
    PipeEnd& stderr_pipe();

  private:
    std::unique_ptr<State> state_;
};

// Starts the program. A program that cannot be found or started, a missing working folder or an
// argument holding a NUL byte is an error text; no child exists then.
Result<Child> spawn(const SpawnOptions& options);

// This process's environment as a map, to change and pass on to a child.
std::map<std::string, std::string> current_environment();

// True when a live process with this id exists (one that has ended but was not reaped yet does not
// count).
bool process_exists(ProcessId pid);

// Forced termination of the process with this id when one exists; true when one was found (whether
// the termination itself succeeded is not checked). It does not look at what program it runs.
bool kill_process(ProcessId pid);

// This program's executable (/proc/self/exe); when the file was replaced since the start, the
// path it had.
Result<std::filesystem::path> own_executable_path();

// The working folder of a process (/proc/PID/cwd); an error when there is no such process or it
// may not be examined.
Result<std::filesystem::path> process_working_dir(ProcessId pid);

struct ProcessInfo {
    ProcessId pid = 0;
    std::filesystem::path executable;  // empty when it may not be read (another user's process)
    std::string name;                  // the executable's file name, else the kernel's short name
};

// The live processes of the system.
std::vector<ProcessInfo> list_processes();

}  // namespace kelvaran::platform
