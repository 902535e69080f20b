// Read-only services about the signed-in player: who is signed in on this machine (no server
// contacted), the in-game heartbeat's profile check, and the Vesko Shards balance.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "auth/auth_runtime.hpp"
#include "platform/clock.hpp"
#include "utils/result.hpp"

namespace kelvaran {

inline constexpr std::uint64_t kMeCheckTimeoutSeconds = 6;
inline constexpr const char* kMeCheckRetryLabel = "/api/me";
inline constexpr const char* kVeskoShardsPath = "/api/vesko-shards";

struct AuthStatus {
    bool logged_in = false;
    std::optional<std::string> profile_name;
    std::optional<std::string> profile_id;  // as stored, not normalised
};
// {loggedIn, profileName, profileId}; absent names are null.
nlohmann::json to_json(const AuthStatus& status);

// True when the credential store reads a session-token entry for the account, whatever it holds.
bool has_session_token(const AuthContext& context, const std::string& account);

// From auth.json and the credential store (read on the pool); the reading error of an auth.json
// that cannot be read or is not JSON. The token itself is never part of the answer.
Result<AuthStatus> get_auth_status(const AuthRuntime& runtime);

struct MeCheck {
    bool answered = false;
    std::uint16_t status = 0;  // meaningful only when answered
};
// One authenticated GET of /api/me on the origin of `base_url` (its path and query replaced),
// under HTTP_RETRY: a status other than 429 and 5xx at once; after the last attempt the last
// status, or not answered after a transport failure. The body is never read. Not answered either
// when the URL does not parse, would carry the token unencrypted, or no client can be built.
MeCheck fetch_me_blocking(const std::string& base_url, const std::string& token,
                          platform::Sleeper& sleeper = platform::real_sleeper());

// The "vesko_shards" integer of an answer object when it fits a signed 64-bit value, else 0.
std::int64_t vesko_shards_of(const nlohmann::json& answer);
// The balance from the website; 0 on any failure, which is neither logged nor reported.
std::int64_t get_vesko_shards(const AuthRuntime& runtime);

}  // namespace kelvaran
