// Known folders, the Linux meaning of the Windows known-folder lookups.
#pragma once

#include <filesystem>

#include "utils/result.hpp"

namespace kelvaran::platform {

// The roaming application-data folder: $XDG_DATA_HOME when it is an absolute path, else
// $HOME/.local/share. An error text when neither can be determined. Creates nothing.
Result<std::filesystem::path> roaming_app_data_dir();

// The temporary folder: $TMPDIR when it is an absolute path, else /tmp. Possibly shared by users.
std::filesystem::path temp_dir();

// A folder of this user's own inside the temporary folder (temp_dir()/kelvaran-<uid>); creates nothing.
std::filesystem::path user_temp_dir();

// $XDG_RUNTIME_DIR when it is an absolute path, else user_temp_dir().
std::filesystem::path runtime_dir();

// Creates the folder (and missing parents) and makes sure it is a real folder owned by this user
// with mode 0700; refuses a symbolic link or a folder of another user.
Status ensure_private_dir(const std::filesystem::path& dir);

}  // namespace kelvaran::platform
