/*
 * Opens a URL in the browser only after checking its scheme and host, and reports whether the URL
 * was passed on.
 */
#include "utils/open_external.hpp"
#include "utils/ascii_case.hpp"

#include "utils/curl_util.hpp"

namespace kelvaran {
namespace {

bool is_allowed(const std::string& url) {
    const auto parsed = curl::parse_absolute_url(url);
    if (!parsed) {
        return false;
    }
    if (parsed->scheme == "https") {
        return true;
    }
    const std::string host = ascii_lower(parsed->host);
    // The host is compared in lower case, so "LocalHost" passes; any other scheme, or http to
    // another host, is refused.
    return parsed->scheme == "http" && (host == "localhost" || host == "127.0.0.1");
}

}  // namespace

Result<bool> open_external(platform::Opener& opener, const std::string& url) {
    if (!is_allowed(url)) {
        return false;
    }
    // Only an allowed URL reaches the opener.
    if (auto opened = opener.open(url); !opened) {
        return fail(opened.error());
    }
    return true;
}

}  // namespace kelvaran
