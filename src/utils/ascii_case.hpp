// ASCII case folding for names that compare without regard to case (hosts, schemes, accounts).
#pragma once

#include <string>
#include <string_view>

namespace kelvaran {

// ASCII letters to lower case; every other byte unchanged (no locale is consulted).
inline std::string ascii_lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lower;
}

}  // namespace kelvaran
