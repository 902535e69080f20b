/*
 * Loads and saves installation.json at installation_config_path. Loading returns the parsed
 * settings, or a fallback whose installPath is the resolved data root when the path, the read or
 * the parse fails. Saving serializes first, creates the parent folder, refuses a regular file
 * without owner write permission, then replaces the file and prefixes the write's error text.
 */
#include "config/installation.hpp"

#include <filesystem>
#include <system_error>

#include "config/file_io.hpp"
#include "config/paths.hpp"

namespace kelvaran {
namespace {

constexpr const char* kSaveFailurePrefix = "Failed to save settings: ";

// A file whose owner may not write it: replacing it by a rename would overrule the user.
bool is_read_only_file(const std::filesystem::path& path) {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    // A missing path, a status error or a non-regular file does not count as read-only, so the
    // write goes ahead and reports its own error.
    if (error || !std::filesystem::is_regular_file(status)) {
        return false;
    }
    return (status.permissions() & std::filesystem::perms::owner_write) ==
           std::filesystem::perms::none;
}

}  // namespace

InstallationConfig load_installation_config() {
    InstallationConfig fallback;
    // The fallback is built before the file is read, so every failure below returns the same
    // default.
    if (auto root = resolve_data_root()) {
        fallback.install_path = path_to_text(*root);
    }
    auto path = installation_config_path();
    if (!path) {
        return fallback;
    }
    auto text = read_text_file(*path);
    if (!text) {
        return fallback;
    }
    auto parsed = parse_installation_config(*text);
    if (!parsed) {
        return fallback;
    }
    return std::move(parsed).value();
}

Status save_installation_config(const InstallationConfig& config) {
    auto path = installation_config_path();
    if (!path) {
        return fail(path.error());
    }
    const std::string text = installation_config_to_json(config);
    if (auto created = create_folders(path->parent_path()); !created) {
        return created;
    }
    if (is_read_only_file(*path)) {
        return fail(std::string(kSaveFailurePrefix) + "Permission denied");
    }
    if (auto written = replace_config_file(*path, text); !written) {
        return fail(kSaveFailurePrefix + written.error());
    }
    return {};
}

}  // namespace kelvaran
