/*
 * Cuts a URL's text at the first '/' after "://", keeping scheme and authority; text without "://"
 * yields an empty string.
 */
#include "utils/url_origin.hpp"

namespace kelvaran {

std::string url_origin(std::string_view url) {
    const auto separator = url.find("://");
    if (separator == std::string_view::npos) {
        return {};
    }
    const auto authority = separator + 3;
    return std::string(url.substr(0, url.find('/', authority)));
}

}  // namespace kelvaran
