/*
 * Picks a profile id, preferring the caller's own over one read from a JSON value.
 */
#include "utils/profile_id.hpp"

namespace kelvaran {

std::optional<std::string> fallback_profile_id(const std::optional<std::string>& profile_id,
                                               const nlohmann::json& value) {
    // A given id wins even when it is empty; a "profileId" member that is not a string is ignored.
    if (profile_id) {
        return profile_id;
    }
    if (value.is_object()) {
        if (const auto found = value.find("profileId");
            found != value.end() && found->is_string()) {
            return found->get<std::string>();
        }
    }
    return std::nullopt;
}

}  // namespace kelvaran
