/*
 * Sets a file's permissions to owner read and write only, ignoring any error.
 */
#include "utils/file_acl.hpp"

#include <system_error>

namespace kelvaran {

void restrict_file_acl(const std::filesystem::path& file) noexcept {
    namespace fs = std::filesystem;
    std::error_code ignored;
    // replace drops every other permission bit.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace,
                    ignored);
}

}  // namespace kelvaran
