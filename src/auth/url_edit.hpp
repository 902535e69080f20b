// Small edits of URL texts that the account session's requests need.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kelvaran {

// The application/x-www-form-urlencoded form of a text (WHATWG URL Standard): ASCII letters,
// digits and "*-._" stay, a space becomes "+", every other byte "%XX" (upper-case hex).
std::string form_urlencode(std::string_view text);

// Every byte but the unreserved ones (ASCII letters, digits, "-._~") as "%XX": a text that can
// stand as one query value without changing the URL's structure.
std::string percent_encode_component(std::string_view text);

// `url` with "key=value" (both form-encoded) added to its query, joined to a non-empty query by
// "&", before any fragment.
std::string with_query_pair(std::string_view url, std::string_view key, std::string_view value);

// The absolute http(s) URL with its path replaced by `path` and without query or fragment; none
// when it does not parse.
std::optional<std::string> with_path_only(const std::string& url, const std::string& path);

struct SchemeAndHost {
    std::string scheme;  // lower case
    std::string host;    // lower case, IPv6 literals in brackets
};
// The scheme and host of an absolute URL as the URL parser reads them; none when it does not
// parse.
std::optional<SchemeAndHost> scheme_and_host(const std::string& url);

}  // namespace kelvaran
