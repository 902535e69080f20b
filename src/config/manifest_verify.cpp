/*
 * Turns the network's embedded PEM text into an OpenSSL P-256 key, checks a detached DER
 * signature's shape and range before OpenSSL verifies it over the document bytes, and only then
 * lets the document be parsed. fetch_verified_manifest drives the whole sequence with one HTTP
 * client per call: document, then signature (same optional bearer token), verification, parsing,
 * the environment check and the mod URL check, stopping at the first failure. OpenSSL's per-thread
 * error queue is cleared around each use so a stale entry never becomes a later reason text.
 * check_mod_urls shares one caching resolver over all mods of a call.
 */
#include "config/manifest_verify.hpp"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <utility>

#include "config/manifest_fetch.hpp"
#include "utils/address_guard.hpp"
#include "utils/http_client.hpp"
#include "utils/network.hpp"
#include "utils/url_origin.hpp"

namespace kelvaran {
namespace {

// Used when the shape check fails, before OpenSSL ever sees the signature bytes.
constexpr const char* kMalformedSignature = "Manifest signature malformed: signature error";

// The order n of the P-256 group, big-endian.
constexpr std::array<std::uint8_t, 32> kP256Order = {
    0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xBC, 0xE6, 0xFA, 0xAD, 0xA7, 0x17, 0x9E, 0x84, 0xF3, 0xB9, 0xCA, 0xC2, 0xFC, 0x63, 0x25, 0x51};

// Every refusal built in this file has kind Refused; other kinds come only from the client build
// (Unreachable) and from the fetch helper.
ManifestError refused(std::string message) {
    return {ManifestErrorKind::Refused, std::move(message)};
}

ManifestError invalid_key(const std::string& reason) {
    return refused("Embedded public key invalid: " + reason);
}

// The offset of the first byte that does not start a valid UTF-8 sequence.
std::optional<std::size_t> first_invalid_utf8(std::string_view text) {
    // The lead byte fixes the sequence length and the smallest code point it may encode, so
    // overlong forms, surrogates and values above U+10FFFF are all reported. Example: C0 80
    // decodes to 0, below 0x80, so the offset of C0 is returned.
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        std::uint32_t lowest = 0;
        if ((lead & 0xE0) == 0xC0) {
            length = 2;
            lowest = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            lowest = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            lowest = 0x10000;
        } else {
            return i;
        }
        // A sequence cut off by the end of the text reports its lead byte's offset.
        if (text.size() - i < length) {
            return i;
        }
        // The mask keeps the lead's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for
        // four.
        std::uint32_t code = lead & (0x7Fu >> length);
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                return i;
            }
            code = (code << 6) | (next & 0x3Fu);
        }
        if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return i;
        }
        i += length;
    }
    return std::nullopt;
}

// The reason of OpenSSL's latest error on this thread (the queue is emptied), or `fallback`.
std::string openssl_reason(const char* fallback) {
    // Takes the newest queued entry, then empties the whole queue so nothing is left for the next
    // OpenSSL call on this thread; a zero code or one with no reason string gives the fallback.
    const unsigned long code = ERR_peek_last_error();
    ERR_clear_error();
    if (code != 0) {
        if (const char* reason = ERR_reason_error_string(code); reason != nullptr) {
            return reason;
        }
    }
    return fallback;
}

