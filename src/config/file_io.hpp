// Small file helpers of the configuration module: whole-file reads with the system's error text,
// and the replacement of a configuration file that must never be left half-written.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "utils/result.hpp"

namespace kelvaran {

// Permissions of the configuration files the launcher writes (reduced by the umask).
inline constexpr unsigned kConfigFileMode = 0644;

// The whole file as bytes; the error names the file and the system's reason.
Result<std::string> read_file_bytes(const std::filesystem::path& path);

// The whole file as text: as read_file_bytes, and refused when the bytes are not valid UTF-8.
Result<std::string> read_text_file(const std::filesystem::path& path);

// Replaces the file through a temporary file in the same folder renamed into place, so that a
// reader sees the old content or the new one, never a part. The folder must exist.
Status replace_config_file(const std::filesystem::path& path, std::string_view text);

// Creates the folder with its missing parents; the error names it and gives the system's reason.
Status create_folders(const std::filesystem::path& dir);

}  // namespace kelvaran
