// Shared helpers of the configuration tests: a temporary home (HOME and XDG_DATA_HOME), the
// process's log lines, and a sleeper that records its pauses instead of waiting.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.hpp"
#include "support/test_dirs.hpp"
#include "utils/log_pipeline.hpp"

namespace kelvaran::testing {

namespace fs = std::filesystem;

class TempHome : public ::testing::Test {
  protected:
    // Declared before the two ScopedEnv members, so the directory already exists when their
    // initializers read its path. Members are destroyed in reverse order, so both ScopedEnv
    // objects go before the directory does.
    TempDir home;
    ScopedEnv home_env{"HOME", home.path().string()};
    ScopedEnv data_env{"XDG_DATA_HOME", (home / "share").string()};

    // Returns the same folder given to XDG_DATA_HOME above, so every expected path built by the
    // helpers below lies inside the temporary home.
    fs::path roaming() const { return home / "share"; }
    fs::path app_dir() const { return roaming() / "com.kelvaran.launcher"; }
    fs::path default_root() const { return roaming() / ".Kelvaran"; }
    fs::path installation_file() const { return app_dir() / "installation.json"; }
    fs::path config_dir() const { return default_root() / "config"; }
    fs::path modes_file() const { return config_dir() / "modes.json"; }
    fs::path cache_file() const { return config_dir() / "manifest_cache.json"; }
};

// Every log line of the process (all levels, all targets) from the first call on.
class CapturedLog {
  public:
    static CapturedLog& instance() {
        // The lambda runs once, on the first call, and C++ makes that static initialisation
        // thread-safe. The object is never freed, so the reference held by the installed sink
        // stays valid for the rest of the process.
        static CapturedLog* log = [] {
            auto* created = new CapturedLog();
            // The trace-level filter lets every level through, which is why tests can search the
            // captured lines for WARN entries.
            auto pipeline = std::make_unique<LogPipeline>(
                LogFilter(LogLevel::trace), std::make_unique<Sink>(*created), false, nullptr);
            (void)install_log_pipeline(std::move(pipeline));
            return created;
        }();
        return *log;
    }

    void clear() {
        std::lock_guard lock(mutex_);
        lines_.clear();
    }
    // The lines that contain `part`.
    std::vector<std::string> lines_with(std::string_view part) const {
        std::lock_guard lock(mutex_);
        std::vector<std::string> found;
        for (const auto& line : lines_) {
            if (line.find(part) != std::string::npos) {
                found.push_back(line);
            }
        }
        return found;
    }

  private:
    class Sink final : public LogLineSink {
      public:
        explicit Sink(CapturedLog& log) : log_(log) {}
        // Splits a chunk into lines at each '\n'. For "a\nb\n", start goes 0, 2, 4 and stops at
        // the size, storing "a" and "b" with no empty last entry. For "a\n\nb" it stores "a", ""
        // and "b". A chunk without a final newline still stores its tail as one line.
        void write_lines(std::string_view lines) override {
            // Takes the owner's mutex, the same one clear() and lines_with() take, so lines
            // written from other threads never race a query.
            std::lock_guard lock(log_.mutex_);
            std::size_t start = 0;
            while (start < lines.size()) {
                auto end = lines.find('\n', start);
                if (end == std::string_view::npos) {
                    end = lines.size();
                }
                log_.lines_.emplace_back(lines.substr(start, end - start));
                start = end + 1;
            }
        }

      private:
        CapturedLog& log_;
    };

    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

class RecordingSleeper final : public platform::Sleeper {
  public:
    // Records the requested duration and returns at once, so retry tests run without real waits
    // and can compare the pauses against an expected list.
    void sleep_for(std::chrono::milliseconds duration) override { pauses.push_back(duration); }
    std::vector<std::chrono::milliseconds> pauses;
};

}  // namespace kelvaran::testing
