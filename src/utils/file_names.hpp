// Guards of the file names that the pages send (screenshots, music).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kelvaran {

// The part after the last '/' or '\', without a leading drive prefix ("C:"); nothing when that
// is empty, "." or "..". Nothing else is checked.
std::optional<std::string> safe_file_name(std::string_view text);

// True exactly for "mp3", "wav", "ogg", "m4a" and "flac" (lower case, without the dot).
bool is_supported_music_extension(std::string_view extension);

}  // namespace kelvaran
