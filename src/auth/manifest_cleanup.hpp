// Removal of a cached personal manifest that must not outlive its owner.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace kelvaran {

// When manifest_owner.txt beside `cache_path` reads as UTF-8 and differs (byte for byte) from
// `profile_name`, or no name is given, deletes the cache, manifest_verified.json.sig,
// manifest_verified.json and the owner file, in that order, ignoring failures. Without an owner
// file (a public copy) nothing is deleted.
void forget_other_players_manifest(const std::filesystem::path& cache_path,
                                   const std::optional<std::string>& profile_name);

}  // namespace kelvaran
