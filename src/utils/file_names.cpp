/*
 * Cuts a path text down to its last component, and checks a music extension against a fixed list.
 */
#include "utils/file_names.hpp"

namespace kelvaran {

std::optional<std::string> safe_file_name(std::string_view text) {
    std::string_view name = text;
    // Either separator counts: "a/b\c.png" keeps "c.png".
    if (const auto slash = name.find_last_of("/\\"); slash != std::string_view::npos) {
        name.remove_prefix(slash + 1);
    }
    if (name.size() >= 2 && name[1] == ':' &&
        ((name[0] >= 'a' && name[0] <= 'z') || (name[0] >= 'A' && name[0] <= 'Z'))) {
        name.remove_prefix(2);
    }
    // "C:" alone, or "dir/..", ends here with nothing.
    if (name.empty() || name == "." || name == "..") {
        return std::nullopt;
    }
    return std::string(name);
}

bool is_supported_music_extension(std::string_view extension) {
    for (std::string_view supported : {"mp3", "wav", "ogg", "m4a", "flac"}) {
        if (extension == supported) {
            return true;
        }
    }
    return false;
}

}  // namespace kelvaran