// Deleters so each OpenSSL object is freed on every return path.
struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct PkeyCtxFree {
    void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

// One DER INTEGER of a signature, positive, minimally encoded, at most 32 bytes of value, from 1
// to n - 1. Advances `pos` past it.
bool read_signature_integer(std::string_view der, std::size_t& pos, std::size_t end) {
    // Needs the INTEGER tag 0x02 and its length byte inside the bounds.
    if (end - pos < 2 || static_cast<unsigned char>(der[pos]) != 0x02) {
        return false;
    }
    const auto length = static_cast<unsigned char>(der[pos + 1]);
    pos += 2;
    // Short-form lengths only: a value of 33 bytes is the longest allowed.
    if (length == 0 || length > 33 || end - pos < length) {
        return false;
    }
    std::string_view content = der.substr(pos, length);
    pos += length;
    const auto first = static_cast<unsigned char>(content[0]);
    // A set high bit makes a DER INTEGER negative.
    if ((first & 0x80) != 0) {
        return false;  // negative
    }
    // A leading zero is allowed only when the next byte has its high bit set; then 33 bytes such
    // as 00 80 ... shrink to 32. A lone 00 is kept and later rejected as zero.
    if (first == 0 && content.size() > 1) {
        if ((static_cast<unsigned char>(content[1]) & 0x80) == 0) {
            return false;  // a leading zero DER does not need
        }
        content.remove_prefix(1);
    }
    // More than 32 bytes after the strip means a value of at least 2^256.
    if (content.size() > 32) {
        return false;
    }
    std::array<std::uint8_t, 32> value{};
    // Right-aligned big-endian in 32 bytes, so std::array's lexicographic comparison is the
    // numeric one: content 01 becomes 31 zero bytes and 01, which is below the order.
    std::memcpy(value.data() + (32 - content.size()), content.data(), content.size());
    bool zero = true;
    for (const auto byte : value) {
        zero = zero && byte == 0;
    }
    return !zero && value < kP256Order;
}

// A caching wrapper: one resolution per host and port for a batch of checks.
class RememberingResolver final : public platform::Resolver {
  public:
    // Holds a reference only: the inner resolver must outlive this wrapper.
    explicit RememberingResolver(platform::Resolver& inner) : inner_(inner) {}

    Result<std::vector<platform::IpAddress>> resolve(const std::string& host, std::uint16_t port,
                                                     std::chrono::milliseconds timeout) override {
        const auto key = std::make_pair(host, port);
        auto found = answers_.find(key);
        if (found == answers_.end()) {
            // Failed resolutions are stored too, so a host that failed once fails for every later
            // mod in the batch without another lookup.
            found = answers_.emplace(key, inner_.resolve(host, port, timeout)).first;
        }
        return found->second;
    }

  private:
    platform::Resolver& inner_;
    std::map<std::pair<std::string, std::uint16_t>, Result<std::vector<platform::IpAddress>>>
        answers_;
};

}  // namespace

Result<ManifestVerifyingKey, ManifestError> parse_manifest_public_key(std::string_view pem) {
    // Non-UTF-8 text is reported with its offset before OpenSSL reads anything.
    if (const auto offset = first_invalid_utf8(pem)) {
        return fail(
            refused("Embedded public key is not valid UTF-8: invalid utf-8 sequence from "
                    "index " +
                    std::to_string(*offset)));
    }
    // Empties the queue so openssl_reason reports errors from this parse only.
    ERR_clear_error();
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    if (!bio) {
        return fail(invalid_key(openssl_reason("out of memory")));
    }
    // The shared_ptr with EVP_PKEY_free lets copies of ManifestVerifyingKey share the key.
    std::shared_ptr<EVP_PKEY> key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr),
                                  &EVP_PKEY_free);
    if (!key) {
        return fail(invalid_key(openssl_reason("not a PEM public key")));
    }
    if (EVP_PKEY_is_a(key.get(), "EC") != 1) {
        return fail(invalid_key("not an elliptic-curve key"));
    }
    char group[64] = {};
    std::size_t group_length = 0;
    // "prime256v1" is OpenSSL's group name for P-256; any other curve or a failed lookup is
    // refused.
    if (EVP_PKEY_get_group_name(key.get(), group, sizeof group, &group_length) != 1 ||
        std::string_view(group, group_length) != "prime256v1") {
        ERR_clear_error();
        return fail(invalid_key("not a key of the P-256 curve"));
    }
    std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> context(
        EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
    // A failed context and a point off the curve give the same refusal.
    if (!context || EVP_PKEY_public_check(context.get()) != 1) {
        return fail(invalid_key(openssl_reason("the point is not on the curve")));
    }
    return ManifestVerifyingKey(std::move(key));
}

// Parsed afresh on each call; nothing is cached.
Result<ManifestVerifyingKey, ManifestError> manifest_public_key() {
    const auto network = current_network();
    return parse_manifest_public_key(network->manifest_public_key_pem());
}

bool is_well_formed_signature(std::string_view der) {
    // SEQUENCE with a short-form length (two INTEGERs of at most 35 bytes each fit in 70).
    if (der.size() < 2 || static_cast<unsigned char>(der[0]) != 0x30) {
        return false;
    }
    const auto length = static_cast<unsigned char>(der[1]);
    // Requiring the size to be exactly 2 + length rejects both truncated input and trailing bytes.
    if (length >= 0x80 || der.size() != 2u + length) {
        return false;  // a long form length is never needed here; nothing may follow
    }
    std::size_t pos = 2;
    // pos == size also means the two INTEGERs fill the SEQUENCE exactly.
    return read_signature_integer(der, pos, der.size()) &&
           read_signature_integer(der, pos, der.size()) && pos == der.size();
}

