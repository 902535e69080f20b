// Writing files that must never be left half-written, and keeping private files private.
#pragma once

#include <sys/types.h>
#include <filesystem>
#include <string_view>

#include "utils/result.hpp"

namespace kelvaran::platform {

// Replaces `path` with `bytes`: a temporary file in the same folder, created with `mode` (as
// reduced by the umask) from the start, is written, flushed to disk and renamed over `path`.
// On any failure the temporary file is removed and the old file, if any, is left as it was.
// The folder must exist; it is not created.
Status write_file_atomic(const std::filesystem::path& path, std::string_view bytes, mode_t mode);

// Restricts a file to mode 0600 and a folder to 0700. A symbolic link, a missing path or a
// failure changes nothing; it never fails.
void restrict_to_owner(const std::filesystem::path& path);
inline void restrict_file_acl(const std::filesystem::path& path) {
    restrict_to_owner(path);
}

}  // namespace kelvaran::platform
