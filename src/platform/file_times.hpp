// File time stamps the standard library does not offer.
#pragma once

#include <chrono>
#include <filesystem>

#include "utils/result.hpp"

namespace kelvaran::platform {

// When the file was created: its birth time where the file system records one, else its last
// modification time. Symbolic links are not followed.
Result<std::chrono::system_clock::time_point> file_creation_time(const std::filesystem::path& path);

}  // namespace kelvaran::platform
