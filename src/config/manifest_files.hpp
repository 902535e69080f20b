// The files of the applied manifest, all beside manifest_cache.json in the data root's config
// folder, and the one lock that serialises every change to them.
//
//   manifest_cache.json          the configuration merged with the last applied manifest
//   manifest_verified.json       the exact bytes of that manifest, as they verified
//   manifest_verified.json.sig   their exact detached signature
//   manifest_owner.txt           the player whose personal manifest these are (none: public)
//   manifest_floor.json          the anti-rollback floors (never removed by the launcher)
#pragma once

#include <filesystem>
#include <mutex>

namespace kelvaran {

inline constexpr const char* kManifestVerifiedFileName = "manifest_verified.json";
inline constexpr const char* kManifestOwnerFileName = "manifest_owner.txt";
inline constexpr const char* kManifestFloorFileName = "manifest_floor.json";

// The file of that name in the folder of `cache_path`.
std::filesystem::path manifest_sibling(const std::filesystem::path& cache_path, const char* name);

inline std::filesystem::path manifest_verified_path(const std::filesystem::path& cache_path) {
    return manifest_sibling(cache_path, kManifestVerifiedFileName);
}
inline std::filesystem::path manifest_owner_path(const std::filesystem::path& cache_path) {
    return manifest_sibling(cache_path, kManifestOwnerFileName);
}
inline std::filesystem::path manifest_floor_path(const std::filesystem::path& cache_path) {
    return manifest_sibling(cache_path, kManifestFloorFileName);
}

// The path of the detached signature that goes with a file: the same folder, the file name
// followed by ".sig" (a path without a file name gives ".sig" in it).
std::filesystem::path signature_path(const std::filesystem::path& file);

// Held across every read-modify-write of the floors and across the writing part of an apply
// (floor check, files, floor record), so that a document and its signature stay paired and no
// record overwrites another's floor. Re-entrant: an apply that holds it records the floor under
// it. Never held across a download.
[[nodiscard]] std::unique_lock<std::recursive_mutex> lock_manifest_files();

}  // namespace kelvaran
