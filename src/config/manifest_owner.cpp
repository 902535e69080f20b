/*
 * Reads and acts on manifest_owner.txt. manifest_owner_matches compares it with a profile name.
 * forget_foreign_manifest deletes the cached copies when the recorded owner differs from the given
 * profile, or when no profile is given.
 */
#include "config/manifest_owner.hpp"

#include <system_error>

#include "config/file_io.hpp"
#include "config/manifest_files.hpp"

namespace kelvaran {

bool manifest_owner_matches(const std::filesystem::path& cache_path,
                            const std::string& profile_name) {
    auto owner = read_text_file(manifest_owner_path(cache_path));
    return owner && *owner == profile_name;
}

void forget_foreign_manifest(const std::filesystem::path& cache_path,
                             const std::optional<std::string>& profile_name) {
    // Taken before the owner is read, so an apply cannot write a new owner and new copies between
    // this check and the removals.
    const auto lock = lock_manifest_files();
    const auto owner_file = manifest_owner_path(cache_path);
    auto owner = read_text_file(owner_file);
    if (!owner) {
        return;
    }
    // A matching owner keeps everything. With no profile given, any readable owner file leads to
    // removal.
    if (profile_name && *owner == *profile_name) {
        return;
    }
    const auto verified = manifest_verified_path(cache_path);
    for (const auto& file : {cache_path, signature_path(verified), verified, owner_file}) {
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
    }
}

}  // namespace kelvaran
