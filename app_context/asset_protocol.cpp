/*
 * Serves embedded assets to the windows and builds each response's headers. serve maps a request
 * path to a table entry, reads its bytes through a cache shared by concurrent callers, and picks a
 * content type from the bytes or else from the extension. Pages also get fresh nonces in place of
 * the placeholders written when the table was built, and the window's content security policy is
 * extended with those nonces and the table's script hashes so that the marked styles and the
 * hashed scripts are allowed. Every response, errors included, carries Access-Control-Allow-Origin
 * set to the origin given to the constructor.
 */
#include "app_context/asset_protocol.hpp"

#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <mutex>

#include "app_context/asset_build.hpp"

namespace kelvaran::assets {
namespace {

constexpr std::string_view kSelf = "'self'";

char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Case-insensitive over ASCII only; used for header names and the HTML markers.
bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return lower(x) == lower(y); });
}

bool ends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Percent-decoding; a "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text) {
    // "a%20b" gives "a b"; "%zz" and a "%4" at the very end stay as they are. Decoding can yield
    // any byte, '/' included.
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = hex_value(text[i + 1]);
            const int low = hex_value(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

struct Signature {
    std::size_t offset;
    std::string_view magic;
    std::string_view type;
};

using namespace std::string_view_literals;

// Tried in array order at their offsets; the first full match decides the type.
constexpr std::array kSignatures = {
    Signature{0, "\x89PNG\r\n\x1a\n"sv, "image/png"},
    Signature{0, "\xFF\xD8\xFF"sv, "image/jpeg"},
    Signature{0, "GIF87a"sv, "image/gif"},
    Signature{0, "GIF89a"sv, "image/gif"},
    Signature{0, "\x00\x00\x01\x00"sv, "image/x-icon"},
    Signature{0, "\x1A\x45\xDF\xA3"sv, "video/webm"},
    Signature{0, "ID3"sv, "audio/mpeg"},
    Signature{0, "OggS"sv, "audio/ogg"},
    Signature{0, "wOFF"sv, "application/font-woff"},
    Signature{0, "wOF2"sv, "application/font-woff"},
    Signature{0, "\x00\x01\x00\x00\x00"sv, "application/font-sfnt"},
    Signature{0, "OTTO"sv, "application/font-sfnt"},
    Signature{0, "%PDF"sv, "application/pdf"},
    Signature{0, "PK\x03\x04"sv, "application/zip"},
};

// Accepted four-byte brands after an "ftyp" box type; some end in a space to fill four bytes.
constexpr std::array kMp4Brands = {"avc1"sv, "dash"sv, "iso2"sv, "iso3"sv, "iso4"sv, "iso5"sv,
                                   "iso6"sv, "isom"sv, "mmp4"sv, "mp41"sv, "mp42"sv, "mp4v"sv,
                                   "mp71"sv, "MSNV"sv, "F4V "sv, "F4P "sv};

// Leading tags that mark an HTML document, each followed by a space or ">".
constexpr std::array kHtmlStarts = {"<!doctype html"sv,
                                    "<html"sv,
                                    "<head"sv,
                                    "<script"sv,
                                    "<iframe"sv,
                                    "<h1"sv,
                                    "<div"sv,
                                    "<font"sv,
                                    "<table"sv,
                                    "<a"sv,
                                    "<style"sv,
                                    "<title"sv,
                                    "<b"sv,
                                    "<body"sv,
                                    "<br"sv,
                                    "<p"sv,
                                    "<!--"sv};

bool looks_like_html(std::string_view content) {
    std::size_t i = 0;
    while (i < content.size() && (content[i] == ' ' || content[i] == '\t' || content[i] == '\n' ||
                                  content[i] == '\r' || content[i] == '\f')) {
        ++i;
    }
    const std::string_view rest = content.substr(i);
    for (const auto start : kHtmlStarts) {
        // A marker must be followed by a space or '>', so "<b>" and "<body>" match but "<bdi>"
        // does not, and "<b" never shadows "<body" because "<body>" fails the "<b" test and
        // matches later.
        if (rest.size() > start.size() && iequals(rest.substr(0, start.size()), start) &&
            (rest[start.size()] == ' ' || rest[start.size()] == '>')) {
            return true;
        }
    }
    return false;
}

// A fresh random 64-bit number from the system's random source, in decimal.
Result<std::string> fresh_nonce() {
    std::uint64_t value = 0;
    // Eight random bytes read as one 64-bit value, giving 1 to 20 decimal digits; any RAND_bytes
    // result other than 1 is reported as failure.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(&value), sizeof value) != 1) {
        return fail("no random source for a nonce");
    }
    return std::to_string(value);
}

