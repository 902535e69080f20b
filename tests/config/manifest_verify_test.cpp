// The signed manifest: signature format and verification over the exact bytes, the order of the
// checks, the environment, the mod download URLs, the built-in key and the derived URLs.
#include "config/manifest_verify.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <string>
#include <vector>

#include "config/manifest_files.hpp"
#include "manifest_test_support.hpp"

namespace kelvaran {
namespace {

using ::testing::HasSubstr;
using testing::ScriptedAnswer;
using ::testing::StartsWith;
using Kind = ManifestErrorKind;

// The document is served at this path, and its signature is fetched from the same path with ".sig"
// appended.
constexpr const char* kPath = "/manifest.json";
// The refusal for a signature that decodes but does not match the document under the key.
const std::string kVerificationFailed =
    "Manifest signature verification failed \xE2\x80\x94 refusing to install mods";
// The refusal for signature bytes that cannot be read as a DER ECDSA signature with scalars in
// range. The tests keep it distinct from kVerificationFailed.
const std::string kMalformed = "Manifest signature malformed: signature error";

// Turns a list of byte values into a string, narrowing each value to char, so signatures can be
// written byte by byte.
std::string bytes_of(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) {
        out += static_cast<char>(v);
    }
    return out;
}

// The order of P-256, big-endian.
const std::string kOrder =
    bytes_of({0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF,
              0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xBC, 0xE6, 0xFA, 0xAD, 0xA7, 0x17,
              0x9E, 0x84, 0xF3, 0xB9, 0xCA, 0xC2, 0xFC, 0x63, 0x25, 0x51});

// Encodes one DER element as a tag, a single length byte and the content. A single byte is a
// correct length only in short form, so content must stay under 128 bytes, which every signature
// built here does. For example, der(0x02, "\x01") gives the three bytes 02 01 01.
std::string der(int tag, const std::string& content) {
    return static_cast<char>(tag) + std::string(1, static_cast<char>(content.size())) + content;
}
// The value bytes go in as given, with no minimal encoding and no sign byte added, so rows can
// build negative, padded or oversized integers on purpose.
std::string integer(const std::string& value) {
    return der(0x02, value);
}
// A SEQUENCE of two INTEGERs, the shape of a DER ECDSA signature (r, s).
std::string signature_of(const std::string& r, const std::string& s) {
    return der(0x30, integer(r) + integer(s));
}
// Subtracting one from the last byte is enough only because that byte is not zero, so no borrow
// reaches the bytes before it.
std::string order_minus_one() {
    std::string value = kOrder;
    value.back() = static_cast<char>(value.back() - 1);
    return value;
}

// Every fetch uses the fixture's key, its loopback server and its sleeper that does not wait.
class ManifestVerification : public testing::SignedManifestTest {
  protected:
    // With the defaults, this fetches the production manifest at kPath without a session.
    Result<VerifiedManifest, ManifestError> fetch(const std::string& path = kPath,
                                                  std::string_view environment = "production",
                                                  std::optional<StoredSession> session = {}) {
        return fetch_verified_manifest(verifying_key(), url(path), session, environment, sleeper);
    }
    // ASSERT_FALSE returns from this helper only, so the calling test keeps running after a
    // failure here. The kind and message checks are skipped when the result is ok.
    static void expect_refused(const Result<VerifiedManifest, ManifestError>& result,
                               const std::string& message) {
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().kind, Kind::Refused);
        EXPECT_EQ(result.error().message, message);
    }
};

// The returned result hands back the exact served bytes and signature, along with the parsed
// manifest.
TEST_F(ManifestVerification, ASignedDocumentIsAcceptedByteForByteAndOneChangedByteIsRefused) {
    const std::string document = testing::manifest_doc("12", "2026-02-03T04:05:06Z");
    const std::string signature = key.sign(document);
    serve(kPath, document, signature);
    auto verified = fetch();
    ASSERT_TRUE(verified.ok()) << verified.error().message;
    EXPECT_EQ(verified->bytes, document);
    EXPECT_EQ(verified->signature, signature);
    EXPECT_EQ(verified->manifest.manifest_version, "12");
    EXPECT_EQ(verified->manifest.updated_at, "2026-02-03T04:05:06Z");
    ASSERT_EQ(verified->manifest.servers.size(), 1u);
    EXPECT_EQ(verified->manifest.servers[0].label, "A");

    // Each change keeps the document valid JSON: only the signature can tell.
    for (const std::string& changed :
         {document + " ", document.substr(0, document.size() - 1) + "\r\n",
          testing::manifest_doc("13", "2026-02-03T04:05:06Z")}) {
        // Each altered document is served with the original signature: one with a trailing space,
        // one with the final newline turned into CRLF, and one with a higher version.
        serve(kPath, changed, signature);
        expect_refused(fetch(), kVerificationFailed);
    }
}

