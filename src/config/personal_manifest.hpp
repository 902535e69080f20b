// Which signed manifest a refresh of the mode list applies: the player's personal manifest when
// a session exists, the public one otherwise or when the personal one is missing, and neither
// (the caller keeps its cached copy) when the personal one is out of reach but the cached copy
// is already this player's. A personal manifest that was refused never falls back to the public
// one. The decisions are logged (target kelvaran_launcher::config); the token never is.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "config/manifest_error.hpp"
#include "config/manifest_refresh.hpp"
#include "models/launcher_config.hpp"
#include "platform/clock.hpp"
#include "utils/result.hpp"

namespace kelvaran {

// At most three applies: personal, personal again with a session renewed after a 401 (one
// renewal), public. Each successful apply has already written the cached copy and the floor.
Result<LauncherConfig, ManifestError> refresh_personal_manifest(
    const std::string& manifest_url, const std::optional<StoredSession>& session,
    const RenewSession& renew, const LauncherConfig& local, const std::filesystem::path& cache_path,
    platform::Sleeper& sleeper = platform::real_sleeper());

}  // namespace kelvaran
