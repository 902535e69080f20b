// Small libcurl pieces shared by the HTTP client, the address guards and the URL checks.
// Internal to src/utils: other modules use http_client.hpp, guarded_fetch.hpp and
// address_guard.hpp.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <curl/curl.h>

#include "utils/result.hpp"

namespace kelvaran::curl {

// curl_global_init, once per process; an error text when libcurl cannot start.
Status ensure_global_init();

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

// Appends a line to the list; false when out of memory.
bool slist_append(Slist& list, const std::string& line);

// An absolute URL as libcurl reads it. The host is in ASCII form (international names converted)
// with IPv6 literals in brackets; the port is the URL's or the scheme's default.
struct ParsedUrl {
    UrlHandle handle;
    std::string scheme;
    std::string host;
    std::uint16_t port = 0;
};

// Nothing when the text is not an absolute URL with a host (texts holding a NUL byte included).
std::optional<ParsedUrl> parse_absolute_url(std::string_view text);

// `reference` (absolute or relative) resolved against the absolute URL `base`; nothing on failure.
std::optional<std::string> resolve_reference(std::string_view base, std::string_view reference);

}  // namespace kelvaran::curl
