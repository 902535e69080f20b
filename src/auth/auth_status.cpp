/*
 * Answers questions about the signed-in player. get_auth_status reads auth.json and, on the
 * blocking pool, checks whether the credential store holds a session token for its profileName.
 * fetch_me_blocking sends one bearer GET of /api/me through with_http_retry and reduces the
 * outcome to whether the server answered and with which status. get_vesko_shards asks the website
 * through website_api_request and pulls out an integer that fits 64 bits. Read errors of auth.json
 * are passed on, while store, pool and network failures become not logged in, not answered, or 0.
 */
#include "auth/auth_status.hpp"

#include <limits>
#include <utility>

#include "auth/auth_store.hpp"
#include "auth/authed_request.hpp"
#include "auth/http_retry.hpp"
#include "auth/url_edit.hpp"
#include "config/manifest_fetch.hpp"
#include "utils/http_client.hpp"

namespace kelvaran {
namespace {

std::optional<std::string> string_of(const nlohmann::json& content, const char* key) {
    if (!content.is_object()) {
        return std::nullopt;
    }
    const auto found = content.find(key);
    if (found == content.end() || !found->is_string()) {
        return std::nullopt;
    }
    return found->get<std::string>();
}

nlohmann::json text_or_null(const std::optional<std::string>& text) {
    return text ? nlohmann::json(*text) : nlohmann::json(nullptr);
}

}  // namespace

nlohmann::json to_json(const AuthStatus& status) {
    return {{"loggedIn", status.logged_in},
            {"profileName", text_or_null(status.profile_name)},
            {"profileId", text_or_null(status.profile_id)}};
}

bool has_session_token(const AuthContext& context, const std::string& account) {
    // Any successful read counts, whatever the entry holds.
    return read_session_token(context, account).ok();
}

Result<AuthStatus> get_auth_status(const AuthRuntime& runtime) {
    auto content = read_auth_json();
    if (!content) {
        return fail(content.error());
    }
    AuthStatus status;
    if (!*content) {
        // No auth.json gives the default status: not logged in and both names null.
        return status;
    }
    status.profile_name = string_of(**content, "profileName");
    status.profile_id = string_of(**content, "profileId");
    // The token is looked up only for a string profileName. A failed lookup, or a pool that could
    // not run it, leaves logged_in false.
    if (status.profile_name) {
        auto found = run_blocking(
            runtime.pool, [&] { return has_session_token(runtime.context, *status.profile_name); });
        status.logged_in = found.ok() && *found;
    }
    return status;
}

MeCheck fetch_me_blocking(const std::string& base_url, const std::string& token,
                          platform::Sleeper& sleeper) {
    const auto url = with_path_only(base_url, "/api/me");
    // A URL that does not parse or is refused for the bearer token gives the default MeCheck,
    // answered false.
    if (!url || !bearer_allowed(*url)) {
        return {};
    }
    auto client = build_http_client(kMeCheckTimeoutSeconds);
    if (!client) {
        return {};
    }
    HttpRequest request;
    request.url = *url;
    request.headers = {{"Authorization", "Bearer " + token}};
    // The body is of no interest: a few bytes of it are enough to end the exchange.
    request.max_body_bytes = 0;
    const auto attempt = [&]() -> RetryResult<std::uint16_t> {
        auto response = client->send(request);
        int status = 0;
        if (response) {
            // With max_body_bytes 0, a response that has a body can come back as too_large; its
            // status is kept and still counts as an answer.
            status = response->status;
        } else if (response.error().kind == HttpError::Kind::too_large) {
            status = response.error().status;
        } else {
            return fail(RetryError::transport(response.error().message));
        }
        // 429 and 5xx become status errors, so with_http_retry tries again: 503 is retried, while
        // 401 is returned at once.
        if (status == 429 || (status >= 500 && status <= 599)) {
            return fail(RetryError::status_error("heartbeat", static_cast<std::uint16_t>(status)));
        }
        return static_cast<std::uint16_t>(status);
    };
    auto outcome = with_http_retry(kMeCheckRetryLabel, attempt, sleeper);
    if (outcome) {
        return {true, *outcome};
    }
    // When the retries end on a status, that last status is reported as answered; a transport
    // failure gives not answered.
    if (outcome.error().kind == RetryError::Kind::HttpStatus) {
        return {true, outcome.error().status};
    }
    return {};
}

std::int64_t vesko_shards_of(const nlohmann::json& answer) {
    if (!answer.is_object()) {
        return 0;
    }
    const auto found = answer.find("vesko_shards");
    if (found == answer.end()) {
        return 0;
    }
    if (found->is_number_unsigned()) {
        const auto value = found->get<std::uint64_t>();
        // An unsigned value above the int64 maximum gives 0 (2^63 gives 0), while negative
        // integers pass through unchanged.
        return value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                   ? static_cast<std::int64_t>(value)
                   : 0;
    }
    if (found->is_number_integer()) {
        return found->get<std::int64_t>();
    }
    // Floats, strings, booleans and null all give 0.
    return 0;
}

std::int64_t get_vesko_shards(const AuthRuntime& runtime) {
    auto answer = website_api_request(runtime, "GET", kVeskoShardsPath, std::nullopt);
    // A failed request gives 0, the same as a missing field.
    return answer ? vesko_shards_of(*answer) : 0;
}

}  // namespace kelvaran
