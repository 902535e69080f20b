/*
 * Keeps one running instance per name with an exclusive flock on a lock file. The holder binds a
 * Unix socket beside that file, and a ListeningGuard thread accepts connections on it. A later
 * start fails to take the lock, so it connects to the socket and sends its arguments and working
 * folder as JSON. The guard keeps the lock descriptor open for its lifetime, so dropping the guard
 * releases the lock and removes the socket. Messages are handled one at a time on the listener
 * thread, which passes the parsed fields to the callback.
 */
#include "host/single_instance.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/known_folders.hpp"

namespace kelvaran::host {
namespace {

// The read loop stops once the message reaches this size, so a message can end up to one buffer
// longer than this.
constexpr std::size_t kMaxMessageBytes = 64 * 1024;
// This is the wait for each read; a peer that stays silent this long ends the message as received
// so far.
constexpr int kReadTimeoutMs = 2000;
constexpr auto kHandOverTimeout = std::chrono::seconds(5);

std::string system_error(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

Result<sockaddr_un> socket_address(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string text = path.string();
    // sun_path must also hold the terminating NUL, hence >= rather than >.
    if (text.size() >= sizeof(address.sun_path)) {
        return fail("the single-instance socket path is too long: " + text);
    }
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return address;
}

class ListeningGuard final : public SingleInstanceGuard {
  public:
    ListeningGuard(int lock_fd, int listen_fd, std::filesystem::path socket_path,
                   SecondInstanceCallback callback)
        : lock_fd_(lock_fd),
          listen_fd_(listen_fd),
          socket_path_(std::move(socket_path)),
          callback_(std::move(callback)) {
        // The pipe lets the destructor wake a blocked poll. Without it, the loop polls with a 200
        // ms timeout and checks stopping_ instead.
        if (pipe2(stop_pipe_, O_CLOEXEC) != 0) {
            stop_pipe_[0] = stop_pipe_[1] = -1;
        }
        thread_ = std::thread([this] { listen_loop(); });
    }

    // The thread is joined before the listening socket and pipe are closed. The socket file is
    // unlinked before the lock is released, so a new first instance cannot bind a socket that this
    // one then deletes.
    ~ListeningGuard() override {
        stopping_ = true;
        if (stop_pipe_[1] >= 0) {
            [[maybe_unused]] auto written = write(stop_pipe_[1], "x", 1);
        }
        if (thread_.joinable()) {
            thread_.join();
        }
        close(listen_fd_);
        ::unlink(socket_path_.c_str());
        for (int fd : stop_pipe_) {
            if (fd >= 0) {
                close(fd);
            }
        }
        close(lock_fd_);  // releases the lock
    }

  private:
    void listen_loop() {
        while (!stopping_) {
            pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
            // When the pipe is missing only the listening socket is polled, and fds[1].revents
            // stays zero.
            if (poll(fds, stop_pipe_[0] >= 0 ? 2 : 1, stop_pipe_[0] >= 0 ? -1 : 200) < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return;
            }
            if (stopping_ || (fds[1].revents & POLLIN)) {
                return;
            }
            if (!(fds[0].revents & POLLIN)) {
                continue;
            }
            const int connection = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) {
                continue;
            }
            // Connections are served one after another, so a slow sender delays the next one by up
            // to kReadTimeoutMs per read.
            handle(connection);
            close(connection);
        }
    }

    void handle(int connection) {
        ucred peer{};
        socklen_t length = sizeof peer;
        // SO_PEERCRED gives the connecting process's credentials; a uid other than this process's
        // effective uid is dropped before anything is read.
        if (getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 ||
            peer.uid != geteuid()) {
            return;  // another user's process: not ours to hear
        }
        std::string message;
        char buffer[4096];
        while (message.size() < kMaxMessageBytes) {
            pollfd fd{connection, POLLIN, 0};
            if (poll(&fd, 1, kReadTimeoutMs) <= 0) {
                break;
            }
            const ssize_t got = read(connection, buffer, sizeof buffer);
            if (got <= 0) {
                break;
            }
            message.append(buffer, static_cast<std::size_t>(got));
        }
        std::vector<std::string> args;
        std::string working_dir;
        try {
            // Example: {"args":[],"cwd":"/tmp"} fills both fields. If cwd is missing, args already
            // parsed stays set, and the callback runs either way.
            const auto parsed = nlohmann::json::parse(message);
            args = parsed.at("args").get<std::vector<std::string>>();
            working_dir = parsed.at("cwd").get<std::string>();
        } catch (...) {
            // The arguments are not used; a garbled message still means a second start.
        }
        try {
            // Exceptions from the callback are swallowed, so one bad message cannot end the
            // listener thread.
            callback_(std::move(args), std::move(working_dir));
        } catch (...) {
        }
    }

    int lock_fd_;
    int listen_fd_;
    std::filesystem::path socket_path_;
    SecondInstanceCallback callback_;
    int stop_pipe_[2] = {-1, -1};
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

Status hand_over(const std::filesystem::path& socket_path, const std::vector<std::string>& args,
                 const std::string& working_dir) {
    auto address = socket_address(socket_path);
    if (!address) {
        return fail(address.error());
    }
    // The replace handler substitutes invalid UTF-8 in the arguments or folder instead of throwing
    // during dump.
    const std::string message = nlohmann::json{{"args", args}, {"cwd", working_dir}}.dump(
        -1, ' ', false, nlohmann::json::error_handler_t::replace);
    // The running instance may still be setting up its socket: try for a little while.
    const auto deadline = std::chrono::steady_clock::now() + kHandOverTimeout;
    while (true) {
        // A new socket is made for each attempt, since one whose connect failed is closed, not
        // reused.
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            return fail(system_error("socket"));
        }
        if (connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof(sockaddr_un)) == 0) {
            const char* data = message.data();
            std::size_t left = message.size();
            while (left > 0) {
                // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE in this process.
                const ssize_t sent = send(fd, data, left, MSG_NOSIGNAL);
                if (sent <= 0) {
                    break;
                }
                data += sent;
                left -= static_cast<std::size_t>(sent);
            }
            close(fd);
            return {};
        }
        close(fd);
        if (std::chrono::steady_clock::now() >= deadline) {
            return fail(system_error("could not reach the running instance"));
        }
        // Retries every 50 ms until kHandOverTimeout, roughly 100 attempts over 5 seconds.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}  // namespace

Result<SingleInstanceOutcome> acquire_single_instance(const std::string& name,
                                                      const std::filesystem::path& folder,
                                                      const std::vector<std::string>& args,
                                                      const std::string& working_dir,
                                                      SecondInstanceCallback on_second_instance) {
    if (auto ready = platform::ensure_private_dir(folder); !ready) {
        return fail(ready.error());
    }
    const auto lock_path = folder / (name + ".lock");
    const auto socket_path = folder / (name + ".sock");

    // O_NOFOLLOW refuses a symbolic link placed at the lock path.
    const int lock_fd = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock_fd < 0) {
        return fail(system_error("could not open " + lock_path.string()));
    }
    // LOCK_NB makes a held lock fail at once with EWOULDBLOCK. Only that error is read as another
    // instance running.
    if (flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
        close(lock_fd);
        if (errno != EWOULDBLOCK) {
            return fail(system_error("could not lock " + lock_path.string()));
        }
        if (auto sent = hand_over(socket_path, args, working_dir); !sent) {
            return fail(sent.error());
        }
        SingleInstanceOutcome outcome;
        outcome.handed_over = true;
        return outcome;
    }

    // We hold the lock: any socket left there belongs to an instance that has ended.
    ::unlink(socket_path.c_str());
    auto address = socket_address(socket_path);
    if (!address) {
        close(lock_fd);
        return fail(address.error());
    }
    const int listen_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The backlog of 8 bounds pending second starts while one connection is being handled.
    if (listen_fd < 0 ||
        bind(listen_fd, reinterpret_cast<const sockaddr*>(&*address), sizeof(sockaddr_un)) != 0 ||
        listen(listen_fd, 8) != 0) {
        auto error = system_error("could not listen on " + socket_path.string());
        if (listen_fd >= 0) {
            close(listen_fd);
        }
        close(lock_fd);
        return fail(error);
    }
    SingleInstanceOutcome outcome;
    // The guard takes over both descriptors and closes them in its destructor.
    outcome.guard = std::make_shared<ListeningGuard>(lock_fd, listen_fd, socket_path,
                                                     std::move(on_second_instance));
    return outcome;
}

}  // namespace kelvaran::host
