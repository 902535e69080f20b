/*
 * Signs a player in either against the mode's account server or against a local account's stored
 * password hash, recording failures and locking out a name after repeated ones. kelvaran_login
 * trims and validates the name, makes sure the config folder exists, then runs locked_part under a
 * process-wide mutex. locked_part reads the attempt records keyed by the lower-cased name, clears
 * an expired lockout, loads the config, and picks the local or server path by whether
 * find_mode_server finds a server. Outcomes are JSON answers from auth_success, auth_failure or
 * refusal. The Result's error carries failures of files, the hash parse, the HTTP client or the
 * lock.
 */
#include "auth/login.hpp"
#include "utils/ascii_case.hpp"

#include <exception>
#include <limits>
#include <mutex>
#include <vector>

#include <fmt/format.h>

#include "auth/http_retry.hpp"
#include "auth/password_hash.hpp"
#include "auth/profile_id.hpp"
#include "auth/renewal.hpp"
#include "auth/server_url.hpp"
#include "auth/session_answers.hpp"
#include "auth/text.hpp"
#include "config/config_loader.hpp"
#include "config/file_io.hpp"
#include "config/paths.hpp"
#include "utils/http_client.hpp"
#include "utils/log.hpp"
#include "utils/mode_server.hpp"
#include "utils/profile_id.hpp"

