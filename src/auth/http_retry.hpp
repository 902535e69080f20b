// The retry rule shared by the account session's blocking requests: at most three attempts;
// transport failures and the statuses 429 and 500-599 are tried again after a warning in the
// launcher's log and a pause of 300 ms times the attempt number; anything else is final at once.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "platform/clock.hpp"
#include "utils/result.hpp"

namespace kelvaran {

inline constexpr std::string_view kAuthLogTarget = "kelvaran_launcher::auth";

// The failure of one attempt, and of a whole retried request.
struct RetryError {
    enum class Kind {
        Transport,   // not sent, or the answer could not be read: always retried
        HttpStatus,  // a status the caller does not accept: retried for 429 and 5xx only
        Fatal,       // the caller's own checks failed: never retried
    };
    Kind kind = Kind::Fatal;
    std::string message;
    std::uint16_t status = 0;  // Status only

    static RetryError transport(std::string message);
    static RetryError status_error(std::string message, std::uint16_t status);
    static RetryError fatal(std::string message);

    bool retryable() const;
    // Transport and Fatal: the message; Status: "HTTP {status}: {message}".
    std::string text() const;
};

template <class T>
using RetryResult = Result<T, RetryError>;

struct HttpRetryPolicy {
    int attempts;
    std::chrono::milliseconds pause_step;  // the pause after failure n is n times this
};
inline constexpr HttpRetryPolicy HTTP_RETRY{3, std::chrono::milliseconds(300)};

namespace detail {
// "[RETRY] {label} attempt {n}/{attempts} failed ({error}) — retrying", at warn level.
void log_retry(std::string_view label, int attempt, const RetryError& error);
}  // namespace detail

// Runs `attempt` (which builds and sends its request anew each time and returns a RetryResult)
// under HTTP_RETRY on the calling thread, pausing through `sleeper`; the value, or the error of
// the last attempt made.
template <class Attempt>
std::invoke_result_t<Attempt&> with_http_retry(
    std::string_view label, Attempt&& attempt,
    platform::Sleeper& sleeper = platform::real_sleeper()) {
    for (int n = 1;; ++n) {
        auto result = attempt();
        if (result.ok() || !result.error().retryable() || n >= HTTP_RETRY.attempts) {
            return result;
        }
        detail::log_retry(label, n, result.error());
        sleeper.sleep_for(HTTP_RETRY.pause_step * n);
    }
}

}  // namespace kelvaran
