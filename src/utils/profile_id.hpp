// The profile id of a sign-in when the caller has none of its own.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace kelvaran {

// `profile_id` when given; else the string member "profileId" of `value` when it is an object
// with one; else nothing.
std::optional<std::string> fallback_profile_id(const std::optional<std::string>& profile_id,
                                               const nlohmann::json& value);

}  // namespace kelvaran
