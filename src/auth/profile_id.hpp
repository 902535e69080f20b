// The player's game profile id: the id the account server gives, when it is a well-formed UUID
// text, else the name-based id of an offline Minecraft player.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kelvaran {

// The candidate trimmed of Unicode white space when it is a UUID text (36 bytes, "-" at 8, 13,
// 18 and 23, hexadecimal digits elsewhere; letter case kept); otherwise, and without a
// candidate, offline_profile_id(account_name).
std::string normalize_profile_id(const std::optional<std::string>& candidate,
                                 std::string_view account_name);

// The id Java's UUID.nameUUIDFromBytes gives for the UTF-8 bytes of "OfflinePlayer:" + name:
// the MD5 digest with version 3 and the IETF variant, as 36 lower-case characters.
std::string offline_profile_id(std::string_view account_name);

}  // namespace kelvaran
