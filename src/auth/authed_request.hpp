// Requests on behalf of the signed-in player to the account server and the website API, with the
// session's bearer token, and the unauthenticated request of single sign-on.
//
// The server's JSON body is the answer whatever the status, except that 401 and 403 fail with
// "UNAUTHORIZED" unless the body's "error" is "CHAT_MUTED" or "CARD_RATING_NOT_ELIGIBLE" (then
// the body is the answer). "UNAUTHORIZED" renews the session once, shared with every request
// refused under the same renewal generation, and repeats the request once. The token goes only
// over https (test-network builds: also to a loopback address) and never follows a redirect to
// another host, port or scheme. Failures are short texts; nothing here logs or emits events.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "auth/auth_runtime.hpp"
#include "utils/result.hpp"

namespace kelvaran {

inline constexpr std::uint64_t kAuthedRequestTimeoutSeconds = 3;
inline constexpr std::uint64_t kSsoRequestTimeoutSeconds = 5;

inline constexpr const char* kNotLoggedIn = "NOT_LOGGED_IN";
inline constexpr const char* kUnauthorized = "UNAUTHORIZED";
inline constexpr const char* kChatMuted = "CHAT_MUTED";
inline constexpr const char* kCardRatingNotEligible = "CARD_RATING_NOT_ELIGIBLE";
// Nothing was sent: the URL would carry the token without transport encryption.
inline constexpr const char* kInsecureBearerUrl =
    "the session token is sent only over https: request not sent";

struct QueryPair {
    std::string key;
    std::string value;
};

struct AuthedRequest {
    std::string method;  // GET, POST, DELETE
    std::string url;
    std::optional<QueryPair> query;      // appended form-encoded to the URL's query
    std::optional<nlohmann::json> body;  // sent as application/json
};

// The stored session's bearer token (read on the pool); none when nobody is signed in, the token
// is a placeholder or a local password hash, or the read failed.
std::optional<std::string> current_session_token(const AuthRuntime& runtime);

// One exchange with `token`, on the calling thread.
Result<nlohmann::json> authed_request_blocking(const AuthedRequest& request,
                                               const std::string& token);
// authed_request_blocking as one task on the pool.
Result<nlohmann::json> authed_request_once(const AuthRuntime& runtime, const AuthedRequest& request,
                                           const std::string& token);
// The renewing request: "NOT_LOGGED_IN" without a token (nothing sent); at most two exchanges and
// one renewal.
Result<nlohmann::json> authed_request(const AuthRuntime& runtime, const AuthedRequest& request);

// On the configured account server: its URL errors ("NO_AUTH_SERVER", the configuration's load
// error) come before any token is read.
Result<nlohmann::json> auth_api_request(const AuthRuntime& runtime, std::string method,
                                        std::string_view path, std::optional<QueryPair> query,
                                        std::optional<nlohmann::json> body);
// On the website (the origin of manifestUrl): "NO_WEBSITE_URL" or the configuration's load error
// before any token is read.
Result<nlohmann::json> website_api_request(const AuthRuntime& runtime, std::string method,
                                           std::string_view path,
                                           std::optional<nlohmann::json> body);

// One GET on the account server without any Authorization header, its JSON body whatever the
// status; no renewal, no retry.
Result<nlohmann::json> sso_request(const AuthRuntime& runtime, std::string_view path);

// The body as JSON, or the JSON reader's description of why it is not.
Result<nlohmann::json> parse_json_body(const std::string& body);

}  // namespace kelvaran
