// Downloading one manifest document or its detached signature, with retries.
//
// One GET per attempt, at most kManifestFetchAttempts attempts. Transport failures and the
// statuses 429 and 500-599 are repeated after a warning and a pause of the attempt number times
// kManifestRetryPauseStep; every other status is final at once. The bearer token, when given, is
// sent only over https (in test builds also to a loopback address), and decides the kinds
// SessionRefused (401) and NotFound (404).
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "config/manifest_error.hpp"
#include "platform/clock.hpp"
#include "utils/http_client.hpp"
#include "utils/result.hpp"

namespace kelvaran {

inline constexpr int kManifestFetchAttempts = 3;
inline constexpr std::chrono::milliseconds kManifestRetryPauseStep{300};

// Bodies beyond these sizes fail as body-read failures before anything looks at them. A P-256
// signature in DER takes at most 72 bytes.
inline constexpr std::size_t kManifestDocumentMaxBytes = 4 * 1024 * 1024;
inline constexpr std::size_t kManifestSignatureMaxBytes = 512;

inline constexpr std::string_view kManifestLogTarget = "kelvaran_launcher::config";

// "503 Service Unavailable"; "<code> <unknown status code>" for a code without a standard phrase.
std::string http_status_text(int status);

// Whether a bearer token may go to this URL: https, or (test builds only) a loopback address.
bool bearer_allowed(std::string_view url);

// True when the text can be sent as a header value (printable ASCII, blanks and tabs).
bool is_valid_header_value(std::string_view value);

// The whole body of the first 2xx answer, or the last failure as a ManifestError (Unreachable,
// SessionRefused or NotFound). `label` names the thing fetched in messages and warnings.
Result<std::string, ManifestError> fetch_bytes_with_retry(
    const HttpClient& client, const std::optional<std::string>& bearer_token,
    std::string_view label, const std::string& url, std::size_t max_body_bytes,
    platform::Sleeper& sleeper = platform::real_sleeper());

}  // namespace kelvaran
