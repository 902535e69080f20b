// Who owns the cached copy of the last applied manifest. A personal manifest can carry what only
// its player may see, so its copies (cache, verified copy, signature) name their owner in
// manifest_owner.txt and go away when another player signs in or at logout. No owner file: the
// copies, if any, are the public manifest's, and stay.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace kelvaran {

// True when manifest_owner.txt beside the cache reads and equals the profile name byte for byte
// (no trimming, case-sensitive); false otherwise, also when it is missing or unreadable.
bool manifest_owner_matches(const std::filesystem::path& cache_path,
                            const std::string& profile_name);

// Removes the copies of a personal manifest that does not belong to `profile_name` (none: to
// nobody, as at logout): the cache, the signature, the verified copy, then the owner file, each
// failure ignored. A copy without an owner file, or one whose owner is unreadable, stays; the
// floors always stay.
void forget_foreign_manifest(const std::filesystem::path& cache_path,
                             const std::optional<std::string>& profile_name);

}  // namespace kelvaran
