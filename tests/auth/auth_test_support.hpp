// Shared helpers of the account-session tests: a temporary home with its config folder, an
// in-memory credential store, a hand-moved clock whose sleeps record their pauses, and a
// recording launcher-event sink.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "auth/auth_store.hpp"
#include "auth/credentials.hpp"
#include "config/config_test_support.hpp"
#include "fakes/fake_accounts.hpp"
#include "support/manual_clock.hpp"
#include "utils/launcher_events.hpp"

namespace kelvaran::testing {

// Serves as both the Clock and the Sleeper of the context, so code that pauses moves the same time
// it reads. Each sleep_for records its duration and then advances the clock by it, which lets a
// test check the exact pause sequence without waiting.
class PausingClock final : public platform::Clock, public platform::Sleeper {
  public:
    explicit PausingClock(std::chrono::system_clock::time_point start) : clock_(start) {}
    std::chrono::system_clock::time_point now() const override { return clock_.now(); }
    std::chrono::steady_clock::time_point steady_now() const override {
        return clock_.steady_now();
    }
    void sleep_for(std::chrono::milliseconds duration) override {
        {
            // Retrying code may sleep from several threads at once, so the list is appended under
            // the lock; the clock is advanced after the lock is released.
            std::lock_guard lock(mutex_);
            pauses_.push_back(duration);
        }
        clock_.advance(duration);
    }
    // Moves time without recording a pause, so a test's own time steps never mix with the pauses
    // the code under test asked for.
    void advance(std::chrono::nanoseconds by) { clock_.advance(by); }
    // Returns a copy taken under the lock, so a test can compare it while other threads may still
    // be sleeping.
    std::vector<std::chrono::milliseconds> pauses() const {
        std::lock_guard lock(mutex_);
        return pauses_;
    }

  private:
    ManualClock clock_;
    mutable std::mutex mutex_;
    std::vector<std::chrono::milliseconds> pauses_;
};

struct RecordedEvent {
    std::string target;
    std::string event;
    nlohmann::json payload;
};

// has_window answers true only for labels in windows. emit records every event together with its
// target. events filters by event name alone, whatever the target.
class RecordingEventSink final : public LauncherEventSink {
  public:
    bool has_window(std::string_view label) override {
        std::lock_guard lock(mutex_);
        for (const auto& window : windows) {
            if (window == label) {
                return true;
            }
        }
        return false;
    }
    void emit(std::string_view target, std::string_view event,
              const nlohmann::json& payload) override {
        std::lock_guard lock(mutex_);
        events_.push_back({std::string(target), std::string(event), payload});
    }
    std::vector<RecordedEvent> events(std::string_view name) const {
        std::lock_guard lock(mutex_);
        std::vector<RecordedEvent> found;
        for (const auto& event : events_) {
            if (event.event == name) {
                found.push_back(event);
            }
        }
        return found;
    }

    // Two windows are open by default; a test can change the list to make has_window answer false
    // for a label.
    std::vector<std::string> windows{"auth", "main"};

  private:
    mutable std::mutex mutex_;
    std::vector<RecordedEvent> events_;
};

// A signed-out player's home: the config folder exists, nothing else; the clock starts at
// 1,700,000,000 s.
class AuthHome : public TempHome {
  protected:
    // Seconds since the clock's epoch; expected expiry values are written from it, e.g. kStart +
    // 3600.
    static constexpr std::uint64_t kStart = 1'700'000'000;

    // The sink installed before is kept so the destructor can restore it. The shared log is
    // cleared so that log checks see only this test's lines.
    AuthHome() {
        fs::create_directories(config_dir());
        context.credentials = store;
        context.clock = &clock;
        context.sleeper = &clock;
        previous_sink = install_launcher_event_sink(sink);
        CapturedLog::instance().clear();
    }
    ~AuthHome() override { install_launcher_event_sink(previous_sink); }

    fs::path auth_file() const { return config_dir() / "auth.json"; }
    fs::path attempts_file() const { return config_dir() / "auth_attempts.json"; }
    fs::path audit_file() const { return config_dir() / "auth_audit.log"; }
    // Parses auth.json as a whole, so a missing or non-JSON file throws rather than giving an
    // empty value.
    nlohmann::json auth_content() const { return nlohmann::json::parse(read_file(auth_file())); }
    // A failed read and an absent entry both come back as nullopt.
    std::optional<std::string> entry(const char* service, const std::string& account) {
        auto value = store->read(service, account);
        return value ? *value : std::nullopt;
    }
    // members is spliced in before "modes" and must end with ", " when not empty; write_modes("")
    // gives {"configVersion": 8, "modes": []}.
    void write_modes(const std::string& members) {
        write_file(modes_file(), R"({"configVersion": 8, )" + members + R"("modes": []})");
    }

    // Shared with context.credentials, so entry and store_hash see exactly what the code under
    // test reads and writes.
    std::shared_ptr<platform::MemoryCredentialStore> store =
        std::make_shared<platform::MemoryCredentialStore>();
    PausingClock clock{std::chrono::system_clock::time_point(std::chrono::seconds(kStart))};
    AuthContext context;
    std::shared_ptr<RecordingEventSink> sink = std::make_shared<RecordingEventSink>();
    std::shared_ptr<LauncherEventSink> previous_sink;
};

// The test accounts: "alice" (password "alice-pw"), "bob2fa" (code "123456") and "carol", whose
// account is closed.
inline std::vector<TestAccount> auth_test_accounts() {
    // The third field is the profile id the fake server returns; the login tests compare
    // auth.json's profileId with it.
    TestAccount alice{"Alice", "alice-pw", "3f1c1b2e-6d0a-4b8e-9a51-0c2d4e6f8a10", {}};
    TestAccount bob{"bob2fa", "bob-pw", "7a2b9c4d-1e3f-4a5b-8c6d-9e0f1a2b3c4d", "123456"};
    TestAccount carol{"carol", "carol-pw", "00000000-0000-4000-8000-000000000001", {}};
    carol.closed = true;
    return {alice, bob, carol};
}

// AuthHome with the fake account server on plain http at 127.0.0.1, named by modes.json.
class AccountServerHome : public AuthHome {
  protected:
    // server is constructed before this body runs, so its port is known when modes.json is
    // written.
    AccountServerHome() {
        write_modes(R"("authServer": {"host": "127.0.0.1", "port": )" +
                    std::to_string(server.server().port()) + "}, ");
    }

    // Signs the account in as a password sign-in would leave it; answers the session answer.
    nlohmann::json sign_in(const std::string& name) {
        // The session is opened directly in the fake directory, so no /login request is made and
        // no attempts file is written. find is dereferenced, so the name must exist. Both tokens
        // and auth.json are then stored as a password sign-in would store them.
        auto session = server.accounts().open_session(*server.accounts().find(name));
        const std::string account = session["user"]["username"];
        EXPECT_TRUE(store_session_token(context, account, session["token"]).ok());
        EXPECT_TRUE(store_refresh_token(context, account, session["refreshToken"]).ok());
        EXPECT_TRUE(save_auth_json(account, session["user"]["gameId"], std::nullopt, false).ok());
        return session;
    }
    // Counts only the requests recorded since the last clear_requests.
    std::size_t requests_to(const std::string& path) const {
        return server.server().requests_to(path).size();
    }

    FakeAccountServer server{std::nullopt,
                             std::make_shared<AccountDirectory>(auth_test_accounts())};
};

}  // namespace kelvaran::testing
