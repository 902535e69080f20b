// Logging costs: what a line costs the thread that logs (8 threads at once), and how many lines
// per second reach the daily file.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "platform/clock.hpp"
#include "utils/log_file_writer.hpp"
#include "utils/log_filter.hpp"
#include "utils/log_pipeline.hpp"
#include "utils/log_queue.hpp"

namespace {

using namespace kelvaran;

class DiscardSink final : public LogLineSink {
  public:
    void write_lines(std::string_view lines) override { benchmark::DoNotOptimize(lines.data()); }
};

std::filesystem::path fresh_dir() {
    std::random_device random;
    auto dir =
        std::filesystem::temp_directory_path() / ("kelvaran-log-bench-" + std::to_string(random()));
    std::filesystem::create_directories(dir);
    return dir;
}

const std::string kLine =
    "2026-12-14T15:24:11.123456Z  INFO kelvaran_launcher::launcher::download: [DOWNLOAD] "
    "libraries 118/240 (49%)\n";

// The queue alone: one ready line handed to the background writer.
void BM_EnqueueLine(benchmark::State& state) {
    static std::unique_ptr<BackgroundLogWriter> writer;
    if (state.thread_index() == 0) {
        writer = std::move(BackgroundLogWriter::start(std::make_unique<DiscardSink>()).value());
    }
    // Threads start together after the set-up above (the library synchronises them).
    std::int64_t dropped = 0;
    for (auto _ : state) {
        if (!writer->try_enqueue(kLine)) {
            ++dropped;
        }
    }
    state.counters["dropped"] = benchmark::Counter(static_cast<double>(dropped));
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0) {
        writer.reset();
    }
}
BENCHMARK(BM_EnqueueLine)->Threads(1)->Threads(8)->UseRealTime();

// The whole call of a module that logs: filter, time stamp, layout, queue (no console).
void BM_LogLine(benchmark::State& state) {
    static std::unique_ptr<LogPipeline> pipeline;
    if (state.thread_index() == 0) {
        std::shared_ptr<BackgroundLogWriter> writer =
            std::move(BackgroundLogWriter::start(std::make_unique<DiscardSink>()).value());
        pipeline = std::make_unique<LogPipeline>(LogFilter(LogLevel::info), nullptr, false, writer);
    }
    for (auto _ : state) {
        pipeline->emit(LogLevel::info, "kelvaran_launcher::launcher::download",
                       "[DOWNLOAD] libraries 118/240 (49%)");
    }
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0) {
        pipeline.reset();
    }
}
BENCHMARK(BM_LogLine)->Threads(1)->Threads(8)->UseRealTime();

// Lines reaching the day's file: 100,000 lines queued, then waited for until written.
void BM_LinesToFile(benchmark::State& state) {
    const auto dir = fresh_dir();
    auto file = DailyFileWriter::open(dir, platform::system_clock());
    auto writer = std::move(BackgroundLogWriter::start(std::move(file.value())).value());
    constexpr int kLines = 100'000;
    std::int64_t written = 0;
    for (auto _ : state) {
        const auto dropped_before = writer->dropped_lines();
        for (int i = 0; i < kLines; ++i) {
            writer->try_enqueue(kLine);
        }
        if (!writer->flush(std::chrono::seconds(60))) {
            state.SkipWithError("flush timed out");
        }
        written += kLines - static_cast<std::int64_t>(writer->dropped_lines() - dropped_before);
    }
    state.SetItemsProcessed(written);
    state.SetBytesProcessed(written * static_cast<std::int64_t>(kLine.size()));
    writer.reset();
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_LinesToFile)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
