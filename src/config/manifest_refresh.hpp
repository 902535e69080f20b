// What the mode-list refresh needs from the signed manifest and from the account session, as two
// small seams: the session (read, generation counter, one renewal) and the refresh of the
// signed manifest itself (personal manifest when signed in, else the public one; verified,
// checked against the floors, merged and cached before it answers).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "config/manifest_error.hpp"
#include "models/launcher_config.hpp"
#include "utils/result.hpp"

namespace kelvaran {

// The signed-in player: account name and bearer token. The token is a secret: never logged.
struct StoredSession {
    std::string profile_name;
    std::string token;
};

class SessionSource {
  public:
    virtual ~SessionSource() = default;
    // The stored session, or none when nobody is signed in.
    virtual std::optional<StoredSession> load() = 0;
    // The renewal counter, read before the session is first used.
    virtual std::uint64_t generation() = 0;
    // Renews once unless the counter has moved past `seen_generation` (another request renewed
    // meanwhile), then answers the stored session; none when the renewal failed.
    virtual std::optional<StoredSession> renew(std::uint64_t seen_generation) = 0;
};

// Yields a fresh session, or none; called at most once per refresh.
using RenewSession = std::function<std::optional<StoredSession>()>;

// The refresh of the signed manifest: manifest URL, session, renewal, local configuration (read
// only) and the path of manifest_cache.json; the new configuration (already cached) or the error.
using PersonalManifestRefresh = std::function<Result<LauncherConfig, ManifestError>(
    const std::string& manifest_url, const std::optional<StoredSession>& session,
    const RenewSession& renew, const LauncherConfig& local,
    const std::filesystem::path& cache_path)>;

// The session source of this build: nobody is signed in until the account session is wired.
SessionSource& default_session_source();

// The refresh of this build: refresh_personal_manifest (config/personal_manifest.hpp).
PersonalManifestRefresh default_personal_manifest_refresh();

}  // namespace kelvaran
