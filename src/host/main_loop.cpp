/*
 * Drains a deque of posted tasks on the thread that called run(), under one mutex and condition
 * variable. quit() records the first exit code and wakes the loop, after which post() refuses
 * work.
 */
#include "host/main_loop.hpp"

namespace kelvaran::host {

int MainLoop::run() {
    std::unique_lock lock(mutex_);
    loop_thread_ = std::this_thread::get_id();
    while (true) {
        wake_.wait(lock, [&] { return exit_code_.has_value() || !tasks_.empty(); });
        // Quit takes precedence over queued tasks: any left in the queue are cleared, not run.
        if (exit_code_) {
            break;
        }
        auto task = std::move(tasks_.front());
        tasks_.pop_front();
        // The lock is released while the task runs, so a task can call post() or quit() without
        // deadlocking.
        lock.unlock();
        try {
            task();
        } catch (...) {
            // A task's failure is its own; the loop goes on.
        }
        lock.lock();
    }
    ended_ = true;
    tasks_.clear();
    return *exit_code_;
}

Status MainLoop::post(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    if (ended_ || exit_code_) {
        return fail("the event loop no longer accepts tasks");
    }
    tasks_.push_back(std::move(task));
    wake_.notify_one();
    return {};
}

void MainLoop::quit(int code) {
    std::lock_guard lock(mutex_);
    if (!exit_code_) {
        exit_code_ = code;
    }
    wake_.notify_all();
}

bool MainLoop::is_loop_thread() const {
    std::lock_guard lock(mutex_);
    return loop_thread_ == std::this_thread::get_id();
}

}  // namespace kelvaran::host
