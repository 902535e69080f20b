/*
 * Rewrites HTML pages for the asset table and provides the hashing the content security policy
 * needs. process_page walks a page once, copying comments verbatim, parsing each start tag with
 * parse_start_tag, rewriting style tags through marked_style_tag and copying the raw content of
 * script and style elements up to the end tag found by find_end_tag. The inline script texts it
 * collects are meant for script_hash_source, which hashes them after the CR/LF normalisation of
 * normalize_line_endings. The scanner is lenient: malformed or unterminated markup runs to the end
 * of the text instead of failing.
 */
#include "app_context/asset_build.hpp"

#include <openssl/evp.h>

#include <array>
#include <cstddef>
#include <cstdint>

namespace kelvaran::assets {
namespace {

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}
bool is_alpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
// ASCII-only lowering independent of the locale; bytes outside A-Z, UTF-8 bytes included, pass
// unchanged.
char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string to_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        c = lower(c);
    }
    return out;
}

// Only the text side is lowered, so prefix must already be lower case; at must not exceed
// text.size(), otherwise the unsigned subtraction wraps.
bool starts_with_nocase(std::string_view text, std::size_t at, std::string_view prefix) {
    if (text.size() - at < prefix.size()) {
        return false;
    }
    for (std::size_t k = 0; k < prefix.size(); ++k) {
        if (lower(text[at + k]) != prefix[k]) {
            return false;
        }
    }
    return true;
}

// The position of the end tag "</name" (followed by a space, '/' or '>') at or after `from`,
// or the end of the text when the element is never closed.
std::size_t find_end_tag(std::string_view html, std::size_t from, std::string_view name) {
    // name arrives lower case from parse_start_tag, as starts_with_nocase requires.
    const std::string opener = "</" + std::string(name);
    for (std::size_t at = html.find("</", from); at != std::string_view::npos;
         at = html.find("</", at + 2)) {
        if (!starts_with_nocase(html, at, opener)) {
            continue;
        }
        const std::size_t after = at + opener.size();
        // The character after the name must end it, so for "script" the text "</SCRIPT >" matches
        // while "</scripts>" is skipped and the search resumes two characters on.
        if (after == html.size() || is_space(html[after]) || html[after] == '/' ||
            html[after] == '>') {
            return at;
        }
    }
    return html.size();
}

struct Attribute {
    std::string name;       // lower case
    std::size_t begin = 0;  // whole attribute, name to end of value
    std::size_t end = 0;
};

struct StartTag {
    std::string name;          // lower case
    std::size_t name_end = 0;  // position just after the tag name
    std::size_t end = 0;       // position just after '>', or the end of the text
    std::vector<Attribute> attributes;
};

// Parses the start tag whose '<' is at `at`; quoted attribute values may hold '>'.
StartTag parse_start_tag(std::string_view html, std::size_t at) {
    StartTag tag;
    std::size_t i = at + 1;
    // The tag name runs to the first blank, '/' or '>', so "<br/>" gives "br".
    while (i < html.size() && !is_space(html[i]) && html[i] != '/' && html[i] != '>') {
        ++i;
    }
    tag.name = to_lower(html.substr(at + 1, i - at - 1));
    tag.name_end = i;
    while (i < html.size()) {
        // Slashes between attributes are skipped like blanks, which covers a self-closing "/>".
        while (i < html.size() && (is_space(html[i]) || html[i] == '/')) {
            ++i;
        }
        if (i >= html.size()) {
            break;
        }
        if (html[i] == '>') {
            tag.end = i + 1;
            return tag;
        }
        Attribute attribute;
        attribute.begin = i;
        // A name stops at '=', so for a="1" the name is "a" while begin..end covers the whole
        // a="1".
        while (i < html.size() && !is_space(html[i]) && html[i] != '=' && html[i] != '>' &&
               html[i] != '/') {
            ++i;
        }
        attribute.name = to_lower(html.substr(attribute.begin, i - attribute.begin));
        std::size_t j = i;
        while (j < html.size() && is_space(html[j])) {
            ++j;
        }
        if (j < html.size() && html[j] == '=') {
            ++j;
            while (j < html.size() && is_space(html[j])) {
                ++j;
            }
            // A quoted value runs to the matching quote, so a '>' inside it does not end the tag;
            // an unclosed quote consumes the rest of the text.
            if (j < html.size() && (html[j] == '"' || html[j] == '\'')) {
                const std::size_t close = html.find(html[j], j + 1);
                j = close == std::string_view::npos ? html.size() : close + 1;
            } else {
                while (j < html.size() && !is_space(html[j]) && html[j] != '>') {
                    ++j;
                }
            }
            // Without '=' i stays at the name's end, so a bare attribute such as defer ends where
            // its name ends.
            i = j;
        }
        attribute.end = i;
        if (attribute.name.empty()) {
            ++i;  // a stray character such as '=': step over it
            continue;
        }
        tag.attributes.push_back(std::move(attribute));
    }
    // Reached only when the text ends before '>'; the tag then covers the rest of the page.
    tag.end = html.size();
    return tag;
}

bool has_attribute(const StartTag& tag, std::string_view name) {
    for (const auto& attribute : tag.attributes) {
        if (attribute.name == name) {
            return true;
        }
    }
    return false;
}

