// Skin images for the pages, which may not fetch them themselves: a public HTTPS URL is
// downloaded (no redirect followed, at most 1 MiB) and answered as a PNG data URL.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "auth/auth_runtime.hpp"
#include "utils/result.hpp"

namespace kelvaran {

inline constexpr std::size_t kMaxSkinBytes = 1024 * 1024;
inline constexpr std::uint64_t kSkinTimeoutSeconds = 10;
inline constexpr const char* kSkinRetryLabel = "skin";
inline constexpr const char* kInvalidSkinUrl = "INVALID_SKIN_URL";
inline constexpr const char* kSkinTooLarge = "SKIN_TOO_LARGE";
inline constexpr const char* kPngDataUrlPrefix = "data:image/png;base64,";

// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks).
std::string base64_encode(const std::string& bytes);

// "" for an empty URL, a failed download or an empty body; else the body as a PNG data URL
// whatever its real type. Refusals: "INVALID_SKIN_URL" (not public HTTPS; nothing is sent),
// "SKIN_TOO_LARGE" (reading stops past kMaxSkinBytes), the HTTP client builder's text, the text of
// a download task that ended without a result. The download runs on the pool under HTTP_RETRY.
Result<std::string> fetch_skin(const AuthRuntime& runtime, const std::string& skin_url);

}  // namespace kelvaran
