/*
 * Appends a path to the manifest URL's origin; a missing URL and a URL without "://" both fail
 * with the same error text.
 */
#include "utils/website_url.hpp"

#include "utils/url_origin.hpp"

namespace kelvaran {

Result<std::string> website_url(const std::optional<std::string>& manifest_url,
                                std::string_view path) {
    if (!manifest_url) {
        return fail(kNoWebsiteUrl);
    }
    std::string origin = url_origin(*manifest_url);
    if (origin.empty()) {
        return fail(kNoWebsiteUrl);
    }
    origin.append(path);
    return origin;
}

}  // namespace kelvaran
