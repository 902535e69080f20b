// The second-factor step (the submit_totp command): the handle of a sign-in that asked for a
// code and the six digits the player typed go once to POST /login/totp; a success records the
// session as a password sign-in does.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "auth/credentials.hpp"
#include "utils/result.hpp"

namespace kelvaran {

inline constexpr std::uint64_t kTotpTimeoutSeconds = 8;

// The string "error" of a refusal body (an empty one included), else none.
std::optional<std::string> totp_error_code(const nlohmann::json& answer);
// "TOO_MANY_ATTEMPTS" for 429, "TOTP_INVALID" for any other status.
std::string totp_status_error(int status);

// {ok: true, expiresAt, expiresIn} or {ok: false, error, detail?}; failure texts for the
// configuration, "NO_AUTH_SERVER", the HTTP client, a 200 answer that is not JSON and auth.json.
// The handle and the code are checked locally first: a bad one sends nothing.
Result<nlohmann::json> submit_totp(const AuthContext& context, const std::string& totp_session,
                                   const std::string& code);

}  // namespace kelvaran
