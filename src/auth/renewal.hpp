// Renewal of the session with the refresh token (POST /refresh on the account server).
//
// Every renewal path (the refresh_session command, renew_session_once, renew_stored_session and
// the direct calls of refresh_session_blocking) runs under RENEW_LOCK and reads the refresh token
// only once it holds it, so that when the server rotates refresh tokens two renewals never send
// the same one (the second would be refused and sign the player out). SESSION_GENERATION counts
// the renewals of renew_session_once and renew_stored_session only: a caller snapshots it before
// reading the session token, and skips its own renewal when it has moved since.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "auth/credentials.hpp"
#include "auth/http_retry.hpp"
#include "utils/http_client.hpp"
#include "utils/result.hpp"

namespace kelvaran {

enum class SessionErrorCode {
    NoAuthServer,       // "NO_AUTH_SERVER"
    ServerUnreachable,  // "SERVER_UNREACHABLE"
    ServerBusy,         // "SERVER_BUSY": 429 or 5xx, the stored session stays
    NoRefreshToken,     // "NO_REFRESH_TOKEN"
    NotLoggedIn,        // "NOT_LOGGED_IN"
    SessionExpired,     // "SESSION_EXPIRED": the server refused the refresh token
    AccountClosed,      // "ACCOUNT_CLOSED"
    Other,              // anything else
};

// The error text of a code ("" for Other).
std::string_view session_error_text(SessionErrorCode code);
// The code of an answer's "error" text; Other when it is none of the seven.
SessionErrorCode classify_session_error(const nlohmann::json& answer);
// NoRefreshToken, NotLoggedIn, SessionExpired, AccountClosed: only a new sign-in helps.
bool is_terminal(SessionErrorCode code);

// True when the body parses as an object whose "error" is the string "ACCOUNT_CLOSED".
bool is_account_closed_answer(std::string_view body);

// The body of a 200 answer, or the last attempt's error: Transport, Status ("/refresh returned
// {status}") or Fatal "ACCOUNT_CLOSED" (never retried).
using RefreshOutcome = RetryResult<std::string>;
RefreshOutcome post_refresh(const HttpClient& client, const std::string& url,
                            const std::string& refresh_token,
                            platform::Sleeper& sleeper = platform::real_sleeper());

// The answer's user.gameId, trimmed, when it is a UUID text that differs (ignoring ASCII case)
// from the profileId of auth.json; else none.
std::optional<std::string> refreshed_profile_id(const nlohmann::json& auth_content,
                                                const nlohmann::json& answer);

// The renewal: {ok: true, expiresAt, expiresIn, role?} or {ok: false, error: <code text>}; a
// failure text for local faults (auth.json or the configuration unreadable, no HTTP client, a
// 200 answer that is not JSON). Blocking; takes RENEW_LOCK.
Result<nlohmann::json> refresh_session_blocking(const AuthContext& context);

// The renewal counter (see above).
extern std::atomic<std::uint64_t> SESSION_GENERATION;

// True when the session was renewed, by this call or by another since `snapshot`.
bool renew_session_once(const AuthContext& context, std::uint64_t snapshot);
// As renew_session_once, then the stored session to retry with; none when the renewal failed or
// no usable session is stored.
std::optional<StoredSession> renew_stored_session(const AuthContext& context,
                                                  std::uint64_t snapshot);

// The refresh_session command: the renewal answer unchanged, or the failure text. A terminal
// refusal is announced once (a warn line "session lost: {code}" and launcher://session-expired
// with the code, when the auth window exists) until one of its renewals succeeds again.
Result<nlohmann::json> refresh_session(const AuthContext& context);

}  // namespace kelvaran
