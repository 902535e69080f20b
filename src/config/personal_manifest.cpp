/*
 * Chooses which signed manifest a mode-list refresh applies and hands each download, check, merge
 * and cache write to apply_signed_manifest, using one parsed key. Without a session or a derivable
 * personal URL it applies the public manifest at manifest_url with no token. Otherwise it tries
 * the personal URL, renews once after SessionRefused, and on failure returns a refusal as is,
 * reports Unreachable so the caller keeps a cached copy already owned by this player, or falls
 * back to the public manifest.
 */
#include "config/personal_manifest.hpp"

#include <utility>

#include "config/manifest_apply.hpp"
#include "config/manifest_fetch.hpp"
#include "config/manifest_owner.hpp"
#include "config/manifest_verify.hpp"
#include "utils/log.hpp"

namespace kelvaran {

Result<LauncherConfig, ManifestError> refresh_personal_manifest(
    const std::string& manifest_url, const std::optional<StoredSession>& session,
    const RenewSession& renew, const LauncherConfig& local, const std::filesystem::path& cache_path,
    platform::Sleeper& sleeper) {
    // A key failure ends the refresh before any request is made.
    auto key = manifest_public_key();
    if (!key) {
        return fail(std::move(key).take_error());
    }
    // The public manifest is always fetched without a session.
    const auto apply_public = [&] {
        return apply_signed_manifest(*key, manifest_url, std::nullopt, local, cache_path, sleeper);
    };
    const auto personal_url = manifest_api_url(manifest_url, kPersonalManifestApiPath);
    if (!session || !personal_url) {
        return apply_public();
    }

    auto applied = apply_signed_manifest(*key, *personal_url, session, local, cache_path, sleeper);
    // Renewal happens only after SessionRefused and when a renewal function is given; if it yields
    // none, the first error stands.
    if (!applied && applied.error().kind == ManifestErrorKind::SessionRefused && renew) {
        if (auto renewed = renew()) {
            log_info(kManifestLogTarget,
                     "[MANIFEST] Session refused, asking again with a renewed one");
            applied =
                apply_signed_manifest(*key, *personal_url, renewed, local, cache_path, sleeper);
        }
    }
    if (applied) {
        return applied;
    }

    ManifestError error = std::move(applied).take_error();
    switch (error.kind) {
        // A refused personal manifest never falls back to the public one.
        case ManifestErrorKind::Refused:
            return fail(std::move(error));
        case ManifestErrorKind::Unreachable:
        case ManifestErrorKind::SessionRefused:
            // Judged by the owner of the session this call was given, not a renewed one.
            if (manifest_owner_matches(cache_path, session->profile_name)) {
                log_info(kManifestLogTarget,
                         "[MANIFEST] Personal manifest unavailable ({}), keeping the cached one",
                         error.message);
                // SessionRefused is reported as Unreachable as well, so the caller keeps its
                // cached copy.
                return fail(ManifestError{ManifestErrorKind::Unreachable, error.message});
            }
            break;
        case ManifestErrorKind::NotFound:
            break;
    }
    log_info(kManifestLogTarget,
             "[MANIFEST] Personal manifest unavailable ({}), using the public one", error.message);
    // The public apply's result, success or failure, is the answer.
    return apply_public();
}

}  // namespace kelvaran
