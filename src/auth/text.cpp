/*
 * Decodes UTF-8 by hand, one character at a time, so that trimming and the identifier check can
 * work on code points without converting the whole text. trim_unicode walks forward from the start
 * and backward from the end. Each walk stops at the first byte sequence that is not white space or
 * not valid UTF-8. The character classes used by is_safe_opaque_id come from ICU.
 */
#include "auth/text.hpp"

#include <cstdint>
#include <optional>

#include <unicode/uchar.h>

#include "utils/hex_digit.hpp"

namespace kelvaran {
namespace {

struct Decoded {
    char32_t code;
    std::size_t length;
};

// The UTF-8 character at `at`, or none when the bytes there are not one.
std::optional<Decoded> decode_at(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    char32_t code = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
        return Decoded{lead, 1};
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, code = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, code = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, code = lead & 0x07, minimum = 0x10000;
    } else {
        return std::nullopt;
    }
    // A lead byte that promises more bytes than remain, such as 0xE2 as the last byte, is rejected
    // instead of being read past the end.
    if (at + length > text.size()) {
        return std::nullopt;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) {
            return std::nullopt;
        }
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    // Rejects overlong forms, values past U+10FFFF and UTF-16 surrogates; for example, C0 80
    // decodes to 0 but needs at least 0x80.
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return std::nullopt;
    }
    return Decoded{code, length};
}

// The code points that carry the Unicode White_Space property, listed by hand.
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// The length of the white-space character that ends at `end`, or 0.
std::size_t white_space_before(std::string_view text, std::size_t end) {
    // Tries lengths 1 to 4 backward and takes the first start that decodes to a character ending
    // exactly at `end`. A lone continuation byte never decodes, so the loop moves on to a longer
    // length.
    for (std::size_t length = 1; length <= 4 && length <= end; ++length) {
        auto decoded = decode_at(text, end - length);
        if (decoded && decoded->length == length) {
            return is_white_space(decoded->code) ? length : 0;
        }
    }
    return 0;
}

}  // namespace

std::string_view trim_unicode(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size()) {
        auto decoded = decode_at(text, start);
        if (!decoded || !is_white_space(decoded->code)) {
            break;
        }
        start += decoded->length;
    }
    std::size_t end = text.size();
    while (end > start) {
        const std::size_t length = white_space_before(text, end);
        if (length == 0) {
            break;
        }
        end -= length;
    }
    return text.substr(start, end - start);
}

bool is_safe_opaque_id(std::string_view text) {
    // The limit counts bytes, not characters, so 43 three-byte letters already exceed it.
    if (text.empty() || text.size() > 128) {
        return false;
    }
    for (std::size_t at = 0; at < text.size();) {
        auto decoded = decode_at(text, at);
        if (!decoded) {
            return false;
        }
        const auto c = static_cast<UChar32>(decoded->code);
        const auto type = u_charType(c);
        const bool numeric =
            type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
        // '-' and '_' are the only punctuation allowed; spaces, dots and symbols fail.
        if (!(c == '-' || c == '_' || numeric || u_hasBinaryProperty(c, UCHAR_ALPHABETIC))) {
            return false;
        }
        at += decoded->length;
    }
    return true;
}

bool is_uuid_text(std::string_view text) {
    if (text.size() != 36) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool dash_position = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash_position ? text[i] != '-' : hex_digit_value(text[i]) < 0) {
            return false;
        }
    }
    return true;
}

}  // namespace kelvaran