// Replaces every occurrence of the placeholder with its own fresh nonce.
Status substitute_nonces(std::string& page, std::string_view placeholder,
                         std::vector<std::string>& nonces) {
    // Builds into a separate string and searches only the original page from copied onward, so an
    // inserted nonce is never searched again; on failure page is unchanged while nonces keeps
    // those already drawn.
    std::string out;
    out.reserve(page.size());
    std::size_t copied = 0;
    for (std::size_t at = page.find(placeholder); at != std::string::npos;
         at = page.find(placeholder, copied)) {
        auto nonce = fresh_nonce();
        if (!nonce) {
            return fail(nonce.error());
        }
        out.append(page, copied, at - copied);
        out += *nonce;
        nonces.push_back(std::move(nonce).value());
        copied = at + placeholder.size();
    }
    out.append(page, copied, std::string::npos);
    page = std::move(out);
    return {};
}

struct Directive {
    std::string name;
    std::vector<std::string> sources;
};

// Splits on ';' and then on single spaces only; the first word of a segment is the directive name
// and the rest its sources, with blank segments dropped, so "default-src 'self';; img-src https:"
// gives two directives. Names keep their case and duplicates are kept.
std::vector<Directive> parse_policy(std::string_view policy) {
    std::vector<Directive> directives;
    std::size_t begin = 0;
    // The <= lets the segment after the last ';', or the whole policy when there is none, be read;
    // begin then passes the end and stops the loop.
    while (begin <= policy.size()) {
        const auto end = std::min(policy.find(';', begin), policy.size());
        const auto text = policy.substr(begin, end - begin);
        Directive directive;
        std::size_t i = 0;
        while (i < text.size()) {
            while (i < text.size() && text[i] == ' ') {
                ++i;
            }
            const auto word_end = std::min(text.find(' ', i), text.size());
            if (word_end > i) {
                std::string word(text.substr(i, word_end - i));
                if (directive.name.empty()) {
                    directive.name = std::move(word);
                } else {
                    directive.sources.push_back(std::move(word));
                }
            }
            i = word_end;
        }
        if (!directive.name.empty()) {
            directives.push_back(std::move(directive));
        }
        begin = end + 1;
    }
    return directives;
}

// Appends to the first directive with this name, creating it at the end when absent; with nothing
// to add the directives stay as parsed.
void extend_directive(std::vector<Directive>& directives, std::string_view name,
                      const std::vector<std::string>& nonces,
                      const std::vector<std::string_view>& hashes) {
    if (nonces.empty() && hashes.empty()) {
        return;
    }
    auto it = std::find_if(directives.begin(), directives.end(),
                           [&](const Directive& d) { return d.name == name; });
    if (it == directives.end()) {
        directives.push_back(Directive{std::string(name), {}});
        it = directives.end() - 1;
    }
    // 'self' is ensured because a newly created script-src or style-src replaces default-src for
    // its kind and same-origin files must still load; it is never added twice.
    if (std::find(it->sources.begin(), it->sources.end(), kSelf) == it->sources.end()) {
        it->sources.emplace_back(kSelf);
    }
    for (const auto& nonce : nonces) {
        it->sources.push_back("'nonce-" + nonce + "'");
    }
    for (const auto hash : hashes) {
        it->sources.emplace_back(hash);
    }
}

}  // namespace

// First header whose name matches case-insensitively; a missing header and an empty value both
// give an empty view.
std::string_view AssetResponse::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (iequals(key, name)) {
            return value;
        }
    }
    return {};
}

// One trailing slash is removed before decoding and one leading slash after it: "/" gives
// "index.html", "/app/" gives "app" and "/a%20b" gives "a b".
std::string normalize_request_path(std::string_view path) {
    if (!path.empty() && path.back() == '/') {
        path.remove_suffix(1);
    }
    std::string decoded = percent_decode(path);
    if (decoded.empty()) {
        return "index.html";
    }
    if (decoded.front() == '/') {
        decoded.erase(0, 1);
    }
    return decoded;
}

