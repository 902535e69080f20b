/*
 * Runs one writer thread that drains a mutex-guarded vector of lines into a sink, while any number
 * of logging threads add lines without waiting for room. State is shared by the writer object and
 * the thread, so a thread left running by a timed-out shutdown still has valid state. Flushers
 * compare queued_total with written_total; writer_idle lets try_enqueue signal the writer only
 * when it sleeps; stopping and finished drive shutdown. start creates the only instances, and the
 * destructor runs shutdown.
 */
#include "utils/log_queue.hpp"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace kelvaran {
namespace {

// Lines are handed to the sink in appends of about this size.
constexpr std::size_t kBatchBytes = 64 * 1024;

}  // namespace

struct BackgroundLogWriter::State {
    std::unique_ptr<LogLineSink> sink;
    std::size_t capacity = 0;

    std::mutex mutex;
    std::condition_variable wake;      // the writer: lines queued, or stop
    std::condition_variable progress;  // flushers: lines written, or the writer finished
    std::vector<std::string> queue;
    std::uint64_t queued_total = 0;
    std::uint64_t written_total = 0;
    bool stopping = false;
    bool writer_idle = false;  // the writer waits for lines: the next line must wake it
    bool finished = false;
    std::atomic<std::uint64_t> dropped{0};
    std::thread thread;

    void run() noexcept;
};

void BackgroundLogWriter::State::run() noexcept {
    std::vector<std::string> batch;
    std::string chunk;
    std::unique_lock lock(mutex);
    while (true) {
        // Set under the lock before waiting, so any line queued from now on sees it and notifies.
        // It is cleared once the writer is awake, so busy periods cost no notifications.
        writer_idle = true;
        wake.wait(lock, [&] { return stopping || !queue.empty(); });
        writer_idle = false;
        // The queue can be empty here only when stopping was set, so lines queued before a stop
        // are still drained before the loop ends.
        if (queue.empty()) {
            break;  // stopping, and everything is written
        }
        // batch was cleared by the previous round, so the swap leaves the queue empty while
        // keeping the vector storage for reuse.
        batch.swap(queue);
        // The sink is called without the lock, so logging threads are not held up by slow writes.
        lock.unlock();
        try {
            for (const auto& line : batch) {
                chunk.append(line);
                // Lines are joined into chunks of at least 64 KiB. For example, 1000 lines of 100
                // bytes give one write after 656 lines (65600 bytes) and a final write of the
                // remaining 34400 bytes.
                if (chunk.size() >= kBatchBytes) {
                    sink->write_lines(chunk);
                    chunk.clear();
                }
            }
            if (!chunk.empty()) {
                sink->write_lines(chunk);
            }
        } catch (const std::exception& error) {
            // A failing sink loses the rest of this batch, but the loop goes on with the next
            // batch.
            report_to_stderr(std::string("Couldn't write to the log file: ") + error.what());
        } catch (...) {
            report_to_stderr("Couldn't write to the log file");
        }
        chunk.clear();
        const auto count = batch.size();
        batch.clear();
        lock.lock();
        // The batch counts as written even after a failure, so flush waiters are released instead
        // of timing out.
        written_total += count;
        progress.notify_all();
    }
    // The lock taken by the wait is still held here, so shutdown's predicate reads finished
    // consistently.
    finished = true;
    progress.notify_all();
}

BackgroundLogWriter::BackgroundLogWriter(std::shared_ptr<State> state) : state_(std::move(state)) {}

Result<std::unique_ptr<BackgroundLogWriter>> BackgroundLogWriter::start(
    std::unique_ptr<LogLineSink> sink, std::size_t capacity) {
    auto state = std::make_shared<State>();
    state->sink = std::move(sink);
    state->capacity = capacity;
    try {
        // The thread keeps the state alive, should it outlive a shutdown that timed out.
        state->thread = std::thread([state] { state->run(); });
    } catch (const std::system_error& error) {
        return fail(std::string("the non-blocking log writer thread failed to start: ") +
                    error.what());
    }
    // new is used because the constructor is private.
    return std::unique_ptr<BackgroundLogWriter>(new BackgroundLogWriter(std::move(state)));
}

BackgroundLogWriter::~BackgroundLogWriter() {
    shutdown(kShutdownTimeout);
}

bool BackgroundLogWriter::try_enqueue(std::string line) {
    bool wake_writer = false;
    {
        std::lock_guard lock(state_->mutex);
        // A capacity of 0 drops every line. The dropped counter is atomic, so dropped_lines can
        // read it without the mutex.
        if (state_->stopping || state_->queue.size() >= state_->capacity) {
            state_->dropped.fetch_add(1, std::memory_order_relaxed);
            return false;
        }
        state_->queue.push_back(std::move(line));
        // Only the first line after the writer went idle sends a notification. The notify itself
        // happens after the lock is released, so the writer does not wake into a held mutex.
        wake_writer = std::exchange(state_->writer_idle, false);
        ++state_->queued_total;
    }
    if (wake_writer) {
        state_->wake.notify_one();
    }
    return true;
}

bool BackgroundLogWriter::flush(std::chrono::milliseconds timeout) {
    std::unique_lock lock(state_->mutex);
    // Only lines accepted before this call are waited for; lines queued later do not extend the
    // wait.
    const auto target = state_->queued_total;
    return state_->progress.wait_for(lock, timeout, [&] {
        // finished also ends the wait, and the second check then decides the result, so a stopped
        // writer does not make the caller sit out the whole timeout.
        return state_->written_total >= target || state_->finished;
    }) && state_->written_total >= target;
}

void BackgroundLogWriter::shutdown(std::chrono::milliseconds timeout) {
    bool finished = false;
    {
        std::unique_lock lock(state_->mutex);
        // After a join or a detach the thread is no longer joinable, so a second shutdown returns
        // at once, such as the destructor's call after an explicit one.
        if (!state_->thread.joinable()) {
            return;
        }
        state_->stopping = true;
        state_->wake.notify_one();
        finished = state_->progress.wait_for(lock, timeout, [&] { return state_->finished; });
    }
    if (finished) {
        state_->thread.join();
    } else {
        // The thread holds its own copy of the state pointer, so after detaching it keeps writing
        // into memory that stays alive.
        state_->thread.detach();
    }
}

std::uint64_t BackgroundLogWriter::dropped_lines() const {
    return state_->dropped.load(std::memory_order_relaxed);
}

}  // namespace kelvaran
