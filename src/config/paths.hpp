// Where the launcher keeps its files.
//
// Three places: the application's own folder (installation.json, player-settings), fixed per
// user; the data root (configuration, session and manifest files, instances, shared game files),
// which the user may move through installation.json; and the logs folder, fixed per user.
//
// Every helper only builds a path: nothing is created or tested, and the data root is resolved
// anew on every call, so a new installPath applies from the next lookup on. The one exception is
// the adoption of a legacy data root, which records it in installation.json.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "utils/result.hpp"

namespace kelvaran {

inline constexpr const char* kAppIdentifier = "com.kelvaran.launcher";
inline constexpr const char* kDataRootFolderName = ".Kelvaran";
inline constexpr const char* kDataRootUnresolvedText = "Could not resolve AppData directory";

// The application's own folder: the roaming application-data folder + com.kelvaran.launcher.
Result<std::filesystem::path> app_data_dir();

// The folder of the daily log files: .Kelvaran/logs in the roaming application-data folder, or in
// this user's own temporary folder when that cannot be determined. Never fails, creates nothing.
std::filesystem::path logs_dir();

// The application folder's entries.
Result<std::filesystem::path> installation_config_path();
Result<std::filesystem::path> player_settings_dir();

// The data root, first match wins:
// 1. the installPath of installation.json, when the file reads as UTF-8 and parses (used as it
//    stands, neither tested nor normalised; an empty installPath names no folder and is passed
//    over);
// 2. an entry .Kelvaran in the application folder: adopted and recorded in installation.json
//    (a record holding installPath alone; failures of the recording are ignored);
// 3. .Kelvaran in the roaming application-data folder.
// Fails with the application folder's error text, or with kDataRootUnresolvedText.
Result<std::filesystem::path> resolve_data_root();

// base/instances/.<mode id> and base/instances-dev/.<mode id>; the mode id is the caller's to
// check.
std::filesystem::path instance_dir(const std::filesystem::path& base, std::string_view mode_id);
std::filesystem::path dev_instance_dir(const std::filesystem::path& base, std::string_view mode_id);

// Files and folders in the data root's config folder; the data root's error is passed on unchanged.
Result<std::filesystem::path> config_dir();
Result<std::filesystem::path> modes_config_path();
Result<std::filesystem::path> manifest_cache_path();
Result<std::filesystem::path> auth_json_path();
Result<std::filesystem::path> auth_attempts_path();
Result<std::filesystem::path> music_dir();

// A path as UTF-8 text: every byte sequence that is not valid UTF-8 becomes U+FFFD.
std::string path_to_text(const std::filesystem::path& path);

}  // namespace kelvaran
