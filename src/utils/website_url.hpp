// Addresses on the network's website: the website is the origin of the configured manifestUrl.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "utils/result.hpp"

namespace kelvaran {

inline constexpr const char* kNoWebsiteUrl = "NO_WEBSITE_URL";

// The origin of `manifest_url` (url_origin: the text up to the first "/" after "://") followed
// directly by `path`; "NO_WEBSITE_URL" without a manifestUrl or when it has no "://". The scheme
// is not checked here: callers that send secrets check it themselves.
Result<std::string> website_url(const std::optional<std::string>& manifest_url,
                                std::string_view path);

}  // namespace kelvaran
