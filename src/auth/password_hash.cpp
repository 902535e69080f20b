/*
 * Parses PHC password-hash strings and checks a password against an Argon2 one. parse_phc_string
 * validates each "$" field by its position, using small character-class and Base64 helpers.
 * verify_argon2_password maps the id, version and m, t, p to Argon2's values, decodes the salt and
 * hash, recomputes the hash and compares it in constant time, answering a plain false for every
 * rejection.
 */
#include "auth/password_hash.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>

#include <argon2.h>
#include <openssl/crypto.h>

namespace kelvaran {
namespace {

constexpr std::size_t kMaxIdLength = 32;
constexpr std::size_t kMaxValueLength = 64;
// These bound the salt's text, not its decoded bytes; decoded-size limits are left to Argon2.
constexpr std::size_t kMinSaltTextLength = 4;
constexpr std::size_t kMaxSaltTextLength = 64;
constexpr std::size_t kMinOutputBytes = 10;
constexpr std::size_t kMaxOutputBytes = 64;
// Worker threads are capped at this while the lane count stays p, so the cap never changes the
// computed hash.
constexpr std::uint32_t kMaxThreads = 4;

bool is_symbol_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

bool is_value_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
           c == '+' || c == '.' || c == '-';
}

bool is_symbol(std::string_view text) {
    return !text.empty() && text.size() <= kMaxIdLength &&
           std::all_of(text.begin(), text.end(), is_symbol_char);
}

bool is_value(std::string_view text, std::size_t max_length) {
    return !text.empty() && text.size() <= max_length &&
           std::all_of(text.begin(), text.end(), is_value_char);
}

// Empty pieces are kept: "a$$b" gives "a", "", "b", and a trailing separator adds an empty last
// piece. Empty text gives one empty piece, so the result is never empty.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) {
            return parts;
        }
        start = end + 1;
    }
}

int b64_value(char c) {
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    if (c == '+') {
        return 62;
    }
    if (c == '/') {
        return 63;
    }
    return -1;
}

// Standard Base64 without padding, canonical (unused trailing bits zero); none otherwise.
std::optional<std::vector<std::uint8_t>> decode_b64(std::string_view text) {
    // A lone leftover character carries only 6 bits, less than one byte, so such lengths cannot be
    // Base64.
    if (text.size() % 4 == 1) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes;
    std::uint32_t buffer = 0;
    int bits = 0;
    for (char c : text) {
        const int value = b64_value(c);
        if (value < 0) {
            return std::nullopt;
        }
        buffer = (buffer << 6) | static_cast<std::uint32_t>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(static_cast<std::uint8_t>((buffer >> bits) & 0xFF));
        }
    }
    // The 0, 2 or 4 bits left over must be zero. For example, "QQ" gives 12 bits, the byte 0x41
    // and four zero bits, but "QR" leaves 0001 and is refused.
    if ((buffer & ((1u << bits) - 1)) != 0) {
        return std::nullopt;
    }
    return bytes;
}

