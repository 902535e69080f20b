/*
 * Deletes a cached manifest and its verification files when the owner file beside it names someone
 * other than the given profile, or when no profile is given; a folder without a readable owner
 * file is left alone.
 */
#include "auth/manifest_cleanup.hpp"

#include <system_error>

#include "config/file_io.hpp"

namespace kelvaran {

void forget_other_players_manifest(const std::filesystem::path& cache_path,
                                   const std::optional<std::string>& profile_name) {
    const auto folder = cache_path.parent_path();
    auto owner = read_text_file(folder / "manifest_owner.txt");
    if (!owner || (profile_name && *profile_name == *owner)) {
        return;
    }
    std::error_code ignored;
    std::filesystem::remove(cache_path, ignored);
    std::filesystem::remove(folder / "manifest_verified.json.sig", ignored);
    std::filesystem::remove(folder / "manifest_verified.json", ignored);
    std::filesystem::remove(folder / "manifest_owner.txt", ignored);
}

}  // namespace kelvaran
