/*
 * Builds the paths of the files kept beside the manifest cache, and owns the single process-wide
 * recursive mutex behind lock_manifest_files.
 */
#include "config/manifest_files.hpp"

namespace kelvaran {

std::filesystem::path manifest_sibling(const std::filesystem::path& cache_path, const char* name) {
    return cache_path.parent_path() / name;
}

std::filesystem::path signature_path(const std::filesystem::path& file) {
    if (!file.has_filename()) {
        // A path ending in a separator has no file name, so ".sig" is appended as an entry inside
        // that folder.
        return file / ".sig";
    }
    std::filesystem::path signature = file;
    signature += ".sig";
    return signature;
}

std::unique_lock<std::recursive_mutex> lock_manifest_files() {
    // A function-local static, created on first call and shared by every caller. Being recursive
    // lets an apply that holds it call the floor functions, which lock it again.
    static std::recursive_mutex mutex;
    return std::unique_lock(mutex);
}

}  // namespace kelvaran
