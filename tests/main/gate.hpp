// Thread meeting points for concurrency tests. Every wait has a generous limit so that a fault
// fails the test instead of hanging it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>

namespace kelvaran::testing {

inline constexpr std::chrono::seconds kMeetWait{10};

// A gate that stays shut until opened.
class Gate {
  public:
    void open() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }
    // True once open; false when the limit passed first.
    bool wait() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kMeetWait, [this] { return open_; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

// Counts arrivals; tracks how many are inside at once.
class Counter {
  public:
    void enter() {
        {
            std::lock_guard lock(mutex_);
            ++arrived_;
            ++inside_;
            if (inside_ > most_inside_) {
                most_inside_ = inside_;
            }
        }
        changed_.notify_all();
    }
    void leave() {
        {
            std::lock_guard lock(mutex_);
            --inside_;
        }
        changed_.notify_all();
    }
    // True once `count` have arrived; false when the limit passed first.
    bool wait_for_arrivals(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kMeetWait, [&] { return arrived_ >= count; });
    }
    std::size_t arrived() {
        std::lock_guard lock(mutex_);
        return arrived_;
    }
    std::size_t most_inside() {
        std::lock_guard lock(mutex_);
        return most_inside_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t arrived_ = 0;
    std::size_t inside_ = 0;
    std::size_t most_inside_ = 0;
};

// Polls `condition` until it holds or the limit passes.
template <class F>
bool eventually(F condition) {
    const auto deadline = std::chrono::steady_clock::now() + kMeetWait;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace kelvaran::testing
