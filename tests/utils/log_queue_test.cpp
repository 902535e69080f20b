#include "utils/log_queue.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/manual_clock.hpp"
#include "support/test_dirs.hpp"

namespace kelvaran {
namespace {

using namespace std::chrono_literals;

// A sink that records what it is given and can be stalled: while held, a write waits until the
// test lets it go.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;
    bool writer_waiting = false;
    std::string written;

    void hold() {
        std::lock_guard lock(mutex);
        held = true;
    }
    void release() {
        {
            std::lock_guard lock(mutex);
            held = false;
        }
        changed.notify_all();
    }
    void wait_until_writer_waits() {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return writer_waiting; });
    }
    std::string text() {
        std::lock_guard lock(mutex);
        return written;
    }
};

class GatedSink final : public LogLineSink {
  public:
    explicit GatedSink(std::shared_ptr<Gate> gate) : gate_(std::move(gate)) {}
    void write_lines(std::string_view lines) override {
        std::unique_lock lock(gate_->mutex);
        gate_->writer_waiting = true;
        gate_->changed.notify_all();
        gate_->changed.wait(lock, [&] { return !gate_->held; });
        gate_->writer_waiting = false;
        gate_->written.append(lines);
    }

  private:
    std::shared_ptr<Gate> gate_;
};

std::unique_ptr<BackgroundLogWriter> start_writer(const std::shared_ptr<Gate>& gate,
                                                  std::size_t capacity = kLogQueueCapacity) {
    auto writer = BackgroundLogWriter::start(std::make_unique<GatedSink>(gate), capacity);
    EXPECT_TRUE(writer.ok());
    return std::move(writer.value());
}

TEST(BackgroundLogWriter, FullQueueDropsLinesWithoutWaitingForTheStalledWriter) {
    auto gate = std::make_shared<Gate>();
    gate->hold();
    auto writer = start_writer(gate, 3);
    ASSERT_TRUE(writer->try_enqueue("first\n"));
    gate->wait_until_writer_waits();  // the writer holds "first" and is stuck

    // The queue takes three more; the rest are dropped, and none of these calls waits.
    std::vector<bool> accepted;
    for (int i = 0; i < 5; ++i) {
        accepted.push_back(writer->try_enqueue("line " + std::to_string(i) + "\n"));
    }
    EXPECT_EQ(accepted, (std::vector<bool>{true, true, true, false, false}));
    EXPECT_EQ(writer->dropped_lines(), 2u);
    EXPECT_FALSE(writer->flush(5ms));  // stalled: the flush gives up at its time-out

    gate->release();
    EXPECT_TRUE(writer->flush(10s));
    EXPECT_EQ(gate->text(), "first\nline 0\nline 1\nline 2\n");
    // Room again once the writer has caught up.
    EXPECT_TRUE(writer->try_enqueue("again\n"));
    EXPECT_TRUE(writer->flush(10s));
    EXPECT_EQ(gate->text(), "first\nline 0\nline 1\nline 2\nagain\n");
}

TEST(BackgroundLogWriter, ShutdownWritesWhatIsQueuedThenRefusesLines) {
    auto gate = std::make_shared<Gate>();
    auto writer = start_writer(gate);
    for (int i = 0; i < 1000; ++i) {
        ASSERT_TRUE(writer->try_enqueue("x\n"));
    }
    writer->shutdown(10s);
    EXPECT_EQ(gate->text().size(), 2000u);
    EXPECT_FALSE(writer->try_enqueue("too late\n"));
    EXPECT_EQ(writer->dropped_lines(), 1u);
}

TEST(BackgroundLogWriter, ShutdownGivesUpOnAStuckSinkAtItsTimeOut) {
    auto gate = std::make_shared<Gate>();
    gate->hold();
    auto writer = start_writer(gate);
    ASSERT_TRUE(writer->try_enqueue("stuck\n"));
    gate->wait_until_writer_waits();
    writer->shutdown(5ms);  // returns although the sink still waits
    writer.reset();
    gate->release();  // the left-behind thread finishes on its own
}

// Two launchers running at once: two writers, each with its own handle on the day's file,
// appending from many threads. Every line arrives whole.
TEST(BackgroundLogWriter, TwoWritersAppendWholeLinesToTheSameDaysFile) {
    testing::TempDir dir;
    testing::ManualClock clock(std::chrono::sys_days{std::chrono::year{2026} / 12 / 14});
    constexpr int kThreads = 4;
    constexpr int kLinesPerThread = 2000;
    std::vector<std::unique_ptr<BackgroundLogWriter>> writers;
    for (int w = 0; w < 2; ++w) {
        auto file = DailyFileWriter::open(dir.path(), clock);
        ASSERT_TRUE(file.ok()) << file.error();
        auto started = BackgroundLogWriter::start(std::move(file.value()));
        ASSERT_TRUE(started.ok());
        writers.push_back(std::move(started.value()));
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kLinesPerThread; ++i) {
                const std::string line = "writer " + std::to_string(t % 2) + " thread " +
                                         std::to_string(t) + " line " + std::to_string(i) +
                                         std::string(100, '.') + "\n";
                while (!writers[t % 2]->try_enqueue(line)) {
                    std::this_thread::yield();  // the test wants every line; the launcher drops
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (auto& writer : writers) {
        writer->shutdown(10s);
    }

    std::istringstream lines(testing::read_file(dir / "launcher.2026-12-14.log"));
    std::set<std::string> seen;
    std::string line;
    while (std::getline(lines, line)) {
        ASSERT_TRUE(line.ends_with(std::string(100, '.'))) << line;
        ASSERT_TRUE(seen.insert(line).second) << "duplicate " << line;
    }
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(kThreads * kLinesPerThread));
}

}  // namespace
}  // namespace kelvaran
