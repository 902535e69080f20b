// Password sign-in (the kelvaran_login command): name checks, a local count of failed attempts
// per account with a one-minute lock after five failures, then the account server (or, when no
// server is configured at all, a local account whose Argon2 hash is in the credential store).
//
// Answers: {ok: true, expiresAt, expiresIn}; {ok: false, error: "TOTP_REQUIRED", totpSession};
// {ok: false, error: "TOO_MANY_ATTEMPTS", retryAfterMs, detail?}; {ok: false, error, detail?}.
// Local faults (data root, config folder, poisoned lock, unreadable attempts file, a stored
// value that is no PHC string, no HTTP client, auth.json not written) are failure texts.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "auth/auth_store.hpp"
#include "auth/credentials.hpp"
#include "models/server.hpp"
#include "utils/result.hpp"

namespace kelvaran {

inline constexpr std::uint32_t MAX_FAILED_LOGINS = 5;
inline constexpr std::uint64_t LOGIN_LOCK_SECS = 60;
inline constexpr std::uint64_t kLoginTimeoutSeconds = 8;
inline constexpr const char* kDefaultLoginPath = "/login";

// The first failing check of a trimmed name: "USERNAME_TOO_SHORT" (under 3 bytes),
// "USERNAME_TOO_LONG" (over 32), "USERNAME_INVALID_CHARS" (not ASCII letters, digits, "-", "_"),
// "USERNAME_INVALID_FORMAT" (begins or ends with "-" or "_"); none when valid.
std::optional<std::string> validate_username(std::string_view name);

// The whole sign-in, serialised by LOGIN_LOCK from reading auth_attempts.json to the answer.
Result<nlohmann::json> kelvaran_login(const AuthContext& context, const std::string& username,
                                      const std::string& password,
                                      const std::optional<std::string>& mode_id);

// Counts one failure of `key` (writing the attempts file and an audit line, failures ignored);
// the account's locked_until afterwards.
std::optional<std::uint64_t> record_failed_login(LoginAttempts& attempts, const std::string& key,
                                                 const std::string& name, std::uint64_t now);

// The two checks of the password, with the attempts map read under LOGIN_LOCK.
Result<nlohmann::json> login_local_account(const AuthContext& context, const std::string& name,
                                           const std::string& password, LoginAttempts& attempts,
                                           const std::string& key, std::uint64_t now);
Result<nlohmann::json> login_with_server(const AuthContext& context, const std::string& name,
                                         const std::string& password, const ServerConfig& server,
                                         LoginAttempts& attempts, const std::string& key,
                                         std::uint64_t now);

}  // namespace kelvaran
