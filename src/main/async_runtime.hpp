// The asynchronous runtime: a pool of threads for the asynchronous commands and for the blocking
// work (HTTP, files, the credential store) that command bodies hand off. Every task runs on a
// thread of its own, so many blocking tasks run at once: a thread is started whenever a task finds
// no idle one, up to a generous cap (beyond it tasks wait their turn), and idle threads retire
// after a while. Whatever a task throws is caught at the task's edge and reported; the pool goes
// on.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "utils/result.hpp"

namespace kelvaran {

// Threads the pool may run at once.
inline constexpr std::size_t kRuntimeMaxThreads = 512;
// How long a thread without work waits for another task before it retires.
inline constexpr std::chrono::milliseconds kRuntimeIdleKeepAlive{10'000};

struct RuntimeOptions {
    std::size_t max_threads = kRuntimeMaxThreads;
    std::chrono::milliseconds idle_keep_alive = kRuntimeIdleKeepAlive;
    // Told what a task threw (its text); the default writes it to the standard error stream.
    std::function<void(std::string_view)> report_task_failure;
};

template <class T>
class BlockingTask;

class AsyncRuntime {
  public:
    explicit AsyncRuntime(RuntimeOptions options = {});
    ~AsyncRuntime();  // shuts down
    AsyncRuntime(const AsyncRuntime&) = delete;
    AsyncRuntime& operator=(const AsyncRuntime&) = delete;

    // Queues a task and returns at once. False after shut-down: the task is then destroyed unrun.
    bool spawn(std::function<void()> task);

    // Runs `work` on the pool; the handle's wait() gives its value, or the text of what it threw.
    // A waiter whose work has not started yet runs it itself, so waiting never deadlocks, even
    // from a pool thread when every other thread is busy, and even after shut-down.
    template <class F>
    BlockingTask<std::invoke_result_t<F&>> spawn_blocking(F work);

    // Stops taking tasks, destroys the queued ones unrun, and waits for the running ones to end.
    // Idempotent. Must not be called from one of the pool's own threads.
    void shutdown();

    // Live threads, and those among them without work (for inspection).
    std::size_t thread_count() const;
    std::size_t idle_count() const;

  private:
    void worker_loop();

    const RuntimeOptions options_;
    mutable std::mutex mutex_;
    std::condition_variable work_ready_;
    std::deque<std::function<void()>> queue_;
    std::vector<std::thread> threads_;
    std::vector<std::thread::id> retired_;
    std::size_t idle_ = 0;
    bool stopping_ = false;
};

// The process-wide runtime the default dispatcher uses. It is created on first use and never
// destroyed: tasks still running when the process ends are abandoned with it.
AsyncRuntime& shared_async_runtime();

namespace detail {
// The text of the exception in flight, for reports and error results.
std::string current_exception_text();
}  // namespace detail

// The handle of work given to spawn_blocking. Copies share the work; it runs exactly once.
template <class T>
class BlockingTask {
    using Outcome = std::conditional_t<std::is_void_v<T>, Status, Result<T>>;

  public:
    // The work's value, or the text of what it threw. Blocks until the work has run.
    Outcome wait() const {
        run_if_unstarted();
        std::unique_lock lock(state_->mutex);
        state_->finished.wait(lock, [this] { return state_->outcome.has_value(); });
        return *state_->outcome;
    }

  private:
    friend class AsyncRuntime;

    struct State {
        std::mutex mutex;
        std::condition_variable finished;
        std::function<T()> work;  // taken by whoever starts it
        std::optional<Outcome> outcome;
    };

    explicit BlockingTask(std::shared_ptr<State> state) : state_(std::move(state)) {}

    static void run(const std::shared_ptr<State>& state) {
        std::function<T()> work;
        {
            std::lock_guard lock(state->mutex);
            if (!state->work) {
                return;  // already started elsewhere
            }
            work = std::move(state->work);
            state->work = nullptr;
        }
        std::optional<Outcome> outcome;
        try {
            if constexpr (std::is_void_v<T>) {
                work();
                outcome.emplace();
            } else {
                outcome.emplace(work());
            }
        } catch (...) {
            outcome.emplace(fail(detail::current_exception_text()));
        }
        {
            std::lock_guard lock(state->mutex);
            state->outcome = std::move(outcome);
        }
        state->finished.notify_all();
    }

    void run_if_unstarted() const { run(state_); }

    std::shared_ptr<State> state_;
};

template <class F>
BlockingTask<std::invoke_result_t<F&>> AsyncRuntime::spawn_blocking(F work) {
    using T = std::invoke_result_t<F&>;
    auto state = std::make_shared<typename BlockingTask<T>::State>();
    // Held through a shared pointer so that move-only work fits in a std::function.
    state->work = [shared = std::make_shared<F>(std::move(work))]() -> T { return (*shared)(); };
    spawn([state] { BlockingTask<T>::run(state); });
    return BlockingTask<T>(std::move(state));
}

}  // namespace kelvaran
