// Local accounts' password hashes: PHC strings checked with Argon2.
//
// Our own reading of the PHC form, because the library's differs where it matters here: a string
// without "v=" is version 19 (the library would take 16).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "utils/result.hpp"

namespace kelvaran {

// $<id>[$v=<version>][$<name>=<value>(,<name>=<value>)*][$<salt>[$<hash>]]
struct PhcString {
    std::string id;
    std::optional<std::string> version;
    std::vector<std::pair<std::string, std::string>> params;
    std::optional<std::string> salt;  // B64 text
    std::optional<std::string> hash;  // B64 text
};

// The parts of a PHC string, or why the text is not one. The error never quotes the text.
Result<PhcString> parse_phc_string(std::string_view text);

// True when the password gives the hash under the string's Argon2 variant ("argon2d", "argon2i",
// "argon2id"), version (16 or 19; 19 when absent), m, t and p and salt, with an output of 10 to
// 64 bytes. Anything Argon2 cannot use (another id or version, a malformed or unknown parameter,
// no salt or hash) is false, like a mismatch.
bool verify_argon2_password(const PhcString& phc, std::string_view password);

}  // namespace kelvaran