// A malformed-signature row holds either literal signature bytes, or a genuine signature of the
// document with suffix appended when valid_base is set. It also holds the refusal text expected.
struct SignatureCase {
    const char* name;
    std::string signature;  // "" with `valid` set: a valid signature, then `suffix`
    bool valid_base = false;
    std::string suffix;
    const char* message;
};

class MalformedSignatures : public ManifestVerification,
                            public ::testing::WithParamInterface<SignatureCase> {};

TEST_P(MalformedSignatures, AreToldApartFromSignaturesThatDoNotVerify) {
    const SignatureCase& c = GetParam();
    // Not JSON: a document read before its signature verified would give a format error.
    const std::string document = "this is not a manifest";
    std::string signature = c.signature;
    if (c.valid_base) {
        // The suffix goes after a genuine signature, so the TrailingByte row fails on the extra
        // byte alone.
        signature = key.sign(document) + c.suffix;
    }
    serve(kPath, document, signature);
    expect_refused(fetch(), c.message);
    // The pointer text is compared with the std::string by value. Only the last row expects
    // is_well_formed_signature to say true.
    EXPECT_EQ(is_well_formed_signature(signature), c.message != kMalformed);
}

// The rows break either DER rules or the range of the scalars. They cover an empty signature,
// bytes after the sequence, a scalar of zero or equal to the order, an over-long value, a negative
// or needlessly padded integer, a long-form length, a third integer, and a SET tag in place of the
// SEQUENCE. The order is written after a zero byte so that it reads as positive.
INSTANTIATE_TEST_SUITE_P(
    Table, MalformedSignatures,
    ::testing::Values(
        SignatureCase{"Empty", "", false, "", kMalformed.c_str()},
        SignatureCase{"TrailingByte", "", true, std::string(1, '\0'), kMalformed.c_str()},
        SignatureCase{"RZero", signature_of(bytes_of({0}), bytes_of({1})), false, "",
                      kMalformed.c_str()},
        SignatureCase{"SZero", signature_of(bytes_of({1}), bytes_of({0})), false, "",
                      kMalformed.c_str()},
        SignatureCase{"REqualsTheOrder", signature_of(bytes_of({0}) + kOrder, bytes_of({1})), false,
                      "", kMalformed.c_str()},
        SignatureCase{"SEqualsTheOrder", signature_of(bytes_of({1}), bytes_of({0}) + kOrder), false,
                      "", kMalformed.c_str()},
        SignatureCase{"ThirtyThreeValueBytes", signature_of(std::string(33, '\x01'), bytes_of({1})),
                      false, "", kMalformed.c_str()},
        SignatureCase{"NegativeInteger", signature_of(bytes_of({0x80}), bytes_of({1})), false, "",
                      kMalformed.c_str()},
        SignatureCase{"NeedlessLeadingZero", signature_of(bytes_of({0, 0x01}), bytes_of({1})),
                      false, "", kMalformed.c_str()},
        SignatureCase{"LongFormLength",
                      bytes_of({0x30, 0x81, 0x06, 0x02, 0x01, 0x01, 0x02, 0x01, 0x01}), false, "",
                      kMalformed.c_str()},
        SignatureCase{
            "ThreeIntegers",
            der(0x30, integer(bytes_of({1})) + integer(bytes_of({1})) + integer(bytes_of({1}))),
            false, "", kMalformed.c_str()},
        SignatureCase{"NotASequence", der(0x31, integer(bytes_of({1})) + integer(bytes_of({1}))),
                      false, "", kMalformed.c_str()},
        // Well-formed at the edges of the range: decoded, then refused by the verification.
        SignatureCase{"OrderMinusOneDoesNotVerify",
                      signature_of(bytes_of({1}), bytes_of({0}) + order_minus_one()), false, "",
                      kVerificationFailed.c_str()}),
    [](const auto& p) { return std::string(p.param.name); });

