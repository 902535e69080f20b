// Hardening of a file that other local users must neither read nor change (sign-in records, a
// downloaded update): afterwards only its owner may read and write it.
#pragma once

#include <filesystem>

namespace kelvaran {

// Gives the file mode 0600. Never fails: on any error the file keeps the permissions it had.
void restrict_file_acl(const std::filesystem::path& file) noexcept;

}  // namespace kelvaran