// The text after the last dot, compared case-sensitively; no dot or an unlisted extension such as
// "PNG" falls back to text/html.
std::string_view content_type_for_extension(std::string_view requested_path) {
    const auto dot = requested_path.rfind('.');
    const auto extension =
        dot == std::string_view::npos ? std::string_view{} : requested_path.substr(dot + 1);
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kTypes = {{
        {"css", "text/css"},
        {"html", "text/html"},
        {"js", "text/javascript"},
        {"mjs", "text/javascript"},
        {"json", "application/json"},
        {"mp4", "video/mp4"},
        {"svg", "image/svg+xml"},
        {"txt", "text/plain"},
    }};
    for (const auto& [known, type] : kTypes) {
        if (extension == known) {
            return type;
        }
    }
    return "text/html";
}

std::string_view sniff_content_type(std::string_view content) {
    for (const auto& signature : kSignatures) {
        if (content.size() >= signature.offset + signature.magic.size() &&
            content.substr(signature.offset, signature.magic.size()) == signature.magic) {
            return signature.type;
        }
    }
    // MP4-family files carry "ftyp" at offset 4 followed by a four-byte brand that must be in
    // kMp4Brands.
    if (content.size() >= 12 && content.substr(4, 4) == "ftyp") {
        const auto brand = content.substr(8, 4);
        if (std::find(kMp4Brands.begin(), kMp4Brands.end(), brand) != kMp4Brands.end()) {
            return "video/mp4";
        }
    }
    // A RIFF container is told apart by its form type at offset 8; other forms fall through to the
    // HTML test.
    if (content.size() >= 12 && content.substr(0, 4) == "RIFF") {
        if (content.substr(8, 4) == "WEBP") {
            return "image/webp";
        }
        if (content.substr(8, 4) == "WAVE") {
            return "audio/x-wav";
        }
    }
    if (looks_like_html(content)) {
        return "text/html";
    }
    // An empty view means the bytes matched nothing.
    return {};
}

std::string content_type_for(std::string_view requested_path, std::string_view content) {
    // For .svg the extension decides without sniffing; other paths prefer a sniffed type, so
    // "logo.js" whose bytes match the PNG entry is served as image/png.
    if (ends_with(requested_path, ".svg")) {
        return std::string(content_type_for_extension(requested_path));
    }
    const auto sniffed = sniff_content_type(content);
    if (!sniffed.empty() && sniffed != "text/plain") {
        return std::string(sniffed);
    }
    return std::string(content_type_for_extension(requested_path));
}

std::string augment_content_security_policy(std::string_view policy,
                                            const std::vector<std::string>& script_nonces,
                                            const std::vector<std::string>& style_nonces,
                                            const std::vector<std::string_view>& script_hashes) {
    // Re-serialises the parsed policy with "; " between directives and one space between words;
    // "default-src 'self'" with script nonce 42 becomes "default-src 'self'; script-src 'self'
    // 'nonce-42'".
    auto directives = parse_policy(policy);
    extend_directive(directives, "script-src", script_nonces, script_hashes);
    extend_directive(directives, "style-src", style_nonces, {});
    std::string out;
    for (const auto& directive : directives) {
        if (!out.empty()) {
            out += "; ";
        }
        out += directive.name;
        for (const auto& source : directive.sources) {
            out += ' ';
            out += source;
        }
    }
    return out;
}

AssetProtocol::AssetProtocol(const AssetTable& table, const AppConfig& config,
                             std::string page_origin)
    : table_(table), policy_(config.security.csp), page_origin_(std::move(page_origin)) {
    // Every configured window label starts with the configured policy; serve falls back to policy_
    // for labels not in the map.
    for (const auto& window : config.windows) {
        window_policies_.emplace(window.label, config.security.csp);
    }
}

// Every failure, a missing asset included, is answered with status 500 and a plain-text body,
// still carrying the origin header.
AssetResponse AssetProtocol::error_response(std::string text) const {
    AssetResponse response;
    response.status = 500;
    response.headers = {{"Content-Type", "text/plain"},
                        {"Access-Control-Allow-Origin", page_origin_}};
    response.body = std::move(text);
    return response;
}