// The signature must be the raw DER bytes. Base64 text of a valid signature is malformed, while a
// well-formed signature from another key decodes and then fails to verify.
TEST_F(ManifestVerification, Base64TextAndAnotherKeysSignatureAreRefusedDifferently) {
    const std::string document = testing::manifest_doc("1");
    serve(kPath, document, testing::base64_encode(key.sign(document)));
    expect_refused(fetch(), kMalformed);

    testing::P256TestKey other;
    serve(kPath, document, other.sign(document));
    expect_refused(fetch(), kVerificationFailed);
}

// The signature over the non-JSON text verifies, so the failure comes from the parse that follows
// and carries a line and column position.
TEST_F(ManifestVerification, TheDocumentIsReadOnlyOnceItsSignatureVerified) {
    serve_signed(kPath, "this is not a manifest");
    auto result = fetch();
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind, Kind::Refused);
    EXPECT_THAT(result.error().message, StartsWith("Invalid manifest format: "));
    EXPECT_THAT(result.error().message, HasSubstr(" at line 1 column "));
}

// A missing environment counts as production, and environment names compare case-sensitively, so
// "Production" is refused when production is expected.
TEST_F(ManifestVerification, TheEnvironmentMustBeTheExpectedOne) {
    struct Case {
        std::optional<std::string> environment;
        std::string_view expected;
        std::optional<std::string> refusal;
    };
    const Case cases[] = {
        {std::nullopt, "production", std::nullopt},
        {std::nullopt, "development",
         "Manifest is for the production environment where development was expected"},
        {"Production", "production",
         "Manifest is for the Production environment where production was expected"},
        {"development", "development", std::nullopt},
        {"development", "production",
         "Manifest is for the development environment where production was expected"},
    };
    for (const auto& c : cases) {
        serve_signed(kPath, testing::manifest_doc("1", "t", "[]", c.environment));
        auto result = fetch(kPath, c.expected);
        if (c.refusal) {
            expect_refused(result, *c.refusal);
        } else {
            EXPECT_TRUE(result.ok()) << result.error().message;
        }
    }
}

// Mod URLs are checked in the order of modes and mods, and the first failing mod is named together
// with its mode. An https URL whose host resolves to a public address passes. Plain http, a host
// resolving to a private address and a host the resolver does not know are all refused.
TEST_F(ManifestVerification, EveryModUrlMustBePublicHttpsAndTheFirstBadOneIsNamed) {
    // Builds one mode's JSON with its mods named <id>-<index>.jar, so the second mod of mode b is
    // b-1.jar.
    const auto mode = [](const std::string& id, const std::vector<std::string>& urls) {
        std::string mods;
        for (std::size_t i = 0; i < urls.size(); ++i) {
            mods += std::string(i ? ", " : "") + R"({"name": ")" + id + "-" + std::to_string(i) +
                    R"(.jar", "url": ")" + urls[i] + R"(", "sha256": "00"})";
        }
        return R"({"id": ")" + id + R"(", "label": "x", "mods": [)" + mods + "]}";
    };
    const std::string good = "https://cdn.example.net/a.jar";
    struct Case {
        std::string servers;
        std::optional<std::string> refusal;
    };
    // In the second case mode a passes before b's second mod fails. In the third case both mods
    // are bad, and only a-0.jar, the first, is named.
    const Case cases[] = {
        {"[" + mode("a", {good, "https://mirror.example.net/b.jar", good}) + "]", std::nullopt},
        {"[" + mode("a", {good}) + ", " + mode("b", {good, "http://cdn.example.net/b.jar"}) + "]",
         "Manifest rejected: mod 'b-1.jar' (mode 'b') has an unsafe download URL"},
        {"[" + mode("a", {"https://lan.example.net/x.jar", "http://cdn.example.net/y.jar"}) + "]",
         "Manifest rejected: mod 'a-0.jar' (mode 'a') has an unsafe download URL"},
        {"[" + mode("a", {"https://unknown.example.net/x.jar"}) + "]",
         "Manifest rejected: mod 'a-0.jar' (mode 'a') has an unsafe download URL"},
    };
    for (const auto& c : cases) {
        serve_signed(kPath, testing::manifest_doc("1", "t", c.servers));
        auto result = fetch();
        if (c.refusal) {
            expect_refused(result, *c.refusal);
        } else {
            EXPECT_TRUE(result.ok()) << result.error().message;
        }
    }
}

