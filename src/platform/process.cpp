/*
 * Starts programs with posix_spawn, connects their standard streams to /dev/null or to pipes, and
 * lets the caller wait for them or kill them; it also inspects other processes through /proc.
 * spawn resolves the program, checks the arguments and environment, and builds the file actions
 * and signal attributes. It then hands the parent's pipe ends and the pid to a Child::State. Every
 * Child method works on that State under its mutex, and reaping happens only there, so kill()
 * never signals an id that was reaped and could be reused. wait() and wait_for() block outside the
 * lock, through waitid with WNOWAIT or a polled pidfd, and reap only afterwards under it.
 */
#include "platform/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>

extern char** environ;

namespace kelvaran::platform {
namespace {

// Search path used only when PATH is unset; an empty PATH gives no folders at all, so every bare
// name then ends in "Program not found".
constexpr const char* kDefaultPath = "/usr/local/bin:/usr/bin:/bin";
// Sleep between try_wait() checks in wait_for() when no pidfd could be opened.
constexpr std::chrono::milliseconds kWaitPollStep{5};
// Text the kernel appends to a /proc link target whose file has been unlinked.
constexpr std::string_view kDeletedSuffix = " (deleted)";

std::string errno_text(int error) {
    return std::strerror(error);
}

// pid_t is a signed int here. 0 would address the caller's own process group in kill(), and values
// above INT_MAX cannot be held, so both map to nothing.
std::optional<pid_t> to_pid(ProcessId pid) {
    if (pid == 0 || pid > static_cast<ProcessId>(INT_MAX)) {
        return std::nullopt;
    }
    return static_cast<pid_t>(pid);
}

std::filesystem::path proc_path(pid_t pid, const char* entry) {
    return std::filesystem::path("/proc") / std::to_string(pid) / entry;
}

// /proc/PID/status of a process (not of a thread inside one) that has not ended.
bool is_live_process(pid_t pid) {
    std::ifstream status(proc_path(pid, "status"));
    if (!status) {
        return false;
    }
    bool live = false;
    bool leader = false;
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("State:", 0) == 0) {
            // Skips the blanks after "State:". Z (zombie) and X (dead) mean the process has ended,
            // perhaps without being reaped, and callers treat it as gone.
            const auto state = line.find_first_not_of(" \t", 6);
            live = state != std::string::npos && line[state] != 'Z' && line[state] != 'X';
        } else if (line.rfind("Tgid:", 0) == 0) {
            // Tgid equals the id only for a thread group leader. A thread's own id also has a
            // /proc status file, but it carries the leader's Tgid: thread 1235 of process 1234
            // reads "Tgid: 1234", so it is rejected.
            leader = std::strtol(line.c_str() + 5, nullptr, 10) == pid;
        }
    }
    return live && leader;
}

