// Clock and sleeper seams: every fixed period, time-out and retry pause is read through these,
// so that tests can run a behaviour in milliseconds while production values stay as they are.
#pragma once

#include <chrono>
#include <memory>

namespace kelvaran::platform {

class Clock {
public:
    virtual ~Clock() = default;
    virtual std::chrono::system_clock::time_point now() const = 0;  // wall time, UTC
    virtual std::chrono::steady_clock::time_point steady_now() const = 0;
};

class Sleeper {
public:
    virtual ~Sleeper() = default;
    virtual void sleep_for(std::chrono::milliseconds duration) = 0;
};

// The real clock and sleeper (process-wide, never null).
Clock& system_clock();
Sleeper& real_sleeper();

}  // namespace kelvaran::platform
