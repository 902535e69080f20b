/*
 * Production implementations of Clock and Sleeper that forward to the standard system and steady
 * clocks and to std::this_thread::sleep_for. Each accessor returns one function-local static
 * instance, created on first call and shared by every caller.
 */
#include "platform/clock.hpp"

#include <thread>

namespace kelvaran::platform {
namespace {

class SystemClock final : public Clock {
public:
    std::chrono::system_clock::time_point now() const override {
        return std::chrono::system_clock::now();
    }
    std::chrono::steady_clock::time_point steady_now() const override {
        return std::chrono::steady_clock::now();
    }
};

class RealSleeper final : public Sleeper {
public:
    void sleep_for(std::chrono::milliseconds duration) override {
        std::this_thread::sleep_for(duration);
    }
};

}  // namespace

Clock& system_clock() {
    static SystemClock clock;
    return clock;
}

Sleeper& real_sleeper() {
    static RealSleeper sleeper;
    return sleeper;
}

}  // namespace kelvaran::platform
