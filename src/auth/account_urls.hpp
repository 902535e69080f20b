// The account links of the network's website (account creation, password reset), the base of the
// skin images, and the signed-in player's skin gender, kept in step with the website profile.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "auth/auth_runtime.hpp"
#include "utils/result.hpp"

namespace kelvaran {

inline constexpr std::uint64_t kSkinGenderTimeoutSeconds = 3;

// The string user.skinGender of GET {origin}/api/me with the bearer token, whatever the status;
// none on any failure (and without sending when the URL would carry the token unencrypted). One
// attempt, no renewal. Blocking.
std::optional<std::string> fetch_skin_gender(const std::string& origin, const std::string& token);

// {registerUrl, resetPasswordUrl, skinBaseUrl, skinGender}, each a string or null. With a website
// origin and a signed-in player, asks the website for the skin gender and, when it changed,
// writes it into auth.json (only while the file still names that player; a missing file is never
// created again). Rejected with the reading error of auth.json or of the configuration.
Result<nlohmann::json> get_account_urls(const AuthRuntime& runtime);

}  // namespace kelvaran