// Twenty mods over two hosts cost exactly two lookups, so a host's answer is reused across mods
// and modes within one check.
TEST_F(ManifestVerification, EachModHostIsResolvedOnce) {
    std::vector<ModeConfig> modes(2);
    for (auto& mode : modes) {
        for (int i = 0; i < 5; ++i) {
            mode.mods.push_back({"m.jar", "https://cdn.example.net/" + std::to_string(i), {}});
            mode.mods.push_back({"n.jar", "https://mirror.example.net/" + std::to_string(i), {}});
        }
    }
    const int before = resolver->lookups();
    // nullopt means that no mod was refused.
    EXPECT_EQ(check_mod_urls(modes), std::nullopt);
    EXPECT_EQ(resolver->lookups() - before, 2);
}

// The signature URL adds ".sig" to the whole URL, query included, so "?v=2" becomes "?v=2.sig".
// The handler answers that with the signature, v=2 with the document, and anything else with 404.
TEST_F(ManifestVerification, TheSignatureOfAUrlWithAQueryFollowsTheQuery) {
    const std::string document = testing::manifest_doc("1");
    const std::string signature = key.sign(document);
    server.on("GET", kPath, [&](const testing::RecordedRequest& request) {
        const auto v = request.query.find("v");
        if (v != request.query.end() && v->second == "2.sig") {
            return ScriptedAnswer::text(200, signature);
        }
        return ScriptedAnswer::text(v != request.query.end() && v->second == "2" ? 200 : 404,
                                    document);
    });
    auto result = fetch(std::string(kPath) + "?v=2");
    EXPECT_TRUE(result.ok()) << result.error().message;
    // Both the document and its signature go to kPath, told apart only by the query.
    EXPECT_EQ(server.requests_to(kPath).size(), 2u);
}

// A 401 on the signature while a session is held is reported as a session refusal rather than as
// an unreachable server.
TEST_F(ManifestVerification, ASessionRefusalOfTheSignatureIsASessionRefusal) {
    const std::string document = testing::manifest_doc("1");
    server.on("GET", kPath, ScriptedAnswer::text(200, document));
    server.on("GET", std::string(kPath) + ".sig", ScriptedAnswer::text(401, "{}"));
    auto result = fetch(kPath, "production", StoredSession{"Steve", "tok-1"});
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind, Kind::SessionRefused);
    EXPECT_EQ(result.error().message, "Manifest signature unavailable (HTTP 401 Unauthorized)");
    // requests_to matches the plain path, so its single entry is the document request. That
    // request carried the session token as a Bearer header.
    const auto asked = server.requests_to(kPath);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].header("Authorization"), "Bearer tok-1");

    // Without a session the same answer is merely unreachable.
    result = fetch();
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind, Kind::Unreachable);
}

// A failed document download ends the fetch before the signature is asked for. The message names
// the HTTP status with its reason phrase.
TEST_F(ManifestVerification, ADocumentThatCannotBeDownloadedNamesTheManifest) {
    server.on("GET", kPath, ScriptedAnswer::text(404, "gone"));
    auto result = fetch();
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind, Kind::Unreachable);
    EXPECT_EQ(result.error().message, "Manifest unavailable (HTTP 404 Not Found)");
    EXPECT_TRUE(server.requests_to(std::string(kPath) + ".sig").empty());
}

