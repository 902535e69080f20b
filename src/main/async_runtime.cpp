/*
 * Implements the thread pool declared with it: spawn queues a task and starts a thread only when
 * queued tasks outnumber idle threads, each thread runs worker_loop until it waits idle too long
 * or the pool stops, and shutdown empties the queue and joins every thread. All shared state is
 * guarded by mutex_. A thread that retires records its id in retired_, and the next spawn moves it
 * out of threads_ and joins it outside the lock.
 */
#include "main/async_runtime.hpp"

#include <algorithm>
#include <cstdio>
#include <system_error>

namespace kelvaran {
namespace {

void write_failure_to_stderr(std::string_view text) {
    std::fprintf(stderr, "asynchronous task failed: %.*s\n", static_cast<int>(text.size()),
                 text.data());
}

// Fills unset options: a max_threads of 0 becomes 1 so that spawn can start at least one thread,
// and an empty failure reporter becomes the standard error writer.
RuntimeOptions with_defaults(RuntimeOptions options) {
    options.max_threads = std::max<std::size_t>(options.max_threads, 1);
    if (!options.report_task_failure) {
        options.report_task_failure = write_failure_to_stderr;
    }
    return options;
}

}  // namespace

namespace detail {

std::string current_exception_text() {
    try {
        // Rethrows the exception being handled to learn its type, so this must be called only
        // inside a catch block; with no exception in flight a bare throw calls std::terminate.
        throw;
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "unknown exception";
    }
}

}  // namespace detail

AsyncRuntime::AsyncRuntime(RuntimeOptions options) : options_(with_defaults(std::move(options))) {}

AsyncRuntime::~AsyncRuntime() {
    shutdown();
}

bool AsyncRuntime::spawn(std::function<void()> task) {
    if (!task) {
        return false;
    }
    std::vector<std::thread> finished;
    std::function<void()> unrun;
    {
        std::lock_guard lock(mutex_);
        if (stopping_) {
            return false;
        }
        for (auto id : retired_) {
            auto found =
                std::find_if(threads_.begin(), threads_.end(),
                             [id](const std::thread& thread) { return thread.get_id() == id; });
            if (found != threads_.end()) {
                finished.push_back(std::move(*found));
                threads_.erase(found);
            }
        }
        retired_.clear();
        queue_.push_back(std::move(task));
        // A thread is started only when queued tasks outnumber idle threads. With one idle thread
        // and this task alone in the queue, none is started; with no idle thread, one is, unless
        // the cap is reached, and then the task waits in the queue.
        if (idle_ < queue_.size() && threads_.size() < options_.max_threads) {
            try {
                threads_.emplace_back([this] { worker_loop(); });
            } catch (const std::system_error& error) {
                options_.report_task_failure(std::string("cannot start a runtime thread: ") +
                                             error.what());
                if (threads_.empty()) {
                    // No thread will ever take it: give it back so that it is refused, not lost.
                    unrun = std::move(queue_.back());
                    queue_.pop_back();
                }
            }
        }
    }
    // Notifying and joining happen outside the lock; the collected threads have already left or
    // are leaving worker_loop, so joining them ends quickly.
    work_ready_.notify_one();
    for (auto& thread : finished) {
        thread.join();
    }
    return !unrun;
}

void AsyncRuntime::worker_loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (queue_.empty() && !stopping_) {
            ++idle_;
            const bool woken = work_ready_.wait_for(
                lock, options_.idle_keep_alive, [this] { return stopping_ || !queue_.empty(); });
            --idle_;
            // Timing out with no work retires the thread: its id goes into retired_ for the next
            // spawn to join, and thread_count stops counting it at once.
            if (!woken) {
                retired_.push_back(std::this_thread::get_id());
                return;
            }
        }
        if (stopping_) {
            return;
        }
        std::function<void()> task = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        try {
            task();
        } catch (...) {
            options_.report_task_failure(detail::current_exception_text());
        }
        try {
            // Destroyed here, unlocked: what a task owns may answer a page when it goes away.
            task = nullptr;
        } catch (...) {
            options_.report_task_failure(detail::current_exception_text());
        }
        lock.lock();
    }
}

void AsyncRuntime::shutdown() {
    std::deque<std::function<void()>> dropped;
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        dropped.swap(queue_);
        threads.swap(threads_);
        retired_.clear();
    }
    work_ready_.notify_all();
    // Queued tasks are destroyed after the lock is released, so a task whose destruction calls
    // spawn gets false instead of locking mutex_ a second time.
    dropped.clear();
    for (auto& thread : threads) {
        thread.join();
    }
}

std::size_t AsyncRuntime::thread_count() const {
    std::lock_guard lock(mutex_);
    return threads_.size() - retired_.size();
}

std::size_t AsyncRuntime::idle_count() const {
    std::lock_guard lock(mutex_);
    return idle_;
}

AsyncRuntime& shared_async_runtime() {
    static AsyncRuntime* const runtime = new AsyncRuntime();
    return *runtime;
}

}  // namespace kelvaran