std::optional<std::uint32_t> decimal_u32(std::string_view text) {
    if (text.empty() || text.size() > 10 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

Result<PhcString> parse_phc_string(std::string_view text) {
    const std::string_view prefix = "password hash string: ";
    if (!text.starts_with('$')) {
        return fail(std::string(prefix) + "does not begin with \"$\"");
    }
    // The leading "$" is dropped before splitting, so fields[0] is the algorithm id and always
    // exists.
    auto fields = split(text.substr(1), '$');
    if (fields.size() > 5) {
        return fail(std::string(prefix) + "too many fields");
    }
    PhcString phc;
    std::size_t at = 0;
    if (!is_symbol(fields[at])) {
        return fail(std::string(prefix) + "invalid algorithm identifier");
    }
    phc.id = std::string(fields[at++]);
    // Fields are consumed in order, and each optional one is recognised by its shape: "v=" for the
    // version and any "=" for parameters, a character that salt and hash cannot contain.
    if (at < fields.size() && fields[at].starts_with("v=")) {
        const std::string_view version = fields[at++].substr(2);
        if (!decimal_u32(version)) {
            return fail(std::string(prefix) + "invalid version");
        }
        phc.version = std::string(version);
    }
    if (at < fields.size() && fields[at].find('=') != std::string_view::npos) {
        for (std::string_view pair : split(fields[at++], ',')) {
            const std::size_t equals = pair.find('=');
            if (equals == std::string_view::npos || !is_symbol(pair.substr(0, equals)) ||
                !is_value(pair.substr(equals + 1), kMaxValueLength)) {
                return fail(std::string(prefix) + "invalid parameter");
            }
            phc.params.emplace_back(pair.substr(0, equals), pair.substr(equals + 1));
        }
    }
    if (at < fields.size()) {
        const std::string_view salt = fields[at++];
        if (salt.size() < kMinSaltTextLength || !is_value(salt, kMaxSaltTextLength)) {
            return fail(std::string(prefix) + "invalid salt");
        }
        phc.salt = std::string(salt);
    }
    if (at < fields.size()) {
        const std::string_view hash = fields[at++];
        // The hash is only checked to be Base64 here. An empty field decodes to no bytes and
        // passes, and is then refused by the output-size limit during verification.
        if (!decode_b64(hash)) {
            return fail(std::string(prefix) + "invalid hash output");
        }
        phc.hash = std::string(hash);
    }
    // This is reached when fields remain after the hash slot, as when version or parameters are
    // absent but five fields were given.
    if (at != fields.size()) {
        return fail(std::string(prefix) + "unexpected field");
    }
    return phc;
}

bool verify_argon2_password(const PhcString& phc, std::string_view password) {
    argon2_type type;
    if (phc.id == "argon2d") {
        type = Argon2_d;
    } else if (phc.id == "argon2i") {
        type = Argon2_i;
    } else if (phc.id == "argon2id") {
        type = Argon2_id;
    } else {
        return false;
    }
    // "16" maps to ARGON2_VERSION_10 and "19" keeps ARGON2_VERSION_13, the library's names for
    // those two versions.
    std::uint32_t version = ARGON2_VERSION_13;
    if (phc.version) {
        if (*phc.version == "16") {
            version = ARGON2_VERSION_10;
        } else if (*phc.version != "19") {
            return false;
        }
    }
    std::optional<std::uint32_t> m, t, p;
    for (const auto& [name, value] : phc.params) {
        std::optional<std::uint32_t>* slot = name == "m"   ? &m
                                             : name == "t" ? &t
                                             : name == "p" ? &p
                                                           : nullptr;
        // An unknown name or a repeated one (m=1,m=2) makes the string unusable, rather than
        // letting a later value win.
        if (slot == nullptr || slot->has_value()) {
            return false;
        }
        *slot = decimal_u32(value);
        if (!*slot) {
            return false;
        }
    }
    if (!m || !t || !p || !phc.salt || !phc.hash) {
        return false;
    }
    auto salt = decode_b64(*phc.salt);
    auto expected = decode_b64(*phc.hash);
    if (!salt || !expected || expected->size() < kMinOutputBytes ||
        expected->size() > kMaxOutputBytes) {
        return false;
    }
    // The password is copied so that the copy Argon2 reads can be wiped afterwards, together with
    // the computed output.
    std::vector<std::uint8_t> secret(password.begin(), password.end());
    std::vector<std::uint8_t> output(expected->size());
    argon2_context context{};
    context.out = output.data();
    context.outlen = static_cast<std::uint32_t>(output.size());
    context.pwd = secret.data();
    context.pwdlen = static_cast<std::uint32_t>(secret.size());
    context.salt = salt->data();
    context.saltlen = static_cast<std::uint32_t>(salt->size());
    context.t_cost = *t;
    context.m_cost = *m;
    context.lanes = *p;
    context.threads = std::min(*p, kMaxThreads);
    context.version = version;
    context.flags = ARGON2_DEFAULT_FLAGS;
    // argon2_ctx refuses costs it cannot use, such as a memory cost below eight times the lanes,
    // and any such error counts as a mismatch.
    const int hashed = argon2_ctx(&context, type);
    // CRYPTO_memcmp takes the same time wherever the bytes first differ; both buffers are
    // expected->size() long.
    const bool matches =
        hashed == ARGON2_OK && CRYPTO_memcmp(output.data(), expected->data(), output.size()) == 0;
    OPENSSL_cleanse(secret.data(), secret.size());
    OPENSSL_cleanse(output.data(), output.size());
    return matches;
}

}  // namespace kelvaran