// The style start tag rewritten with the placeholder nonce in place of any nonce it had.
std::string marked_style_tag(std::string_view html, std::size_t at, const StartTag& tag) {
    // The placeholder goes straight after the tag name: <style nonce="a" media="x"> becomes <style
    // nonce="<placeholder>" media="x">, the old nonce and the blank before it removed.
    std::string out(html.substr(at, tag.name_end - at));
    out += " nonce=\"";
    out += kStyleNoncePlaceholder;
    out += '"';
    std::size_t copied = tag.name_end;
    for (const auto& attribute : tag.attributes) {
        if (attribute.name != "nonce") {
            continue;
        }
        // Drop the old attribute together with the blanks before it.
        std::size_t keep = attribute.begin;
        // Backing over blanks never passes copied, so no text is emitted twice; every nonce
        // attribute, duplicates included, is dropped this way.
        while (keep > copied && is_space(html[keep - 1])) {
            --keep;
        }
        out += html.substr(copied, keep - copied);
        copied = attribute.end;
    }
    // Copies the remaining attributes and the closing '>' up to tag.end, which is the text's end
    // for an unclosed tag.
    out += html.substr(copied, tag.end - copied);
    return out;
}

}  // namespace

// Decodes each sequence to its code point and rejects stray continuation bytes, lead bytes above
// 0xF7, truncated sequences, overlong forms, surrogates and values past 0x10FFFF.
bool is_valid_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        std::uint32_t code = 0;
        if (byte < 0x80) {
            ++i;
            continue;
        } else if ((byte & 0xE0) == 0xC0) {
            length = 2;
            code = byte & 0x1Fu;
        } else if ((byte & 0xF0) == 0xE0) {
            length = 3;
            code = byte & 0x0Fu;
        } else if ((byte & 0xF8) == 0xF0) {
            length = 4;
            code = byte & 0x07u;
        } else {
            return false;
        }
        if (text.size() - i < length) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            code = (code << 6) | (next & 0x3Fu);
        }
        // The smallest code point each length may encode: C0 80 decodes to 0, below 0x80, and is
        // rejected as overlong.
        static constexpr std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        i += length;
    }
    return true;
}

// A CR followed by LF emits one LF and skips the LF, so "a\r\r\nb" becomes "a\n\nb".
std::string normalize_line_endings(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string script_hash_source(std::string_view script_text) {
    // Normalising first makes a script stored with CR LF ends hash the same as the same script
    // stored with LF.
    const std::string normalized = normalize_line_endings(script_text);
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int digest_size = 0;
    EVP_Digest(normalized.data(), normalized.size(), digest.data(), &digest_size, EVP_sha256(),
               nullptr);
    // Room for the Base64 of the largest digest plus the terminating NUL that EVP_EncodeBlock
    // writes; a 32-byte SHA-256 digest encodes to 44 characters ending in one '='.
    std::array<unsigned char, 4 * ((EVP_MAX_MD_SIZE + 2) / 3) + 1> encoded{};
    const int encoded_size =
        EVP_EncodeBlock(encoded.data(), digest.data(), static_cast<int>(digest_size));
    // The single quotes belong to the source expression, so the string can be placed in a
    // directive as it is.
    std::string out = "'sha256-";
    out.append(reinterpret_cast<const char*>(encoded.data()),
               static_cast<std::size_t>(encoded_size));
    out += '\'';
    return out;
}

ProcessedPage process_page(std::string_view html) {
    ProcessedPage page;
    // The extra room is for the nonce attributes inserted into style tags.
    page.text.reserve(html.size() + 64);
    std::size_t i = 0;
    while (i < html.size()) {
        // Comments are copied whole so that tags inside them are neither marked nor collected; an
        // unclosed comment runs to the end.
        if (html.compare(i, 4, "<!--") == 0) {
            const std::size_t close = html.find("-->", i + 4);
            const std::size_t end = close == std::string_view::npos ? html.size() : close + 3;
            page.text += html.substr(i, end - i);
            i = end;
            continue;
        }
        // Only '<' followed by a letter starts a tag; end tags, the doctype and a bare '<' fall
        // through and are copied one byte at a time.
        if (html[i] == '<' && i + 1 < html.size() && is_alpha(html[i + 1])) {
            const StartTag tag = parse_start_tag(html, i);
            if (tag.name == "style") {
                page.text += marked_style_tag(html, i, tag);
            } else {
                page.text += html.substr(i, tag.end - i);
            }
            i = tag.end;
            // Script and style contents are raw text and are copied without looking for tags, so
            // markup inside a script string is never rewritten.
            if (tag.name == "script" || tag.name == "style") {
                const std::size_t close = find_end_tag(html, i, tag.name);
                const std::string_view content = html.substr(i, close - i);
                // A script with src has no inline code to hash, though its content is still
                // copied.
                if (tag.name == "script" && !has_attribute(tag, "src")) {
                    page.inline_scripts.emplace_back(content);
                }
                page.text += content;
                i = close;
                if (close < html.size()) {
                    // Copy the end tag itself so that it is not read as the start of another.
                    const std::size_t gt = html.find('>', close);
                    const std::size_t end = gt == std::string_view::npos ? html.size() : gt + 1;
                    page.text += html.substr(close, end - close);
                    i = end;
                }
            }
            continue;
        }
        page.text += html[i];
        ++i;
    }
    return page;
}

}  // namespace kelvaran::assets