int pidfd_open(pid_t pid) {
    // Raw system call: it returns -1 with errno set on failure. Otherwise the descriptor refers to
    // that very process even if its id is later reused.
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

// A link target of /proc such as "/usr/bin/x (deleted)" after the file was replaced.
std::filesystem::path without_deleted_suffix(std::filesystem::path path) {
    const std::string text = path.string();
    // The suffix is stripped only when no file of that literal name exists, so a real file whose
    // name ends in " (deleted)" is kept. Example: "/usr/bin/x (deleted)" becomes "/usr/bin/x".
    if (text.size() > kDeletedSuffix.size() && text.ends_with(kDeletedSuffix)) {
        std::error_code error;
        if (!std::filesystem::exists(path, error)) {
            return text.substr(0, text.size() - kDeletedSuffix.size());
        }
    }
    return path;
}

bool has_nul(std::string_view text) {
    return text.find('\0') != std::string_view::npos;
}

Result<std::string> find_program(const std::string& program) {
    if (program.empty()) {
        return fail("No program given");
    }
    // Any slash makes the text a path, used without searching PATH; if absolute() fails, the text
    // is returned unchanged.
    if (program.find('/') != std::string::npos) {
        // Relative to this process's working folder, not to the child's.
        std::error_code error;
        auto absolute = std::filesystem::absolute(program, error);
        return error ? program : absolute.string();
    }
    const char* path = std::getenv("PATH");
    std::string_view folders = path != nullptr ? path : kDefaultPath;
    while (!folders.empty()) {
        const auto colon = folders.find(':');
        const std::string_view folder = folders.substr(0, colon);
        // Consumes one entry per turn, and with no colon left the rest is the last entry. Example:
        // "/bin::/usr/bin" yields "/bin", "" (skipped) and "/usr/bin".
        folders = colon == std::string_view::npos ? std::string_view{} : folders.substr(colon + 1);
        // Empty and relative entries would run programs from the working folder.
        if (folder.empty() || folder.front() != '/') {
            continue;
        }
        std::string candidate = std::string(folder) + "/" + program;
        struct stat info {};
        // The first regular file this process may execute wins; folders and files without execute
        // permission are passed over and the search goes on.
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return fail("Program not found: " + program);
}

// The two descriptors of one standard stream's pipe: the end this process keeps and the end
// duplicated into the child; -1 when unused.
struct Pipe {
    int parent = -1;
    int child = -1;
};

// Setting -1 after closing makes a second call a no-op, which close_all() relies on.
void close_fd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// Owns a posix_spawn_file_actions_t. It is destroyed only when init succeeded, and spawn() checks
// ok() before using it.
class SpawnActions {
  public:
    SpawnActions() { ok_ = posix_spawn_file_actions_init(&actions_) == 0; }
    ~SpawnActions() {
        if (ok_) {
            posix_spawn_file_actions_destroy(&actions_);
        }
    }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    bool ok() const { return ok_; }
    posix_spawn_file_actions_t* get() { return &actions_; }

  private:
    posix_spawn_file_actions_t actions_{};
    bool ok_ = false;
};

// Same ownership rule as SpawnActions, for the spawn attributes.
class SpawnAttributes {
  public:
    SpawnAttributes() { ok_ = posix_spawnattr_init(&attributes_) == 0; }
    ~SpawnAttributes() {
        if (ok_) {
            posix_spawnattr_destroy(&attributes_);
        }
    }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    bool ok() const { return ok_; }
    posix_spawnattr_t* get() { return &attributes_; }

  private:
    posix_spawnattr_t attributes_{};
    bool ok_ = false;
};

}  // namespace

// A signal takes precedence over a code; with neither set the text is "exit code -1".
std::string ExitStatus::describe() const {
    if (signal) {
        return "signal " + std::to_string(*signal);
    }
    return "exit code " + std::to_string(code.value_or(-1));
}

// ---- PipeEnd ----

PipeEnd::~PipeEnd() {
    close();
}

// Moving hands over the descriptor and leaves the source at -1, so only one object ever closes it.
PipeEnd::PipeEnd(PipeEnd&& other) noexcept : fd_(other.fd_) {
    other.fd_ = -1;
}

PipeEnd& PipeEnd::operator=(PipeEnd&& other) noexcept {
    if (this != &other) {
        // The descriptor this end held is closed before it takes over the other one.
        close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

void PipeEnd::close() {
    close_fd(fd_);
}

Result<std::size_t> PipeEnd::read_some(char* buffer, std::size_t size) {
    if (fd_ < 0) {
        return fail("The pipe is closed");
    }
    // Retries when a signal interrupts the read; a result of 0 is passed through as the end of the
    // data.
    for (;;) {
        const ssize_t got = ::read(fd_, buffer, size);
        if (got >= 0) {
            return static_cast<std::size_t>(got);
        }
        if (errno != EINTR) {
            return fail("Could not read from the pipe: " + errno_text(errno));
        }
    }
}

Result<std::string> PipeEnd::read_to_end() {
    std::string data;
    // Reads 64 KiB at a time until read_some() reports 0, which happens once every writer end is
    // closed. The first error discards what was gathered.
    char buffer[65536];
    for (;;) {
        auto got = read_some(buffer, sizeof buffer);
        if (!got) {
            return fail(got.error());
        }
        if (*got == 0) {
            return data;
        }
        data.append(buffer, *got);
    }
}

Status PipeEnd::write_all(std::string_view data) {
    if (fd_ < 0) {
        return fail("The pipe is closed");
    }
    // SIGPIPE is held back on this thread while writing, and one raised here is consumed.
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    sigset_t previous;
    // While blocked, a SIGPIPE raised by a failed write stays pending instead of being delivered,
    // whatever its disposition.
    pthread_sigmask(SIG_BLOCK, &pipe_signal, &previous);
    sigset_t pending;
    sigpending(&pending);
    // A SIGPIPE that was pending before this call belongs to something else; it is left pending
    // and is delivered once the mask is restored.
    const bool already_pending = sigismember(&pending, SIGPIPE) == 1;

    Status result;
    while (!data.empty()) {
        const ssize_t written = ::write(fd_, data.data(), data.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            const int error = errno;
            if (error == EPIPE && !already_pending) {
                const timespec no_wait{};
                // A zero time-out removes the SIGPIPE this write raised from the pending set
                // without waiting, so restoring the mask does not deliver it.
                sigtimedwait(&pipe_signal, nullptr, &no_wait);
            }
            result = fail("Could not write to the pipe: " + errno_text(error));
            break;
        }
        // A short write only advances the view; the loop goes on until all the data is written.
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    // Restores the caller's mask on both the success and the failure path.
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return result;
}

// ---- Child ----

struct Child::State {
    // Set by spawn(); the id stays this child's until reaped becomes true under mutex.
    pid_t pid = -1;
    std::mutex mutex;
    // Once true, status is final and pid may already belong to another process; every access goes
    // through mutex.
    bool reaped = false;
    ExitStatus status;
    PipeEnd stdin_pipe;
    PipeEnd stdout_pipe;
    PipeEnd stderr_pipe;

    // With the mutex held. Nothing when the process is still running (non-blocking only).
    Result<std::optional<ExitStatus>> reap_locked(bool block) {
        if (reaped) {
            return std::optional<ExitStatus>(status);
        }
        int raw = 0;
        pid_t got = 0;
        do {
            // With WNOHANG a return of 0 means the child is still running; EINTR is retried.
            got = ::waitpid(pid, &raw, block ? 0 : WNOHANG);
        } while (got < 0 && errno == EINTR);
        if (got < 0) {
            return fail("Could not wait for process " + std::to_string(pid) + ": " +
                        errno_text(errno));
        }
        // Reached only with WNOHANG: the child has not ended yet.
        if (got == 0) {
            return std::optional<ExitStatus>();
        }
        reaped = true;
        // No WUNTRACED or WCONTINUED is asked for, so any status that is not a signal is a normal
        // exit carrying a code.
        if (WIFSIGNALED(raw)) {
            status.signal = WTERMSIG(raw);
        } else {
            status.code = WEXITSTATUS(raw);
        }
        return std::optional<ExitStatus>(status);
    }
};

Child::Child(std::unique_ptr<State> state) : state_(std::move(state)) {}
Child::~Child() = default;
Child::Child(Child&&) noexcept = default;
Child& Child::operator=(Child&&) noexcept = default;

ProcessId Child::pid() const {
    return static_cast<ProcessId>(state_->pid);
}

Result<ExitStatus> Child::wait() {
    {
        // Fast path: a status already reaped by another call is returned without asking the
        // kernel.
        std::lock_guard lock(state_->mutex);
        if (state_->reaped) {
            return state_->status;
        }
    }
    // Wait for the end without reaping, so that kill() can still rely on the id being ours.
    siginfo_t info{};
    int rc = 0;
    do {
        // WNOWAIT leaves the child a zombie, so its id cannot be reused while the lock is released
        // and kill() may still signal it.
        rc = ::waitid(P_PID, static_cast<id_t>(state_->pid), &info, WEXITED | WNOWAIT);
    } while (rc != 0 && errno == EINTR);
    const int wait_error = rc != 0 ? errno : 0;
    // Reaping under the lock makes reaped and the release of the id change together as kill() sees
    // them.
    std::lock_guard lock(state_->mutex);
    // Another thread may have reaped the child while this one waited, and waitid may then have
    // failed; the stored status wins over that error.
    if (state_->reaped) {
        return state_->status;
    }
    if (wait_error != 0) {
        return fail("Could not wait for process " + std::to_string(state_->pid) + ": " +
                    errno_text(wait_error));
    }
    // This blocking reap returns at once, because waitid has already seen the child end.
    auto reaped = state_->reap_locked(true);
    if (!reaped) {
        return fail(reaped.error());
    }
    // A blocking reap always yields a status, so the inner optional is set.
    return **reaped;
}

Result<std::optional<ExitStatus>> Child::try_wait() {
    std::lock_guard lock(state_->mutex);
    return state_->reap_locked(false);
}

Result<std::optional<ExitStatus>> Child::wait_for(std::chrono::milliseconds limit) {
    // The deadline is fixed once. With a limit of 200 ms, a poll restarted after EINTR at 150 ms
    // gets only the 50 ms left.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int pidfd = -1;
    {
        std::lock_guard lock(state_->mutex);
        auto now = state_->reap_locked(false);
        if (!now || *now) {
            return now;
        }
        // A pidfd becomes readable when the process ends. Opening it under the lock and before any
        // reap ensures it refers to this child.
        pidfd = pidfd_open(state_->pid);  // taken while the id is still ours
    }
    if (pidfd >= 0) {
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd watch{pidfd, POLLIN, 0};
            const int ready =
                ::poll(&watch, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
            if (ready < 0 && errno == EINTR) {
                continue;
            }
            break;
        }
        ::close(pidfd);
        return try_wait();
    }
    // Fallback when pidfd_open fails: try_wait() is polled every 5 ms until the deadline, so the
    // wait may run up to one step past the limit.
    for (;;) {
        auto now = try_wait();
        if (!now || *now || std::chrono::steady_clock::now() >= deadline) {
            return now;
        }
        std::this_thread::sleep_for(kWaitPollStep);
    }
}

Status Child::kill() {
    std::lock_guard lock(state_->mutex);
    if (state_->reaped) {
        return {};
    }
    // Under the lock and before any reap, the id still belongs to this child (alive or a zombie),
    // so the signal cannot reach a process that took over the id.
    if (::kill(state_->pid, SIGKILL) != 0) {
        return fail("Could not end process " + std::to_string(state_->pid) + ": " +
                    errno_text(errno));
    }
    return {};
}

PipeEnd& Child::stdin_pipe() {
    return state_->stdin_pipe;
}
PipeEnd& Child::stdout_pipe() {
    return state_->stdout_pipe;
}
PipeEnd& Child::stderr_pipe() {
    return state_->stderr_pipe;
}

// ---- spawn ----

Result<Child> spawn(const SpawnOptions& options) {
    // Every check runs before any descriptor is made, so these early errors need no cleanup.
    if (has_nul(options.program)) {
        return fail("The program name holds a NUL byte");
    }
    auto program = find_program(options.program);
    if (!program) {
        return fail(program.error());
    }
    // argv[0] is the name as given, not the resolved path held in program.
    std::vector<std::string> argv_text{options.program};
    for (std::size_t i = 0; i < options.arguments.size(); ++i) {
        if (has_nul(options.arguments[i])) {
            return fail("Argument " + std::to_string(i + 1) + " holds a NUL byte");
        }
        argv_text.push_back(options.arguments[i]);
    }
    std::vector<std::string> env_text;
    if (options.environment) {
        for (const auto& [name, value] : *options.environment) {
            // An '=' in the name would make the "name=value" entry ambiguous, and a NUL would cut
            // the C string short.
            if (name.empty() || name.find('=') != std::string::npos || has_nul(name) ||
                has_nul(value)) {
                return fail("Invalid environment variable name or value: " +
                            (has_nul(name) ? std::string("(holds a NUL byte)") : name));
            }
            env_text.push_back(name + "=" + value);
        }
    }
    // Checked here for a clear error text; the change of folder itself happens in the child,
    // through the file actions.
    if (!options.working_dir.empty()) {
        std::error_code error;
        if (!std::filesystem::is_directory(options.working_dir, error)) {
            return fail("Working folder does not exist: " + options.working_dir.string());
        }
    }

    // argv and envp point into argv_text and env_text, which must stay unchanged until posix_spawn
    // returns.
    std::vector<char*> argv;
    for (auto& text : argv_text) {
        argv.push_back(text.data());
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& text : env_text) {
        envp.push_back(text.data());
    }
    envp.push_back(nullptr);

    SpawnActions actions;
    SpawnAttributes attributes;
    if (!actions.ok() || !attributes.ok()) {
        return fail("Could not start " + options.program + ": out of resources");
    }

    Pipe pipes[3];
    // Closes both ends of every pipe; used on each failure path once pipes may exist.
    auto close_all = [&] {
        for (auto& p : pipes) {
            close_fd(p.parent);
            close_fd(p.child);
        }
    };
    const Stdio modes[3] = {options.stdin_mode, options.stdout_mode, options.stderr_mode};
    int rc = 0;
    // Stops at the first failure; rc then holds an errno value, as the posix_spawn_file_actions
    // functions return one.
    for (int target = 0; target < 3 && rc == 0; ++target) {
        switch (modes[target]) {
            case Stdio::inherit:
                break;
            case Stdio::null:
                // Opened read-write so the same action serves both input and output; the target
                // descriptor is 0, 1 or 2.
                rc =
                    posix_spawn_file_actions_addopen(actions.get(), target, "/dev/null", O_RDWR, 0);
                break;
            case Stdio::pipe: {
                int fds[2];
                // O_CLOEXEC keeps both ends out of any program started by exec. The dup2 action
                // then gives the child a copy without that flag at the target number.
                if (::pipe2(fds, O_CLOEXEC) != 0) {
                    rc = errno;
                    break;
                }
                // Standard input: the child reads; output and error: the child writes.
                pipes[target].child = target == 0 ? fds[0] : fds[1];
                pipes[target].parent = target == 0 ? fds[1] : fds[0];
                rc = posix_spawn_file_actions_adddup2(actions.get(), pipes[target].child, target);
                break;
            }
        }
    }
    if (rc == 0 && !options.working_dir.empty()) {
        // Runs in the child before exec; this process's own working folder is untouched.
        rc = posix_spawn_file_actions_addchdir_np(actions.get(), options.working_dir.c_str());
    }
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    // The child gets the three standard streams only, none of this process's other files.
    if (rc == 0) {
        // Closes descriptors 3 and above in the child after the dup2 actions have placed 0, 1 and
        // 2.
        rc = posix_spawn_file_actions_addclosefrom_np(actions.get(), 3);
    }
#endif
    // The child starts with no blocked signals and every signal at its default action, whatever
    // this process ignores (SIGPIPE, say).
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    if (rc == 0) {
        rc = posix_spawnattr_setsigmask(attributes.get(), &none);
    }
    if (rc == 0) {
        rc = posix_spawnattr_setsigdefault(attributes.get(), &all);
    }
    // Without these flags the mask and the default set above would be ignored by posix_spawn.
    if (rc == 0) {
        rc = posix_spawnattr_setflags(attributes.get(),
                                      POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    if (rc != 0) {
        close_all();
        return fail("Could not start " + options.program + ": " + errno_text(rc));
    }

    pid_t pid = -1;
    // Without a custom environment the child gets this process's own environ.
    rc = posix_spawn(&pid, program->c_str(), actions.get(), attributes.get(), argv.data(),
                     options.environment ? envp.data() : environ);
    // The parent must close the child ends. Otherwise it would still hold a writer of the child's
    // output, and read_to_end() would never see the end of the data.
    for (auto& p : pipes) {
        close_fd(p.child);
    }
    if (rc != 0) {
        close_all();
        return fail("Could not start " + options.program + ": " + errno_text(rc));
    }
    auto state = std::make_unique<Child::State>();
    state->pid = pid;
    // Streams not in pipe mode have parent -1, which gives closed PipeEnds.
    state->stdin_pipe = PipeEnd(pipes[0].parent);
    state->stdout_pipe = PipeEnd(pipes[1].parent);
    state->stderr_pipe = PipeEnd(pipes[2].parent);
    return Child(std::move(state));
}

std::map<std::string, std::string> current_environment() {
    std::map<std::string, std::string> environment;
    // Entries without '=' or with an empty name are skipped; for a duplicated name, emplace keeps
    // the first.
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        const auto equals = text.find('=');
        if (equals == std::string_view::npos || equals == 0) {
            continue;
        }
        environment.emplace(std::string(text.substr(0, equals)),
                            std::string(text.substr(equals + 1)));
    }
    return environment;
}

// ---- the processes of the system ----

bool process_exists(ProcessId pid) {
    // 0 and ids beyond pid_t are simply not processes.
    const auto id = to_pid(pid);
    return id && is_live_process(*id);
}

bool kill_process(ProcessId pid) {
    const auto id = to_pid(pid);
    if (!id) {
        return false;
    }
    // A pidfd pins the process, so that the signal reaches the one that was looked up.
    const int pidfd = pidfd_open(*id);
    // Only ESRCH and EINVAL end the call early. On any other failure the code falls back to kill()
    // by id after the /proc check.
    if (pidfd < 0 && (errno == ESRCH || errno == EINVAL)) {
        return false;  // no such process (or the id of a thread inside one)
    }
    // The /proc check also refuses zombies and thread ids, so such an id gives false and receives
    // no signal.
    const bool found = is_live_process(*id);
    if (found) {
        if (pidfd >= 0) {
            ::syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0);
        } else {
            ::kill(*id, SIGKILL);
        }
    }
    if (pidfd >= 0) {
        ::close(pidfd);
    }
    // Reports whether a live process was found, not whether the signal arrived.
    return found;
}

Result<std::filesystem::path> own_executable_path() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return fail("Could not determine the program's own path: " + error.message());
    }
    return without_deleted_suffix(std::move(path));
}

Result<std::filesystem::path> process_working_dir(ProcessId pid) {
    const auto id = to_pid(pid);
    if (!id) {
        return fail("No process " + std::to_string(pid));
    }
    std::error_code error;
    // Reading another user's cwd link may be refused; that becomes the error text.
    auto path = std::filesystem::read_symlink(proc_path(*id, "cwd"), error);
    if (error) {
        return fail("Could not read the working folder of process " + std::to_string(pid) + ": " +
                    error.message());
    }
    return path;
}

std::vector<ProcessInfo> list_processes() {
    std::vector<ProcessInfo> processes;
    std::error_code error;
    // Iteration stops quietly at the first directory error and returns the processes gathered so
    // far.
    for (std::filesystem::directory_iterator it("/proc", error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        // Only names made entirely of digits are process folders; entries such as "self" are
        // skipped.
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        const pid_t pid = static_cast<pid_t>(std::strtol(name.c_str(), nullptr, 10));
        // Ended (zombie) processes are left out, and so is one that vanished after it was listed.
        if (!is_live_process(pid)) {
            continue;
        }
        ProcessInfo info;
        info.pid = static_cast<ProcessId>(pid);
        std::error_code link_error;
        // Another user's process or a kernel thread may have no readable exe link; the name then
        // comes from comm and executable stays empty.
        auto executable = std::filesystem::read_symlink(proc_path(pid, "exe"), link_error);
        if (!link_error) {
            info.executable = without_deleted_suffix(std::move(executable));
            info.name = info.executable.filename().string();
        } else {
            std::ifstream comm(proc_path(pid, "comm"));
            std::getline(comm, info.name);
        }
        processes.push_back(std::move(info));
    }
    return processes;
}

}  // namespace kelvaran::platform
