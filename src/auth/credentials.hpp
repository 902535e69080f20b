// The session's secrets in the credential store, and what the account session runs on.
//
// Entries are addressed by service and account name: "kelvaran" holds the session's bearer token
// (or the placeholder "server:" + profile id when the sign-in answer carried none, or, for a
// local account, its Argon2 hash in PHC form) and "kelvaran_refresh" the refresh token. Secrets
// never appear in a log line, an event, an error text or auth.json.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "config/manifest_refresh.hpp"
#include "platform/clock.hpp"
#include "platform/credential_store.hpp"
#include "utils/result.hpp"

namespace kelvaran {

inline constexpr const char* KEYRING_SERVICE = "kelvaran";
inline constexpr const char* KEYRING_REFRESH_SERVICE = "kelvaran_refresh";
// The file of the credential store used when no Secret Service answers, in the app data folder.
inline constexpr const char* kCredentialFileName = "credentials.json";

// The credential store, clock and sleeper of the account session. Tests build their own.
struct AuthContext {
    std::shared_ptr<platform::CredentialStore> credentials;
    const platform::Clock* clock = &platform::system_clock();
    platform::Sleeper* sleeper = &platform::real_sleeper();

    // Whole Unix seconds; 0 for a clock set before 1970.
    std::uint64_t now_seconds() const;
};

// The process's context, made on first use: the platform credential store (the Secret Service,
// else <app data>/credentials.json), the system clock and the real sleeper.
const AuthContext& default_auth_context();

// "server:" followed by anything: a session opened without a bearer token.
bool is_placeholder_token(std::string_view value);
// A PHC string ("$argon2id$..."): a local account's password hash, never a bearer token.
bool is_password_hash(std::string_view value);

// The entry's value; an error for a missing entry or a failing store alike.
Result<std::string> read_session_token(const AuthContext& context, const std::string& account);
Result<std::string> read_refresh_token(const AuthContext& context, const std::string& account);
Status store_session_token(const AuthContext& context, const std::string& account,
                           const std::string& token);
Status store_refresh_token(const AuthContext& context, const std::string& account,
                           const std::string& refresh_token);
// Deletes both entries of the account, session token first; failures are ignored.
void delete_session_credentials(const AuthContext& context, const std::string& account);

// The signed-in player with a usable bearer token: auth.json names an account whose "kelvaran"
// entry reads and is neither a placeholder nor a password hash. None otherwise.
std::optional<StoredSession> load_stored_session(const AuthContext& context);

}  // namespace kelvaran