Result<void, ManifestError> verify_manifest_signature(const ManifestVerifyingKey& key,
                                                      std::string_view document,
                                                      std::string_view signature) {
    // A malformed signature gets its own message rather than the generic refusal.
    if (!is_well_formed_signature(signature)) {
        return fail(refused(kMalformedSignature));
    }
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> context(EVP_MD_CTX_new());
    // Any failing step leaves verified false; EVP_DigestVerify answers 1 only on a match, so a
    // mismatch (0) and an error (negative) are both refused.
    const bool verified =
        context &&
        EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) == 1 &&
        EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                         signature.size(), reinterpret_cast<const unsigned char*>(document.data()),
                         document.size()) == 1;
    // Cleared on both outcomes so a failed verify leaves nothing queued.
    ERR_clear_error();
    if (!verified) {
        return fail(manifest_signature_refused());
    }
    return {};
}

bool environment_matches(const std::optional<std::string>& environment, std::string_view expected) {
    // An absent environment counts as production: with expected "development" it does not match.
    return environment ? *environment == expected : expected == kProductionEnvironment;
}

std::optional<std::string> check_mod_urls(const std::vector<ModeConfig>& modes) {
    const auto network = current_network();
    // The cache lives for this call only, so each call resolves anew.
    RememberingResolver resolver(network->resolver());
    for (const auto& mode : modes) {
        for (const auto& mod : mode.mods) {
            // Modes and then their mods are checked in list order; the first failure is the
            // answer.
            if (!check_public_https_url(mod.url, resolver)) {
                return "Manifest rejected: mod '" + mod.name + "' (mode '" + mode.id +
                       "') has an unsafe download URL";
            }
        }
    }
    return std::nullopt;
}

std::optional<std::string> manifest_api_url(std::string_view manifest_url, std::string_view path) {
    std::string origin = url_origin(manifest_url);
    // A URL with no origin yields none, and the caller then uses the public manifest.
    if (origin.empty()) {
        return std::nullopt;
    }
    origin += path;
    return origin;
}

Result<VerifiedManifest, ManifestError> fetch_verified_manifest(
    const ManifestVerifyingKey& key, const std::string& url,
    const std::optional<StoredSession>& session, std::string_view expected_environment,
    platform::Sleeper& sleeper) {
    // A client that cannot be built is reported as Unreachable.
    auto client = build_http_client(kManifestRequestTimeoutSeconds);
    if (!client) {
        return fail(ManifestError{ManifestErrorKind::Unreachable, client.error()});
    }
    // The token is sent only when a session is given.
    const std::optional<std::string> token =
        session ? std::optional<std::string>(session->token) : std::nullopt;
    auto document = fetch_bytes_with_retry(*client, token, kManifestLabel, url,
                                           kManifestDocumentMaxBytes, sleeper);
    if (!document) {
        return fail(std::move(document).take_error());
    }
    // ".sig" is appended to the whole URL string, after any query.
    auto signature = fetch_bytes_with_retry(*client, token, kManifestSignatureLabel, url + ".sig",
                                            kManifestSignatureMaxBytes, sleeper);
    if (!signature) {
        return fail(std::move(signature).take_error());
    }
    if (auto verified = verify_manifest_signature(key, *document, *signature); !verified) {
        return fail(std::move(verified).take_error());
    }
    // Only bytes whose signature verified are ever read.
    auto manifest = parse_remote_manifest(*document);
    if (!manifest) {
        return fail(invalid_manifest_error(manifest.error()));
    }
    // The message names "production" when the document gives no environment.
    if (!environment_matches(manifest->environment, expected_environment)) {
        return fail(refused("Manifest is for the " +
                            manifest->environment.value_or(std::string(kProductionEnvironment)) +
                            " environment where " + std::string(expected_environment) +
                            " was expected"));
    }
    if (auto unsafe = check_mod_urls(manifest->servers)) {
        return fail(refused(std::move(*unsafe)));
    }
    // Bytes and signature are returned exactly as received.
    return VerifiedManifest{std::move(manifest).value(), std::move(document).value(),
                            std::move(signature).value()};
}

}  // namespace kelvaran