Result<std::shared_ptr<const std::string>> AssetProtocol::content(
    const EmbeddedAsset& entry) const {
    {
        // Bytes are cached per stream offset under a shared lock; decompression runs outside any
        // lock, so two threads missing at once may both decompress, and only results no larger
        // than kMaxCachedEntryBytes are stored.
        std::shared_lock lock(cache_mutex_);
        const auto found = cache_.find(entry.offset);
        if (found != cache_.end()) {
            return found->second;
        }
    }
    auto bytes = table_.decompress(entry);
    if (!bytes) {
        return fail(bytes.error());
    }
    auto shared = std::make_shared<const std::string>(std::move(bytes).value());
    if (shared->size() <= kMaxCachedEntryBytes) {
        std::unique_lock lock(cache_mutex_);
        cache_.emplace(entry.offset, shared);  // entries sharing a stream share the cached bytes
    }
    return shared;
}

AssetResponse AssetProtocol::serve(std::string_view path, std::string_view window_label) const {
    const std::string normalized = normalize_request_path(path);
    const EmbeddedAsset* entry = nullptr;
    // Candidate keys in order: the path, the path with .html, the path as a folder's index.html,
    // then the root index.html; for "settings" that is "/settings", "/settings.html",
    // "/settings/index.html" and "/index.html", so an unknown path gets the root page when the
    // table has one.
    for (const std::string& key : {"/" + normalized, "/" + normalized + ".html",
                                   "/" + normalized + "/index.html", std::string("/index.html")}) {
        entry = table_.find(key);
        if (entry != nullptr) {
            break;
        }
    }
    if (entry == nullptr) {
        return error_response("asset not found: " + normalized);
    }
    AssetResponse response;
    response.status = 200;
    response.headers.emplace_back("Access-Control-Allow-Origin", page_origin_);
    const bool is_page = ends_with(entry->key, ".html");
    // Non-page entries above the cache limit bypass the cache; pages always go through content()
    // whatever their size.
    if (!is_page && entry->size > kMaxCachedEntryBytes) {
        // Large media: decompressed straight into the answer, never cached.
        auto large = table_.decompress(*entry);
        if (!large) {
            return error_response(large.error());
        }
        response.headers.emplace_back("Content-Type", content_type_for(normalized, *large));
        response.body = std::move(large).value();
        return response;
    }
    auto bytes = content(*entry);
    if (!bytes) {
        return error_response(bytes.error());
    }
    if (is_page) {
        // A copy, because the nonce substitution below edits the text and the cached string is
        // shared.
        std::string page = **bytes;
        if (!is_valid_utf8(page)) {
            return error_response("page is not UTF-8 text: " + std::string(entry->key));
        }
        // Nonces are drawn per response, one per placeholder occurrence, so each load of a page
        // gets new values.
        std::vector<std::string> script_nonces;
        std::vector<std::string> style_nonces;
        if (auto status = substitute_nonces(page, kScriptNoncePlaceholder, script_nonces);
            !status) {
            return error_response(status.error());
        }
        if (auto status = substitute_nonces(page, kStyleNoncePlaceholder, style_nonces); !status) {
            return error_response(status.error());
        }
        // Allowed hashes are the table-wide list plus those of this page's inline scripts.
        std::vector<std::string_view> hashes(table_.script_hashes.begin(),
                                             table_.script_hashes.end());
        const auto inline_hashes = table_.inline_hashes_for(entry->key);
        hashes.insert(hashes.end(), inline_hashes.begin(), inline_hashes.end());
        // The policy is picked by the requesting window's label.
        const auto window_policy = window_policies_.find(window_label);
        const std::string& policy =
            window_policy == window_policies_.end() ? policy_ : window_policy->second;
        response.headers.emplace_back(
            "Content-Security-Policy",
            augment_content_security_policy(policy, script_nonces, style_nonces, hashes));
        // The type uses the request path, not the entry key, so a page reached as "/settings" is
        // typed by sniffing its HTML or by the text/html fallback.
        response.headers.emplace_back("Content-Type", content_type_for(normalized, page));
        response.body = std::move(page);
    } else {
        response.headers.emplace_back("Content-Type", content_type_for(normalized, **bytes));
        // Non-page bodies are copied out of the shared cached string.
        response.body = **bytes;
    }
    return response;
}

}  // namespace kelvaran::assets
