// The background log writer: one thread that alone writes to a sink, fed through a bounded queue
// of lines. A line that finds the queue full is dropped; the logging thread never waits for room.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "utils/log_file_writer.hpp"
#include "utils/result.hpp"

namespace kelvaran {

inline constexpr std::size_t kLogQueueCapacity = 128'000;  // lines

class BackgroundLogWriter {
  public:
    // Starts the writer thread; an error when the thread cannot be started.
    static Result<std::unique_ptr<BackgroundLogWriter>> start(
        std::unique_ptr<LogLineSink> sink, std::size_t capacity = kLogQueueCapacity);
    // Stops the thread after a flush of at most kShutdownTimeout (see shutdown).
    ~BackgroundLogWriter();
    BackgroundLogWriter(const BackgroundLogWriter&) = delete;
    BackgroundLogWriter& operator=(const BackgroundLogWriter&) = delete;

    // Queues one complete line. False when it was dropped (queue full, or writer stopped).
    bool try_enqueue(std::string line);

    // Waits at most `timeout` until every line queued before the call has been written.
    bool flush(std::chrono::milliseconds timeout);

    // Writes what is queued within `timeout`, then stops the thread; later lines are dropped.
    // A sink that stays stuck past the time-out is left to finish on its own.
    void shutdown(std::chrono::milliseconds timeout);

    std::uint64_t dropped_lines() const;

    static constexpr std::chrono::milliseconds kShutdownTimeout{300};

  private:
    struct State;
    explicit BackgroundLogWriter(std::shared_ptr<State> state);
    std::shared_ptr<State> state_;
};

}  // namespace kelvaran
