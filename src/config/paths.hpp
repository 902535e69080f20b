// Where the launcher keeps its files.
#pragma once

#include <filesystem>

#include "utils/result.hpp"

namespace kelvaran {

inline constexpr const char* kAppIdentifier = "com.kelvaran.launcher";

// The application's own folder: the roaming application-data folder + com.kelvaran.launcher.
Result<std::filesystem::path> app_data_dir();

// The folder of the daily log files: .Kelvaran/logs in the roaming application-data folder, or in
// this user's own temporary folder when that cannot be determined. Never fails, creates nothing.
std::filesystem::path logs_dir();

}  // namespace kelvaran
