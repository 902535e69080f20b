// A clock and sleeper that tests move by hand: sleeping advances the clock instead of waiting.
#pragma once

#include <atomic>
#include <chrono>

#include "platform/clock.hpp"

namespace kelvaran::testing {

class ManualClock final : public platform::Clock, public platform::Sleeper {
public:
    // The wall clock starts at the given point, the epoch by default, while the steady clock
    // always starts at zero.
    explicit ManualClock(std::chrono::system_clock::time_point start = {})
        : wall_(start.time_since_epoch().count()) {}

    std::chrono::system_clock::time_point now() const override {
        return std::chrono::system_clock::time_point(std::chrono::system_clock::duration(wall_.load()));
    }
    std::chrono::steady_clock::time_point steady_now() const override {
        return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(steady_.load()));
    }
    // Sleeping never blocks: it moves both clocks forward by the requested time, so code that
    // waits under test returns at once.
    void sleep_for(std::chrono::milliseconds duration) override { advance(duration); }

    // Both clocks move by the same amount, each converted to its own tick unit. duration_cast
    // truncates, so a step finer than a clock's tick is lost for that clock.
    void advance(std::chrono::nanoseconds by) {
        wall_ += std::chrono::duration_cast<std::chrono::system_clock::duration>(by).count();
        steady_ += std::chrono::duration_cast<std::chrono::steady_clock::duration>(by).count();
    }
    // Only the wall clock jumps, so tests can move wall time either way while steady time stays
    // monotonic.
    void set_wall(std::chrono::system_clock::time_point at) { wall_ = at.time_since_epoch().count(); }

private:
    // Ticks are kept as raw counts in atomics so one thread can advance the clock while another
    // reads it.
    std::atomic<std::chrono::system_clock::rep> wall_;
    std::atomic<std::chrono::steady_clock::rep> steady_{0};
};

}  // namespace kelvaran::testing
