/*
 * Turns a downloaded, verified manifest into the launcher configuration and stores it on disk.
 * merge_manifest_config lays the manifest's modes over the local configuration.
 * apply_signed_manifest first fetches and verifies, then under lock_manifest_files checks the
 * production floor, merges, records the owner, writes the paired document and signature copies,
 * writes the merged cache and records the floor last. Everything after the download runs under
 * that one lock, so concurrent applies follow one another.
 */
#include "config/manifest_apply.hpp"

#include <system_error>
#include <utility>

#include "config/file_io.hpp"
#include "config/manifest_files.hpp"
#include "config/manifest_floors.hpp"
#include "models/mode_merge.hpp"

namespace kelvaran {

LauncherConfig merge_manifest_config(RemoteManifest manifest, const LauncherConfig& local) {
    // This must run before the move further down, while manifest.servers still holds the
    // manifest's modes for completion from local.modes.
    complete_modes_from_local(manifest.servers, local.modes);
    LauncherConfig merged = local;
    // Only an unset name is filled in; a name the local configuration already has is kept as it
    // is.
    if (!merged.display_name) {
        merged.display_name = std::string(kDefaultDisplayName);
    }
    merged.modes = std::move(manifest.servers);
    return merged;
}

Result<LauncherConfig, ManifestError> apply_signed_manifest(
    const ManifestVerifyingKey& key, const std::string& url,
    const std::optional<StoredSession>& session, const LauncherConfig& local,
    const std::filesystem::path& cache_path, platform::Sleeper& sleeper) {
    auto verified = fetch_verified_manifest(key, url, session, kProductionEnvironment, sleeper);
    if (!verified) {
        return fail(std::move(verified).take_error());
    }
    // From the floor check to the floor record: no other apply, floor record or removal of the
    // copies runs in between.
    const auto lock = lock_manifest_files();
    const auto floor_path = manifest_floor_path(cache_path);
    const ManifestFloor header{verified->manifest.manifest_version, verified->manifest.updated_at};
    // The false argument selects the production floor. A manifest older than that floor returns
    // here, before any file is created or replaced.
    if (auto allowed = check_manifest_floor(header, floor_path, false); !allowed) {
        return fail(std::move(allowed).take_error());
    }
    LauncherConfig merged = merge_manifest_config(std::move(verified->manifest), local);

    (void)create_folders(cache_path.parent_path());
    const auto owner_path = manifest_owner_path(cache_path);
    // Only an apply with a session records an owner. If that write fails, the call returns an
    // error, and the earlier copies and the floor stay as they were.
    if (session) {
        if (auto written = replace_config_file(owner_path, session->profile_name); !written) {
            return fail(ManifestError{ManifestErrorKind::Unreachable,
                                      "Personal manifest owner not recorded: " + written.error()});
        }
    }

    // The document and its signature go together: when either cannot be written, neither is
    // left, so no document ever sits beside another manifest's signature.
    const auto verified_path = manifest_verified_path(cache_path);
    const auto verified_signature_path = signature_path(verified_path);
    // The && short-circuits: the signature is written only after the document was. Either failure
    // makes copy_written false.
    const bool copy_written =
        replace_config_file(verified_path, verified->bytes).ok() &&
        replace_config_file(verified_signature_path, verified->signature).ok();
    if (!copy_written) {
        std::error_code ignored;
        std::filesystem::remove(verified_path, ignored);
        std::filesystem::remove(verified_signature_path, ignored);
    }

    const bool cache_written =
        replace_config_file(cache_path, write_launcher_config(merged, strict_json::Style::indented))
            .ok();
    // The owner file goes only after a public apply whose writes all succeeded. After any failed
    // write the previous owner file stays, so forget_foreign_manifest still treats the remaining
    // copies as that owner's.
    if (cache_written && copy_written && !session) {
        // The stored copies are now the public manifest's.
        std::error_code ignored;
        std::filesystem::remove(owner_path, ignored);
    }

    // The floor is recorded even when the copy or cache writes failed, and the merged
    // configuration is returned either way.
    record_manifest_floor(header, floor_path, false);
    return merged;
}

}  // namespace kelvaran
