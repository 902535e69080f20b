#include "config/paths.hpp"

#include "platform/known_folders.hpp"

namespace kelvaran {

Result<std::filesystem::path> app_data_dir() {
    auto roaming = platform::roaming_app_data_dir();
    if (!roaming) {
        return fail(roaming.error());
    }
    return *roaming / kAppIdentifier;
}

std::filesystem::path logs_dir() {
    auto roaming = platform::roaming_app_data_dir();
    // The temporary folder may be shared by every user: the fallback is a folder of this user's own.
    const std::filesystem::path base = roaming ? *roaming : platform::user_temp_dir();
    return base / ".Kelvaran" / "logs";
}

}  // namespace kelvaran
