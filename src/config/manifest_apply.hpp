// Applying the signed manifest: the one way a manifest becomes the launcher's configuration.
//
// Download and verify, refuse it when it is older than the production floor, merge its modes
// with the local configuration, then store (each file replaced whole through a temporary file):
// the owner of a personal manifest, the exact verified bytes and their signature, the merged
// configuration as manifest_cache.json, and finally the new floor. A refused or unreachable
// manifest changes no file. The writing part runs under lock_manifest_files(), so concurrent
// applies never mix one manifest's document with another's signature or cache.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "config/manifest_error.hpp"
#include "config/manifest_refresh.hpp"
#include "config/manifest_verify.hpp"
#include "models/launcher_config.hpp"
#include "models/remote_manifest.hpp"
#include "platform/clock.hpp"
#include "utils/result.hpp"

namespace kelvaran {

// The display name of a merged configuration whose local configuration names none.
inline constexpr std::string_view kDefaultDisplayName = "Kelvaran";

// The local configuration with the manifest's modes (in the manifest's order, each completed
// from the first local mode of the same id); the manifest's environment is not carried over.
LauncherConfig merge_manifest_config(RemoteManifest manifest, const LauncherConfig& local);

// Applies the manifest at `url` (the session's token sent when a session is given, and its
// profile name recorded as the owner) and answers the merged configuration. Only the owner file
// is a hard requirement once the manifest is accepted ("Personal manifest owner not recorded: {}",
// Unreachable); the other writes are best effort, as the merged configuration is answered anyway.
Result<LauncherConfig, ManifestError> apply_signed_manifest(
    const ManifestVerifyingKey& key, const std::string& url,
    const std::optional<StoredSession>& session, const LauncherConfig& local,
    const std::filesystem::path& cache_path, platform::Sleeper& sleeper = platform::real_sleeper());

}  // namespace kelvaran
