// The files of the config folder that say who is signed in and how sign-ins went:
//
//   auth.json          who is signed in: {kind, profileId, profileName, reauthRequired,
//                      skinGender}, pretty JSON with sorted keys and no final line end. Its
//                      writers are serialised by one lock and replace the file through a
//                      temporary file, so no concurrent update (say reauthRequired) is lost.
//   auth_attempts.json failed password sign-ins by lower-cased account name (mode 0600).
//   auth_audit.log     one compact JSON line per sign-in outcome; only ever appended to.
//
// No token is ever written to these files. Nothing here creates the config folder. Errors are
// plain texts (the system's or the JSON reader's message).
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "utils/result.hpp"

namespace kelvaran {

// The content of auth.json whatever its kind, or none when there is no file.
Result<std::optional<nlohmann::json>> read_auth_json();

// Sets one key of auth.json. No file, or content that is not an object: success, nothing written.
Status update_auth_json_field(const std::string& key, nlohmann::json value);

// Writes auth.json for a sign-in (kind "kelvaran"), after forgetting a cached personal manifest
// that belongs to another player.
Status save_auth_json(const std::string& profile_name, const std::string& profile_id,
                      const std::optional<std::string>& skin_gender, bool reauth_required);

// Removes auth.json (under the writers' lock); a missing file is success.
Status remove_auth_json();

struct StoredProfile {
    std::string profile_name;
    std::string profile_id;  // normalised
};

// None when there is no auth.json; "Missing profileName in auth.json" when it names nobody.
Result<std::optional<StoredProfile>> load_stored_profile();

// The profileName of auth.json; none on any failure.
std::optional<std::string> stored_profile_name();

struct AttemptsEntry {
    std::uint32_t count = 0;
    std::uint64_t last_attempt = 0;
    std::optional<std::uint64_t> locked_until;

    bool operator==(const AttemptsEntry&) const = default;
};
using LoginAttempts = std::map<std::string, AttemptsEntry>;

// An empty map when there is no file; an error when it cannot be read or a required field is
// missing or mistyped.
Result<LoginAttempts> read_login_attempts();
Status write_login_attempts(const LoginAttempts& attempts);

// Appends {"timestamp","username","success","error_type"} and "\n" to auth_audit.log.
Status append_auth_audit(std::string_view username, bool success,
                         const std::optional<std::string>& error_type, std::uint64_t now);

// The path of auth_audit.log in the config folder.
Result<std::filesystem::path> auth_audit_path();

}  // namespace kelvaran
