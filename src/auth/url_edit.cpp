/*
 * Provides two hand-written percent encoders, a query-pair appender that edits the text directly,
 * and two functions that parse with libcurl's URL API to rewrite the path or pull out the scheme
 * and host. A unique_ptr whose deleter calls curl_url_cleanup owns each libcurl handle. Every
 * string libcurl hands back is copied and then released with curl_free.
 */
#include "auth/url_edit.hpp"

#include <memory>

#include <curl/curl.h>

namespace kelvaran {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

bool is_ascii_alnum(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

void append_escaped(std::string& out, unsigned char c) {
    out += '%';
    // Uppercase hex digits, high nibble first: a space gives %20.
    out += kHex[c >> 4];
    out += kHex[c & 0x0F];
}

std::string lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using Url = std::unique_ptr<CURLU, UrlDeleter>;

// The URL parsed; none for a text that is not an absolute URL of a scheme libcurl knows, or that
// holds a NUL byte.
Url parse(const std::string& text) {
    // c_str() would cut the text at an embedded NUL, so such text is refused rather than parsed
    // short.
    if (text.find('\0') != std::string::npos) {
        return nullptr;
    }
    Url url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) {
        return nullptr;
    }
    return url;
}

std::optional<std::string> part(CURLU* url, CURLUPart which) {
    char* value = nullptr;
    if (curl_url_get(url, which, &value, 0) != CURLUE_OK || value == nullptr) {
        return std::nullopt;
    }
    std::string text(value);
    curl_free(value);
    return text;
}

}  // namespace

std::string form_urlencode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        // The form set keeps '*' and turns a space into '+', so "a b~" becomes "a+b%7E".
        if (is_ascii_alnum(c) || c == '*' || c == '-' || c == '.' || c == '_') {
            out += ch;
        } else if (c == ' ') {
            out += '+';
        } else {
            append_escaped(out, c);
        }
    }
    return out;
}

std::string percent_encode_component(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        // The component set keeps '~' but escapes '*' and space, so "a b~" becomes "a%20b~".
        if (is_ascii_alnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += ch;
        } else {
            append_escaped(out, c);
        }
    }
    return out;
}

std::string with_query_pair(std::string_view url, std::string_view key, std::string_view value) {
    const auto hash = url.find('#');
    std::string base(url.substr(0, hash));
    const std::string_view fragment = hash == std::string_view::npos ? "" : url.substr(hash);
    const auto question = base.find('?');
    // Without a '?' one is added, a '?' at the very end needs no separator, and otherwise '&'
    // joins the new pair; "x?a=1#f" with k and v gives "x?a=1&k=v#f".
    if (question == std::string::npos) {
        base += '?';
    } else if (question + 1 < base.size()) {
        base += '&';
    }
    base += form_urlencode(key);
    base += '=';
    base += form_urlencode(value);
    base.append(fragment);
    return base;
}

std::optional<std::string> with_path_only(const std::string& url, const std::string& path) {
    Url parsed = parse(url);
    if (!parsed) {
        return std::nullopt;
    }
    const auto scheme = part(parsed.get(), CURLUPART_SCHEME);
    // Only http and https pass, in any letter case; any other scheme libcurl parses gives none.
    if (!scheme || (lower(*scheme) != "http" && lower(*scheme) != "https")) {
        return std::nullopt;
    }
    // Setting the query and fragment to nullptr clears them, so only the scheme, the authority and
    // the new path remain.
    if (curl_url_set(parsed.get(), CURLUPART_PATH, path.c_str(), 0) != CURLUE_OK ||
        curl_url_set(parsed.get(), CURLUPART_QUERY, nullptr, 0) != CURLUE_OK ||
        curl_url_set(parsed.get(), CURLUPART_FRAGMENT, nullptr, 0) != CURLUE_OK) {
        return std::nullopt;
    }
    return part(parsed.get(), CURLUPART_URL);
}

std::optional<SchemeAndHost> scheme_and_host(const std::string& url) {
    Url parsed = parse(url);
    if (!parsed) {
        return std::nullopt;
    }
    auto scheme = part(parsed.get(), CURLUPART_SCHEME);
    auto host = part(parsed.get(), CURLUPART_HOST);
    // A URL without a host, or with an empty one, gives none.
    if (!scheme || !host || host->empty()) {
        return std::nullopt;
    }
    return SchemeAndHost{lower(std::move(*scheme)), lower(std::move(*host))};
}

}  // namespace kelvaran