// Wraps DER bytes as PEM: base64 split into 64-character lines ending in LF, between the PUBLIC
// KEY markers.
std::string pem_of(const std::string& der_bytes) {
    std::string base64 = testing::base64_encode(der_bytes);
    std::string pem = "-----BEGIN PUBLIC KEY-----\n";
    for (std::size_t i = 0; i < base64.size(); i += 64) {
        pem += base64.substr(i, 64) + "\n";
    }
    return pem + "-----END PUBLIC KEY-----\n";
}

// i2d_PUBKEY allocates the output buffer when out is null and returns its length. The bytes are
// copied into a string, and the OpenSSL buffer is freed.
std::string public_key_der(EVP_PKEY* key) {
    unsigned char* out = nullptr;
    const int size = i2d_PUBKEY(key, &out);
    std::string der_bytes(reinterpret_cast<char*>(out), static_cast<std::size_t>(size));
    OPENSSL_free(out);
    return der_bytes;
}

// Only a P-256 public key whose point lies on the curve parses. Every other key here is Refused
// with the "Embedded public key invalid" prefix.
TEST(ManifestKey, OnlyAP256PointOnTheCurveServes) {
    // The built-in key: four CRLF-ended lines, 182 bytes.
    const auto builtin = builtin_manifest_public_key_pem();
    EXPECT_EQ(builtin.size(), 182u);
    EXPECT_TRUE(builtin.ends_with("-----END PUBLIC KEY-----\r\n"));
    EXPECT_TRUE(parse_manifest_public_key(builtin).ok());

    // EVP_EC_gen makes fresh keys on each run, so the test does not rest on fixed key material.
    EVP_PKEY* p256 = EVP_EC_gen("P-256");
    EVP_PKEY* p384 = EVP_EC_gen("P-384");
    ASSERT_TRUE(p256 && p384);
    std::string off_curve = public_key_der(p256);
    // Flipping the low bit of the last encoded byte changes the point's final coordinate byte, and
    // the test expects that to put the point off the curve.
    off_curve.back() = static_cast<char>(off_curve.back() ^ 0x01);
    const std::string p384_pem = pem_of(public_key_der(p384));
    // The DER copies are taken before the keys are freed.
    EVP_PKEY_free(p256);
    EVP_PKEY_free(p384);

    for (const std::string& pem : {std::string("not a key"), p384_pem, pem_of(off_curve)}) {
        auto parsed = parse_manifest_public_key(pem);
        ASSERT_FALSE(parsed.ok()) << pem;
        EXPECT_EQ(parsed.error().kind, Kind::Refused);
        EXPECT_THAT(parsed.error().message, StartsWith("Embedded public key invalid: "));
    }
    // The header "-----BEGIN PUBLIC KEY-----" is 26 bytes, and its newline makes 27, so the bad
    // sequence starts at index 27 as the message says. This failure gets its own message instead
    // of the invalid-key prefix.
    auto not_utf8 = parse_manifest_public_key("-----BEGIN PUBLIC KEY-----\n\xC3(");
    ASSERT_FALSE(not_utf8.ok());
    EXPECT_EQ(not_utf8.error().message,
              "Embedded public key is not valid UTF-8: invalid utf-8 sequence from index 27");
}

// manifest_api_url keeps the scheme, host and port of the given text, drops its path and query,
// and appends the API path. Text without a scheme gives nullopt. signature_path appends ".sig" to
// the text as it stands, even after a trailing slash.
TEST(ManifestUrls, ApiUrlsAndSignatureFilesAreDerivedFromTheText) {
    EXPECT_EQ(manifest_api_url("https://www.example.net/files/manifest.json?x=1",
                               kPersonalManifestApiPath),
              "https://www.example.net/api/manifest/me.json");
    EXPECT_EQ(manifest_api_url("https://www.example.net:8443", kDevelopmentViewApiPath),
              "https://www.example.net:8443/api/manifest/me/development.json");
    EXPECT_EQ(manifest_api_url("www.example.net/manifest.json", kPersonalManifestApiPath),
              std::nullopt);
    EXPECT_EQ(signature_path("/data/config/manifest_verified.json"),
              "/data/config/manifest_verified.json.sig");
    EXPECT_EQ(signature_path("/data/config/"), "/data/config/.sig");
}

}  // namespace
}  // namespace kelvaran
