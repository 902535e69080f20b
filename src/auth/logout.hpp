// Sign-out (the logout command): asks the account server to revoke the session's token when
// there is a real one and a configured server, then always clears the session locally (the
// account's credential entries, auth.json, auth_attempts.json, a cached personal manifest) and
// announces launcher://logged_out (when the auth window exists).
#pragma once

#include <cstdint>

#include "auth/credentials.hpp"
#include "utils/result.hpp"

namespace kelvaran {

inline constexpr std::uint64_t kLogoutTimeoutSeconds = 5;
inline constexpr const char* kLoggedOutEvent = "launcher://logged_out";

// Success when no revocation error occurred; else, after the local clean-up,
// "LOGOUT_SERVER_UNREACHABLE: {transport error}", "LOGOUT_REFUSED: {status}" or the HTTP
// client's error. When auth.json's path cannot be resolved, that error, and nothing is done.
Status logout(const AuthContext& context);

}  // namespace kelvaran
