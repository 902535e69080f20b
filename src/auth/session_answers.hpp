// The answers of the sign-in style commands (password sign-in, second factor, single sign-on,
// renewal) and the fields they read from the account server's session answers.
//
// Keys are in ascending byte order (nlohmann::json sorts them).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace kelvaran {

// The lifetime announced when the server gives none, and always for a local account.
inline constexpr std::uint64_t DEFAULT_TOKEN_LIFETIME_SECS = 3600;

// {ok: true, expiresIn, expiresAt: now + expiresIn} (saturating).
nlohmann::json auth_success(std::uint64_t now, std::uint64_t expires_in);

// With locked_until: {ok: false, error: "TOO_MANY_ATTEMPTS", retryAfterMs, detail?}; else
// {ok: false, error: code, detail?}.
nlohmann::json auth_failure(const std::string& code, const std::optional<std::string>& detail,
                            std::optional<std::uint64_t> locked_until, std::uint64_t now);

// {ok: false, error: code}.
nlohmann::json refusal(const std::string& code);

// (locked_until - now) x 1000, saturating (0 once the lock has run out).
std::uint64_t retry_after_ms(std::uint64_t locked_until, std::uint64_t now);

// The answer's expiresIn when it is a non-negative integer, else DEFAULT_TOKEN_LIFETIME_SECS.
std::uint64_t expires_in_of(const nlohmann::json& answer);

// The string gameId of the answer's user object.
std::optional<std::string> game_id_of(const nlohmann::json& answer);

// The string member `key` of an object, else none.
std::optional<std::string> string_member(const nlohmann::json& value, const char* key);

}  // namespace kelvaran
