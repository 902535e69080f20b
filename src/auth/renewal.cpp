/*
 * Renews the signed-in session through the account server's /refresh endpoint, under RENEW_LOCK
 * for every entry point. Inside the lock, refresh_holding_lock reads auth.json, the refresh token
 * and the config, posts the token with retries, and stores any new token, refresh token and game
 * id that come back. Refusals come back as answers carrying an error text, while failures are kept
 * for local faults. SESSION_GENERATION lets callers that snapshot it skip a renewal someone else
 * already made, and SESSION_EXPIRED_ANNOUNCED keeps refresh_session from announcing a lost session
 * twice.
 */
#include "auth/renewal.hpp"
#include "utils/ascii_case.hpp"

#include <exception>
#include <mutex>

#include <fmt/format.h>

#include "auth/auth_store.hpp"
#include "auth/server_url.hpp"
#include "auth/session_answers.hpp"
#include "auth/text.hpp"
#include "config/config_loader.hpp"
#include "utils/launcher_events.hpp"
#include "utils/log.hpp"

namespace kelvaran {

// Bumped only after a successful renewal through renew_unless_moved; refresh_session and
// refresh_session_blocking leave it unchanged.
std::atomic<std::uint64_t> SESSION_GENERATION{0};

namespace {

// Held by every renewal for its whole check, exchange and storing.
std::mutex RENEW_LOCK;
// Set when refresh_session announced a terminal refusal; cleared by its next success.
std::atomic<bool> SESSION_EXPIRED_ANNOUNCED{false};

constexpr std::uint64_t kRefreshTimeoutSeconds = 5;
constexpr std::string_view kSessionExpiredEvent = "launcher://session-expired";

nlohmann::json session_refusal(SessionErrorCode code) {
    return refusal(std::string(session_error_text(code)));
}

bool is_ok_answer(const nlohmann::json& answer) {
    if (!answer.is_object()) {
        return false;
    }
    const auto ok = answer.find("ok");
    return ok != answer.end() && ok->is_boolean() && ok->get<bool>();
}

// Transport failures become SERVER_UNREACHABLE, and a 429 or 5xx becomes SERVER_BUSY, which keeps
// the session. Any other status, such as 401, becomes SESSION_EXPIRED, and a fatal error is
// ACCOUNT_CLOSED only when its message says so.
SessionErrorCode code_of_outcome(const RetryError& error) {
    switch (error.kind) {
        case RetryError::Kind::Transport:
            return SessionErrorCode::ServerUnreachable;
        case RetryError::Kind::Fatal:
            return error.message == "ACCOUNT_CLOSED" ? SessionErrorCode::AccountClosed
                                                     : SessionErrorCode::SessionExpired;
        case RetryError::Kind::HttpStatus:
            if (error.status == 429 || (error.status >= 500 && error.status <= 599)) {
                return SessionErrorCode::ServerBusy;
            }
            return SessionErrorCode::SessionExpired;
    }
    return SessionErrorCode::SessionExpired;
}

// The renewal itself; the caller holds RENEW_LOCK.
Result<nlohmann::json> refresh_holding_lock(const AuthContext& context) {
    // This is read before the network exchange, so the time handed to auth_success with expires_in
    // is the start of the renewal.
    const std::uint64_t started = context.now_seconds();
    auto content = read_auth_json();
    if (!content) {
        return fail(content.error());
    }
    // A readable store with no auth.json means nobody is signed in; an unreadable one is a failure
    // instead.
    if (!*content) {
        return session_refusal(SessionErrorCode::NotLoggedIn);
    }
    const auto name = string_member(**content, "profileName");
    if (!name) {
        return session_refusal(SessionErrorCode::NotLoggedIn);
    }
    auto refresh_token = read_refresh_token(context, *name);
    if (!refresh_token) {
        return session_refusal(SessionErrorCode::NoRefreshToken);
    }
    auto config = load_local_config();
    if (!config) {
        return fail(config.error());
    }
    if (!config->auth_server) {
        return session_refusal(SessionErrorCode::NoAuthServer);
    }
    const std::string url = build_server_url(*config->auth_server, "/refresh");
    auto client = build_http_client(kRefreshTimeoutSeconds);
    if (!client) {
        return fail(client.error());
    }
    auto outcome = post_refresh(*client, url, *refresh_token, *context.sleeper);
    if (!outcome) {
        const SessionErrorCode code = code_of_outcome(outcome.error());
        // Only a busy server is logged here, since nothing is deleted and the session stays for a
        // later try.
        if (code == SessionErrorCode::ServerBusy) {
            log_warn(kAuthLogTarget, "[AUTH] /refresh unavailable ({}) \xE2\x80\x94 session kept",
                     outcome.error().text());
        }
        return session_refusal(code);
    }
    nlohmann::json answer;
    try {
        // nlohmann's parse throws on malformed text, which becomes a failure rather than a
        // refusal, with nothing stored.
        answer = nlohmann::json::parse(*outcome);
    } catch (const std::exception& error) {
        return fail(std::string("Invalid JSON in refresh response: ") + error.what());
    }
    // An empty token is not stored, while a rotated refresh token is stored as sent. Store
    // failures are ignored, and the answer is still a success.
    if (auto token = string_member(answer, "token"); token && !token->empty()) {
        (void)store_session_token(context, *name, *token);
    }
    if (auto rotated = string_member(answer, "refreshToken")) {
        (void)store_refresh_token(context, *name, *rotated);
    }
    const std::uint64_t expires_in = expires_in_of(answer);
    // auth.json is rewritten only when the server's game id is a UUID text that differs from the
    // stored one.
    if (auto profile_id = refreshed_profile_id(**content, answer)) {
        if (auto stored = update_auth_json_field("profileId", *profile_id); !stored) {
            log_warn(kAuthLogTarget,
                     "[AUTH] Could not store the game identity the server sent: " + stored.error());
        }
    }
    nlohmann::json result = auth_success(started, expires_in);
    if (answer.is_object()) {
        if (auto user = answer.find("user"); user != answer.end()) {
            if (auto role = string_member(*user, "role")) {
                result["role"] = *role;
            }
        }
    }
    return result;
}

// Renews unless the generation moved past `snapshot`; true when renewed by anyone since.
bool renew_unless_moved(const AuthContext& context, std::uint64_t snapshot) {
    // A moved generation means another caller renewed after `snapshot` was taken, so no second
    // renewal is made.
    if (SESSION_GENERATION.load() != snapshot) {
        return true;
    }
    auto answer = refresh_holding_lock(context);
    // A failure or a refusal leaves the generation unchanged and returns false.
    if (answer && is_ok_answer(*answer)) {
        SESSION_GENERATION.fetch_add(1);
        return true;
    }
    return false;
}

}  // namespace

std::string_view session_error_text(SessionErrorCode code) {
    switch (code) {
        case SessionErrorCode::NoAuthServer:
            return "NO_AUTH_SERVER";
        case SessionErrorCode::ServerUnreachable:
            return "SERVER_UNREACHABLE";
        case SessionErrorCode::ServerBusy:
            return "SERVER_BUSY";
        case SessionErrorCode::NoRefreshToken:
            return "NO_REFRESH_TOKEN";
        case SessionErrorCode::NotLoggedIn:
            return "NOT_LOGGED_IN";
        case SessionErrorCode::SessionExpired:
            return "SESSION_EXPIRED";
        case SessionErrorCode::AccountClosed:
            return "ACCOUNT_CLOSED";
        case SessionErrorCode::Other:
            return "";
    }
    return "";
}

SessionErrorCode classify_session_error(const nlohmann::json& answer) {
    const auto error = string_member(answer, "error");
    if (!error) {
        return SessionErrorCode::Other;
    }
    // Other is left out because its text is empty; an empty or unknown error string falls through
    // to Other anyway.
    for (auto code : {SessionErrorCode::NoAuthServer, SessionErrorCode::ServerUnreachable,
                      SessionErrorCode::ServerBusy, SessionErrorCode::NoRefreshToken,
                      SessionErrorCode::NotLoggedIn, SessionErrorCode::SessionExpired,
                      SessionErrorCode::AccountClosed}) {
        if (*error == session_error_text(code)) {
            return code;
        }
    }
    return SessionErrorCode::Other;
}

// NO_AUTH_SERVER, SERVER_UNREACHABLE and SERVER_BUSY are not terminal, because the stored session
// may still be good once the server or config is back.
bool is_terminal(SessionErrorCode code) {
    return code == SessionErrorCode::NoRefreshToken || code == SessionErrorCode::NotLoggedIn ||
           code == SessionErrorCode::SessionExpired || code == SessionErrorCode::AccountClosed;
}

bool is_account_closed_answer(std::string_view body) {
    const auto value = nlohmann::json::parse(body, nullptr, false);
    // A missing or non-string error compares unequal to the text, as does a body that is not JSON.
    return !value.is_discarded() && string_member(value, "error") == "ACCOUNT_CLOSED";
}

RefreshOutcome post_refresh(const HttpClient& client, const std::string& url,
                            const std::string& refresh_token, platform::Sleeper& sleeper) {
    HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.headers = {{"Content-Type", "application/json"}};
    request.body = nlohmann::json{{"refresh_token", refresh_token}}.dump();
    return with_http_retry(
        "/refresh",
        [&]() -> RefreshOutcome {
            auto response = client.send(request);
            if (!response) {
                return fail(RetryError::transport(response.error().message));
            }
            // Only 200 is success. An ACCOUNT_CLOSED body under any other status is fatal, and the
            // rest are status errors that code_of_outcome sorts into busy or expired.
            if (response->status == 200) {
                return std::move(response->body);
            }
            if (is_account_closed_answer(response->body)) {
                return fail(RetryError::fatal("ACCOUNT_CLOSED"));
            }
            const auto status = static_cast<std::uint16_t>(response->status);
            return fail(
                RetryError::status_error(fmt::format("/refresh returned {}", status), status));
        },
        sleeper);
}

std::optional<std::string> refreshed_profile_id(const nlohmann::json& auth_content,
                                                const nlohmann::json& answer) {
    const auto game_id = game_id_of(answer);
    if (!game_id) {
        return std::nullopt;
    }
    const std::string_view trimmed = trim_unicode(*game_id);
    if (!is_uuid_text(trimmed)) {
        return std::nullopt;
    }
    // The comparison ignores ASCII case, so a stored upper-case id and the same id received in
    // lower case match, and auth.json is not rewritten.
    if (auto stored = string_member(auth_content, "profileId");
        stored && stored->size() == 36 && ascii_lower(*stored) == ascii_lower(trimmed)) {
        return std::nullopt;
    }
    return std::string(trimmed);
}

Result<nlohmann::json> refresh_session_blocking(const AuthContext& context) {
    std::lock_guard lock(RENEW_LOCK);
    return refresh_holding_lock(context);
}

bool renew_session_once(const AuthContext& context, std::uint64_t snapshot) {
    std::lock_guard lock(RENEW_LOCK);
    return renew_unless_moved(context, snapshot);
}

std::optional<StoredSession> renew_stored_session(const AuthContext& context,
                                                  std::uint64_t snapshot) {
    {
        std::lock_guard lock(RENEW_LOCK);
        // RENEW_LOCK is released before the stored session is loaded, so only the renewal itself
        // is serialised.
        if (!renew_unless_moved(context, snapshot)) {
            return std::nullopt;
        }
    }
    return load_stored_session(context);
}

Result<nlohmann::json> refresh_session(const AuthContext& context) {
    auto answer = refresh_session_blocking(context);
    if (!answer) {
        return answer;
    }
    if (is_ok_answer(*answer)) {
        // A success re-arms the announcement, so a later terminal refusal is announced again.
        SESSION_EXPIRED_ANNOUNCED.exchange(false);
        return answer;
    }
    const SessionErrorCode code = classify_session_error(*answer);
    // exchange(true) returns the previous flag, so only the first terminal refusal since the last
    // success logs and emits. The flag is set even when no auth window exists.
    if (is_terminal(code) && !SESSION_EXPIRED_ANNOUNCED.exchange(true)) {
        const std::string text(session_error_text(code));
        log_warn(kAuthLogTarget, "session lost: " + text);
        if (launcher_window_exists("auth")) {
            emit_launcher_event("", kSessionExpiredEvent, text);
        }
    }
    return answer;
}

}  // namespace kelvaran