namespace kelvaran {
namespace {

// The limits count bytes, since size() is compared. Only ASCII characters pass the later check
// anyway.
constexpr std::size_t kMinUsernameBytes = 3;
constexpr std::size_t kMaxUsernameBytes = 32;

// Serialises whole sign-ins. A sign-in that fails unexpectedly while holding it poisons it: every
// later sign-in of the process is refused, as the attempts it was changing are in doubt.
struct LoginLock {
    std::mutex mutex;
    // Holds the poisoning reason. Once it is set, every later sign-in fails before touching the
    // attempt records.
    std::optional<std::string> poisoned;
};

LoginLock& LOGIN_LOCK() {
    static LoginLock lock;
    return lock;
}

// The audit write's outcome is discarded, so a failing audit log never changes the answer.
void audit(const std::string& name, const char* code, std::uint64_t now) {
    (void)append_auth_audit(name, false, std::string(code), now);
}

// The detail goes only into the answer; the audit records the bare code.
nlohmann::json server_error(const std::string& name, std::uint64_t now,
                            const std::optional<std::string>& detail = std::nullopt) {
    audit(name, "SERVER_ERROR", now);
    return auth_failure("SERVER_ERROR", detail, std::nullopt, now);
}

nlohmann::json wrong_password(LoginAttempts& attempts, const std::string& key,
                              const std::string& name, std::uint64_t now,
                              const std::optional<std::string>& detail = std::nullopt) {
    // The lockout time returned by the recorder is put in the answer, so the failure that triggers
    // a lockout already reports it.
    const auto locked_until = record_failed_login(attempts, key, name, now);
    return auth_failure("INVALID_CREDENTIALS", detail, locked_until, now);
}

void forget_failures(LoginAttempts& attempts, const std::string& key, const std::string& name,
                     std::uint64_t now) {
    // Success removes the name's record entirely, so the next failure counts from 1.
    attempts.erase(key);
    (void)write_login_attempts(attempts);
    (void)append_auth_audit(name, true, std::nullopt, now);
}

// The session opened by a 200 answer whose user object names the account.
Result<nlohmann::json> open_server_session(const AuthContext& context, const nlohmann::json& body,
                                           const std::string& account, const std::string& name,
                                           LoginAttempts& attempts, const std::string& key,
                                           std::uint64_t now) {
    // The profile id comes from the body's game id, or from the fallback derived from the body,
    // and is normalised against the account name.
    const std::string profile_id =
        normalize_profile_id(fallback_profile_id(game_id_of(body), body), account);
    // Failures are forgotten before the tokens and auth.json are written, so they stay cleared
    // even if save_auth_json fails afterwards.
    forget_failures(attempts, key, name, now);
    const auto token = string_member(body, "token");
    (void)store_session_token(context, account, token ? *token : "server:" + profile_id);
    if (auto refresh_token = string_member(body, "refreshToken")) {
        (void)store_refresh_token(context, account, *refresh_token);
    }
    // The caller has already checked that "user" is present, so the lookup on the const body finds
    // it.
    const auto skin_gender = string_member(body["user"], "skinGender");
    if (auto saved = save_auth_json(account, profile_id, skin_gender, false); !saved) {
        return fail(saved.error());
    }
    return auth_success(now, expires_in_of(body));
}

Result<nlohmann::json> answer_ok_status(const AuthContext& context, const std::string& body_text,
                                        const std::string& name, LoginAttempts& attempts,
                                        const std::string& key, std::uint64_t now) {
    // Parsing with exceptions disabled returns a discarded value instead of throwing.
    const auto body = nlohmann::json::parse(body_text, nullptr, false);
    if (body.is_discarded()) {
        return server_error(name, now, "invalid JSON in 200 response");
    }
    // An explicit "ok": false means wrong credentials, even without a user object.
    if (body.is_object() && body.contains("ok") && body["ok"].is_boolean() &&
        !body["ok"].get<bool>()) {
        return wrong_password(attempts, key, name, now);
    }
    // Past the check above, "ok" must be true and "user" present; anything else is a server error.
    if (!body.is_object() || !body.contains("ok") || !body["ok"].is_boolean() ||
        !body.contains("user")) {
        return server_error(name, now);
    }
    // The server's username, not the typed name, becomes the account the tokens are stored under.
    const auto account = string_member(body["user"], "username");
    if (!account) {
        return server_error(name, now);
    }
    return open_server_session(context, body, *account, name, attempts, key, now);
}

nlohmann::json answer_accepted_status(const std::string& body_text, const std::string& name,
                                      std::uint64_t now) {
    const auto body = nlohmann::json::parse(body_text, nullptr, false);
    if (body.is_discarded()) {
        return server_error(name, now, "invalid JSON in 202 response");
    }
    // An absent "error" compares unequal, so it falls through to a server error. A missing
    // totp_session is sent as an empty string.
    if (string_member(body, "error") == "TOTP_REQUIRED") {
        return {{"ok", false},
                {"error", "TOTP_REQUIRED"},
                {"totpSession", string_member(body, "totp_session").value_or("")}};
    }
    return server_error(name, now);
}

Result<nlohmann::json> locked_part(const AuthContext& context, const std::string& name,
                                   const std::string& password,
                                   const std::optional<std::string>& mode_id,
                                   const std::string& key, std::uint64_t now) {
    auto attempts = read_login_attempts();
    if (!attempts) {
        return fail(attempts.error());
    }
    // With locked_until 1000, a sign-in at 999 is refused with the lockout time, while at 1000 the
    // record is erased and saved, so counting starts over.
    if (auto entry = attempts->find(key); entry != attempts->end() && entry->second.locked_until) {
        if (now < *entry->second.locked_until) {
            return auth_failure("", std::nullopt, entry->second.locked_until, now);
        }
        attempts->erase(entry);
        (void)write_login_attempts(*attempts);
    }
    auto config = load_local_config();
    if (!config) {
        // A config failure is logged and answered as CONFIG_ERROR, not returned as an error.
        log_error(kAuthLogTarget, "[AUTH] Error loading modes: " + config.error());
        return auth_failure("CONFIG_ERROR", config.error(), std::nullopt, now);
    }
    const auto server = find_mode_server(config->auth_server, config->modes, mode_id);
    // Without a configured server for the mode, the name is checked as a local account.
    if (!server) {
        return login_local_account(context, name, password, *attempts, key, now);
    }
    return login_with_server(context, name, password, *server, *attempts, key, now);
}

}  // namespace

std::optional<std::string> validate_username(std::string_view name) {
    // Checks run in a fixed order. "ab" is too short, "a.b" has invalid characters, and "-ab" has
    // an invalid format.
    if (name.size() < kMinUsernameBytes) {
        return "USERNAME_TOO_SHORT";
    }
    if (name.size() > kMaxUsernameBytes) {
        return "USERNAME_TOO_LONG";
    }
    for (char c : name) {
        const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                             (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!allowed) {
            return "USERNAME_INVALID_CHARS";
        }
    }
    // Hyphens and underscores are refused only at the ends, so "a-b" passes.
    const auto edge = [](char c) { return c == '-' || c == '_'; };
    if (edge(name.front()) || edge(name.back())) {
        return "USERNAME_INVALID_FORMAT";
    }
    return std::nullopt;
}

std::optional<std::uint64_t> record_failed_login(LoginAttempts& attempts, const std::string& key,
                                                 const std::string& name, std::uint64_t now) {
    // A missing record is created with count 0 and then counts this failure as 1.
    auto [entry, inserted] = attempts.try_emplace(key, AttemptsEntry{0, now, std::nullopt});
    AttemptsEntry& record = entry->second;
    // The count stops at the uint32 maximum instead of wrapping to 0 and lifting the lockout.
    if (record.count < std::numeric_limits<std::uint32_t>::max()) {
        ++record.count;
    }
    record.last_attempt = now;
    // Each failure at or beyond the limit pushes the lockout to LOGIN_LOCK_SECS after this
    // attempt.
    if (record.count >= MAX_FAILED_LOGINS) {
        record.locked_until = now + LOGIN_LOCK_SECS;
    }
    const auto locked_until = record.locked_until;
    (void)write_login_attempts(attempts);
    audit(name, "INVALID_CREDENTIALS", now);
    return locked_until;
}

Result<nlohmann::json> login_local_account(const AuthContext& context, const std::string& name,
                                           const std::string& password, LoginAttempts& attempts,
                                           const std::string& key, std::uint64_t now) {
    // The typed name, not the lower-cased key, addresses the stored hash. Any read failure is
    // answered as NO_LOCAL_ACCOUNT.
    auto stored = read_session_token(context, name);
    if (!stored) {
        return auth_failure("NO_LOCAL_ACCOUNT", std::nullopt, std::nullopt, now);
    }
    // A stored value that is not a PHC string, such as a server account's bearer token, fails here
    // as an error.
    auto phc = parse_phc_string(*stored);
    if (!phc) {
        return fail(phc.error());
    }
    if (!verify_argon2_password(*phc, password)) {
        return wrong_password(attempts, key, name, now);
    }
    forget_failures(attempts, key, name, now);
    if (auto saved = save_auth_json(name, offline_profile_id(name), std::nullopt, false); !saved) {
        return fail(saved.error());
    }
    // A local session gets the default lifetime, since no server states one.
    return auth_success(now, DEFAULT_TOKEN_LIFETIME_SECS);
}

Result<nlohmann::json> login_with_server(const AuthContext& context, const std::string& name,
                                         const std::string& password, const ServerConfig& server,
                                         LoginAttempts& attempts, const std::string& key,
                                         std::uint64_t now) {
    // The path list holds the server's own auth path, or the default path.
    const std::vector<std::string> paths = {server.auth_path.value_or(kDefaultLoginPath)};
    auto client = build_http_client(kLoginTimeoutSeconds);
    if (!client) {
        return fail(client.error());
    }
    std::optional<std::string> transport_error;
    std::vector<std::string> not_found;
    for (const auto& path : paths) {
        const std::string url = build_server_url(server, path);
        log_debug(kAuthLogTarget, "[AUTH] Trying auth server: " + url);
        HttpRequest request;
        request.method = "POST";
        request.url = url;
        request.headers = {{"Content-Type", "application/json"}};
        request.body = nlohmann::json{{"identifier", name}, {"password", password}}.dump();
        auto response = client->send(request);
        // A connection error is logged and remembered, and the loop moves on; only the last such
        // error is kept.
        if (!response) {
            transport_error = response.error().message;
            log_warn(kAuthLogTarget, "[AUTH] Connection error: " + *transport_error);
            continue;
        }
        const int status = response->status;
        const std::string& body = response->body;
        log_debug(kAuthLogTarget, fmt::format("[AUTH] Auth server response status: {}", status));
        switch (status) {
            // A 404 is collected and the loop goes on. Any other status ends the sign-in.
            case 404:
                not_found.push_back(url + " -> 404");
                continue;
            case 200:
                return answer_ok_status(context, body, name, attempts, key, now);
            case 202:
                return answer_accepted_status(body, name, now);
            case 401:
                // The 401 body becomes the failure's detail.
                return wrong_password(attempts, key, name, now, body);
            default:
                // Other statuses are first checked for a closed-account answer, then reported as a
                // server error carrying the status and body.
                if (is_account_closed_answer(body)) {
                    audit(name, "ACCOUNT_CLOSED", now);
                    return auth_failure("ACCOUNT_CLOSED", std::nullopt, std::nullopt, now);
                }
                return server_error(name, now, fmt::format("{}: {}", status, body));
        }
    }
    // After the loop, a transport error outranks the collected 404s.
    if (transport_error) {
        audit(name, "SERVER_UNREACHABLE", now);
        return auth_failure("SERVER_UNREACHABLE", transport_error, std::nullopt, now);
    }
    // The detail joins the collected "url -> 404" entries with "; ".
    return server_error(name, now, fmt::format("{}", fmt::join(not_found, "; ")));
}

Result<nlohmann::json> kelvaran_login(const AuthContext& context, const std::string& username,
                                      const std::string& password,
                                      const std::optional<std::string>& mode_id) {
    const std::string name(trim_unicode(username));
    // The ASCII lower-cased key makes "Alice" and "alice" share one attempts record.
    const std::string key = ascii_lower(name);
    // The time is taken once, before waiting for the lock, and every record and answer of this
    // sign-in uses it.
    const std::uint64_t now = context.now_seconds();
    // An empty name is caught before validate_username, so it gives USERNAME_REQUIRED instead of
    // USERNAME_TOO_SHORT.
    if (name.empty()) {
        return refusal("USERNAME_REQUIRED");
    }
    if (auto code = validate_username(name)) {
        return refusal(*code);
    }
    // The config folder is created even when the password check then refuses the sign-in.
    auto config_folder = config_dir();
    if (!config_folder) {
        return fail(config_folder.error());
    }
    if (auto created = create_folders(*config_folder); !created) {
        return fail(created.error());
    }
    if (password.empty()) {
        return refusal("PASSWORD_INVALID");
    }
    LoginLock& lock = LOGIN_LOCK();
    // The mutex is held through the whole sign-in, network exchange included, so sign-ins never
    // overlap on the attempt records.
    std::lock_guard guard(lock.mutex);
    if (lock.poisoned) {
        return fail("Login lock poisoned: " + *lock.poisoned);
    }
    try {
        return locked_part(context, name, password, mode_id, key, now);
    } catch (const std::exception& error) {
        // An exception poisons the lock for the rest of the process; the current call fails with
        // the exception's text.
        lock.poisoned = "poisoned lock: another task failed inside";
        return fail(std::string("Sign-in failed: ") + error.what());
    }
}

}  // namespace kelvaran
