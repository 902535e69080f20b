// The signed manifest: download of a document and its detached signature, verification of the
// signature over the exact bytes with the network's manifest-signing key, and only then the
// reading of the document and its two content checks (environment, mod download URLs).
//
// Detached signature: the DER ECDSA-Sig-Value (one SEQUENCE of two INTEGERs r and s, nothing
// after), raw binary, ECDSA P-256 over SHA-256 of the document bytes. Nothing is written, logged
// or cached here; each call builds its own HTTP client.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/manifest_error.hpp"
#include "config/manifest_refresh.hpp"
#include "models/mode.hpp"
#include "models/remote_manifest.hpp"
#include "platform/clock.hpp"
#include "utils/result.hpp"

struct evp_pkey_st;

namespace kelvaran {

inline constexpr std::uint64_t kManifestRequestTimeoutSeconds = 8;
inline constexpr std::string_view kManifestLabel = "Manifest";
inline constexpr std::string_view kManifestSignatureLabel = "Manifest signature";
inline constexpr std::string_view kProductionEnvironment = "production";
inline constexpr std::string_view kDevelopmentEnvironment = "development";
inline constexpr std::string_view kPersonalManifestApiPath = "/api/manifest/me.json";
inline constexpr std::string_view kDevelopmentViewApiPath = "/api/manifest/me/development.json";

// A P-256 public key that verifies manifests. Copies share the key.
class ManifestVerifyingKey {
  public:
    explicit ManifestVerifyingKey(std::shared_ptr<evp_pkey_st> key) : key_(std::move(key)) {}
    evp_pkey_st* get() const { return key_.get(); }

  private:
    std::shared_ptr<evp_pkey_st> key_;
};

// The current network's manifest key (the one built into the program unless a test network
// replaced it), parsed afresh: a PEM SubjectPublicKeyInfo of a P-256 point on the curve.
// Refused: "Embedded public key is not valid UTF-8: {}" or "Embedded public key invalid: {}".
Result<ManifestVerifyingKey, ManifestError> manifest_public_key();
Result<ManifestVerifyingKey, ManifestError> parse_manifest_public_key(std::string_view pem);

// The r and s of a detached signature, when it is strictly one DER SEQUENCE of two INTEGERs
// (minimal lengths and values, nothing after the second INTEGER), each at most 32 bytes after
// the one leading zero DER may need, and each from 1 to n - 1 (n the order of P-256).
bool is_well_formed_signature(std::string_view der);

// Decodes and range-checks the signature ("Manifest signature malformed: signature error"), then
// verifies it over SHA-256 of the exact bytes (manifest_signature_refused()).
Result<void, ManifestError> verify_manifest_signature(const ManifestVerifyingKey& key,
                                                      std::string_view document,
                                                      std::string_view signature);

// A manifest that verified: the record read from `bytes`, the bytes exactly as received and the
// signature exactly as received.
struct VerifiedManifest {
    RemoteManifest manifest;
    std::string bytes;
    std::string signature;
};

// Whether the document's environment is the expected one; an absent environment is "production".
bool environment_matches(const std::optional<std::string>& environment, std::string_view expected);

// The refusal text for the first mod (modes and their mods in list order) whose download URL is
// not a public https URL; nothing when all pass. Each distinct host is resolved once.
std::optional<std::string> check_mod_urls(const std::vector<ModeConfig>& modes);

// The origin of the manifest URL followed by the path; none when the URL holds no "://".
std::optional<std::string> manifest_api_url(std::string_view manifest_url, std::string_view path);

// Downloads the document at `url` and its signature at `url` + ".sig" (after any query), the
// session's token as a bearer token when a session is given; verifies; then reads the document
// and checks its environment and mod URLs, in that order. The first failure is the answer.
Result<VerifiedManifest, ManifestError> fetch_verified_manifest(
    const ManifestVerifyingKey& key, const std::string& url,
    const std::optional<StoredSession>& session, std::string_view expected_environment,
    platform::Sleeper& sleeper = platform::real_sleeper());

}  // namespace kelvaran
