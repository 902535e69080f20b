/*
 * Wraps libcurl's one-time global start, its header lists and its URL parser. parse_absolute_url
 * and resolve_reference copy their text into NUL-terminated strings for curl_url_set, then read
 * parts back through get_part, which copies each text libcurl allocated and frees it.
 */
#include "utils/curl_util.hpp"
#include "utils/ascii_case.hpp"

#include <charconv>
#include <mutex>

namespace kelvaran::curl {
namespace {

std::optional<std::string> get_part(CURLU* url, CURLUPart part, unsigned int flags) {
    char* text = nullptr;
    if (curl_url_get(url, part, &text, flags) != CURLUE_OK || text == nullptr) {
        return std::nullopt;
    }
    std::string copy(text);
    curl_free(text);
    return copy;
}

}  // namespace

Status ensure_global_init() {
    static std::once_flag once;
    // The result is kept in a static, so a failed start is reported again on every later call and
    // is never retried.
    static CURLcode code = CURLE_OK;
    std::call_once(once, [] { code = curl_global_init(CURL_GLOBAL_DEFAULT); });
    if (code != CURLE_OK) {
        return fail(std::string("the HTTP library could not start: ") + curl_easy_strerror(code));
    }
    return {};
}

bool slist_append(Slist& list, const std::string& line) {
    curl_slist* grown = curl_slist_append(list.get(), line.c_str());
    if (grown == nullptr) {
        return false;
    }
    // curl_slist_append answers the head of the same list; releasing first keeps reset from
    // freeing the list that grown still points to. On failure the handle is untouched.
    list.release();
    list.reset(grown);
    return true;
}

std::optional<ParsedUrl> parse_absolute_url(std::string_view text) {
    // A NUL would end the C string given to libcurl, so the URL it parsed would be shorter than
    // the caller's text.
    if (text.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    UrlHandle handle(curl_url());
    if (!handle) {
        return std::nullopt;
    }
    const std::string copy(text);
    // With no default-scheme flag, a text without a scheme fails here; unknown schemes are still
    // accepted so that callers can refuse them by name.
    if (curl_url_set(handle.get(), CURLUPART_URL, copy.c_str(), CURLU_NON_SUPPORT_SCHEME) !=
        CURLUE_OK) {
        return std::nullopt;
    }
    auto scheme = get_part(handle.get(), CURLUPART_SCHEME, 0);
    // International names are converted to their ASCII form; a name that cannot be converted
    // (libcurl needs a UTF-8 locale for that) makes the URL unusable, as it would be for a fetch.
    auto host = get_part(handle.get(), CURLUPART_HOST, CURLU_PUNYCODE);
    if (!scheme || !host || host->empty()) {
        return std::nullopt;
    }
    ParsedUrl parsed;
    parsed.scheme = ascii_lower(*scheme);
    parsed.host = std::move(*host);
    // CURLU_DEFAULT_PORT gives the scheme's port when the URL names none, such as "443" for https;
    // when no port comes back the field stays 0.
    if (auto port = get_part(handle.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT)) {
        unsigned value = 0;
        auto [end, error] = std::from_chars(port->data(), port->data() + port->size(), value);
        // "8443" gives 8443; trailing bytes or a value above 65535 refuse the whole URL.
        if (error != std::errc() || end != port->data() + port->size() || value > 65535) {
            return std::nullopt;
        }
        parsed.port = static_cast<std::uint16_t>(value);
    }
    parsed.handle = std::move(handle);
    return parsed;
}

std::optional<std::string> resolve_reference(std::string_view base, std::string_view reference) {
    if (base.find('\0') != std::string_view::npos ||
        reference.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    UrlHandle handle(curl_url());
    if (!handle) {
        return std::nullopt;
    }
    const std::string base_copy(base);
    const std::string reference_copy(reference);
    if (curl_url_set(handle.get(), CURLUPART_URL, base_copy.c_str(), 0) != CURLUE_OK ||
        curl_url_set(handle.get(), CURLUPART_URL, reference_copy.c_str(), 0) != CURLUE_OK) {
        return std::nullopt;
    }
    return get_part(handle.get(), CURLUPART_URL, 0);
}

}  // namespace kelvaran::curl
