// Collects the answers an invocation's responder delivers, for tests that wait on them.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "main/invocation.hpp"

namespace kelvaran::testing {

// Upper bound for wait(), so a missing answer fails after ten seconds instead of hanging.
inline constexpr std::chrono::seconds kAnswerWait{10};

// Sinks append to one shared, mutex-guarded list held through a shared_ptr, so a sink stored in a
// responder stays usable even after the box is gone.
class AnswerBox {
  public:
    AnswerSink sink() const {
        return [shared = shared_](Answer answer) {
            {
                std::lock_guard lock(shared->mutex);
                shared->answers.push_back(std::move(answer));
            }
            // Notifying after the lock is released means woken waiters don't block straight away
            // on the mutex.
            shared->changed.notify_all();
        };
    }

    std::vector<Answer> answers() const {
        std::lock_guard lock(shared_->mutex);
        // Returns a copy taken under the lock, so callers never see a list in the middle of an
        // append.
        return shared_->answers;
    }

    // The first answer, waiting for it (up to kAnswerWait).
    std::optional<Answer> wait() const {
        std::unique_lock lock(shared_->mutex);
        if (!shared_->changed.wait_for(lock, kAnswerWait,
                                       [this] { return !shared_->answers.empty(); })) {
            return std::nullopt;
        }
        // Gives the first answer even when more have arrived; later ones are reachable only
        // through answers().
        return shared_->answers.front();
    }

  private:
    struct Shared {
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<Answer> answers;
    };
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

inline Invocation make_invocation(std::string command, nlohmann::json args, const AnswerBox& box,
                                  std::string window_label = "main") {
    // The responder is built from command before command is moved into the invocation, so this
    // order must stay.
    Responder responder(command, box.sink());
    return Invocation{std::move(command), std::move(args), std::move(window_label),
                      std::move(responder)};
}

inline Answer resolved(nlohmann::json value) {
    return {Answer::Kind::resolved, std::move(value)};
}
inline Answer rejected(nlohmann::json value) {
    return {Answer::Kind::rejected, std::move(value)};
}

// Lets gtest print answers in failure messages.
inline void PrintTo(const Answer& answer, std::ostream* out) {
    *out << (answer.kind == Answer::Kind::resolved ? "resolved " : "rejected ")
         << answer.value.dump();
}

}  // namespace kelvaran::testing

namespace kelvaran {
// Found by argument-dependent lookup for kelvaran::Answer.
inline void PrintTo(const Answer& answer, std::ostream* out) {
    testing::PrintTo(answer, out);
}
}  // namespace kelvaran
