/*
 * Builds the launcher's paths from the roaming application-data folder, and picks the data root
 * anew on every call: the installPath recorded in installation.json, then a legacy .Kelvaran entry
 * in the application folder, then .Kelvaran in the roaming folder. Each config-folder path goes
 * through config_dir and so through resolve_data_root, which re-reads installation.json every
 * time; only the adoption of a legacy folder writes anything. path_to_text turns native path bytes
 * into UTF-8 text for that record.
 */
#include "config/paths.hpp"

#include <optional>
#include <system_error>

#include "config/file_io.hpp"
#include "models/installation_config.hpp"
#include "models/strict_json.hpp"
#include "platform/known_folders.hpp"

namespace kelvaran {
namespace {

bool entry_exists(const std::filesystem::path& path) {
    std::error_code error;
    // symlink_status does not follow links, so a dangling link counts as present; an error gives
    // an unknown status, which counts as absent.
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

// installPath of a readable, valid installation.json, if there is one.
std::optional<std::filesystem::path> recorded_install_path(const std::filesystem::path& file) {
    if (!entry_exists(file)) {
        return std::nullopt;
    }
    auto text = read_text_file(file);
    if (!text) {
        return std::nullopt;
    }
    auto config = parse_installation_config(*text);
    // A file that does not parse, or an empty installPath, passes over to the next step of
    // resolve_data_root.
    if (!config || config->install_path.empty()) {
        return std::nullopt;
    }
    // Neither tested for existence nor normalised.
    return std::filesystem::path(config->install_path);
}

// Makes the legacy folder the recorded data root. Every failure here is ignored: the folder is
// the data root for this call either way.
void record_legacy_root(const std::filesystem::path& file, const std::filesystem::path& legacy) {
    InstallationConfig record;
    record.install_path = path_to_text(legacy);
    // Without the parent folder nothing is written; a failed write is discarded too.
    if (!create_folders(file.parent_path())) {
        return;
    }
    (void)replace_config_file(file, installation_config_to_json(record));
}

Result<std::filesystem::path> in_config_dir(const char* name) {
    auto dir = config_dir();
    if (!dir) {
        return dir;
    }
    return *dir / name;
}

}  // namespace

Result<std::filesystem::path> app_data_dir() {
    // The roaming folder's error text is passed on unchanged.
    auto roaming = platform::roaming_app_data_dir();
    if (!roaming) {
        return fail(roaming.error());
    }
    return *roaming / kAppIdentifier;
}

std::filesystem::path logs_dir() {
    auto roaming = platform::roaming_app_data_dir();
    // The temporary folder may be shared by every user: the fallback is a folder of this user's
    // own.
    const std::filesystem::path base = roaming ? *roaming : platform::user_temp_dir();
    return base / ".Kelvaran" / "logs";
}

Result<std::filesystem::path> installation_config_path() {
    auto dir = app_data_dir();
    if (!dir) {
        return dir;
    }
    return *dir / "installation.json";
}

Result<std::filesystem::path> player_settings_dir() {
    auto dir = app_data_dir();
    if (!dir) {
        return dir;
    }
    return *dir / "player-settings";
}

Result<std::filesystem::path> resolve_data_root() {
    auto file = installation_config_path();
    if (!file) {
        return file;
    }
    // A recorded path wins even when that folder does not exist.
    if (auto recorded = recorded_install_path(*file)) {
        return *recorded;
    }
    auto app_dir = app_data_dir();
    if (!app_dir) {
        return app_dir;
    }
    // Any entry counts, whatever its type; once recorded, the next call stops at the first step.
    if (auto legacy = *app_dir / kDataRootFolderName; entry_exists(legacy)) {
        record_legacy_root(*file, legacy);
        return legacy;
    }
    auto roaming = platform::roaming_app_data_dir();
    // Reached only if the roaming folder fails here after app_data_dir succeeded; the fixed text
    // replaces the roaming error.
    if (!roaming) {
        return fail(kDataRootUnresolvedText);
    }
    return *roaming / kDataRootFolderName;
}

std::filesystem::path instance_dir(const std::filesystem::path& base, std::string_view mode_id) {
    // The id gets a leading dot: "survival" becomes base/instances/.survival.
    return base / "instances" / ("." + std::string(mode_id));
}

std::filesystem::path dev_instance_dir(const std::filesystem::path& base,
                                       std::string_view mode_id) {
    return base / "instances-dev" / ("." + std::string(mode_id));
}

Result<std::filesystem::path> config_dir() {
    auto root = resolve_data_root();
    if (!root) {
        return root;
    }
    return *root / "config";
}

Result<std::filesystem::path> modes_config_path() {
    return in_config_dir("modes.json");
}

Result<std::filesystem::path> manifest_cache_path() {
    return in_config_dir("manifest_cache.json");
}

Result<std::filesystem::path> auth_json_path() {
    return in_config_dir("auth.json");
}

Result<std::filesystem::path> auth_attempts_path() {
    return in_config_dir("auth_attempts.json");
}

Result<std::filesystem::path> music_dir() {
    return in_config_dir("music");
}

std::string path_to_text(const std::filesystem::path& path) {
    const std::string& bytes = path.native();
    if (strict_json::is_valid_utf8(bytes)) {
        return bytes;
    }
    // Decode sequence by sequence; each maximal invalid part becomes one replacement character.
    std::string text;
    std::size_t i = 0;
    while (i < bytes.size()) {
        // The lead byte guesses the sequence length; ASCII and stray continuation bytes get length
        // 1, which then fails the check unless ASCII.
        std::size_t length = 1;
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead >= 0xF0) {
            length = 4;
        } else if (lead >= 0xE0) {
            length = 3;
        } else if (lead >= 0xC0) {
            length = 2;
        }
        // Example: bytes 61 C3 28: 61 is copied; C3 28 is invalid, so U+FFFD is added and only C3
        // skipped; 28 is not a continuation byte and is copied next.
        if (i + length <= bytes.size() &&
            strict_json::is_valid_utf8(std::string_view(bytes).substr(i, length))) {
            text.append(bytes, i, length);
            i += length;
        } else {
            text += "\xEF\xBF\xBD";
            ++i;
            // Continuation bytes of the broken sequence belong to the same replacement.
            while (i < bytes.size() && (static_cast<unsigned char>(bytes[i]) & 0xC0) == 0x80) {
                ++i;
            }
        }
    }
    return text;
}

}  // namespace kelvaran
