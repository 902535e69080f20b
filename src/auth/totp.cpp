/*
 * Checks the second-factor handle and code locally, then posts them once to the account server and
 * turns its reply into a command answer. A non-200 reply becomes a refusal, named by the server's
 * error text or else by the status. A 200 reply must carry a token and a username. Only then are
 * the session token, the optional refresh token and auth.json written, in that order.
 */
#include "auth/totp.hpp"

#include <algorithm>
#include <exception>

#include "auth/auth_store.hpp"
#include "auth/profile_id.hpp"
#include "auth/server_url.hpp"
#include "auth/session_answers.hpp"
#include "auth/text.hpp"
#include "config/config_loader.hpp"
#include "utils/http_client.hpp"

namespace kelvaran {
namespace {

bool is_six_digits(std::string_view code) {
    // Only ASCII digits count; submit_totp trims the ends first, but a space between digits still
    // fails.
    return code.size() == 6 &&
           std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::optional<std::string> totp_error_code(const nlohmann::json& answer) {
    return string_member(answer, "error");
}

std::string totp_status_error(int status) {
    return status == 429 ? "TOO_MANY_ATTEMPTS" : "TOTP_INVALID";
}

Result<nlohmann::json> submit_totp(const AuthContext& context, const std::string& totp_session,
                                   const std::string& code) {
    const std::string handle(trim_unicode(totp_session));
    const std::string digits(trim_unicode(code));
    if (!is_safe_opaque_id(handle)) {
        return refusal("TOTP_SESSION_INVALID");
    }
    if (!is_six_digits(digits)) {
        return refusal("TOTP_INVALID");
    }
    // The time is read before the request, so expiresAt counts from before the round trip.
    const std::uint64_t now = context.now_seconds();
    auto config = load_local_config();
    if (!config) {
        return fail(config.error());
    }
    if (!config->auth_server) {
        return fail(kNoAuthServer);
    }
    auto client = build_http_client(kTotpTimeoutSeconds);
    if (!client) {
        return fail(client.error());
    }
    HttpRequest request;
    request.method = "POST";
    request.url = build_server_url(*config->auth_server, "/login/totp");
    request.headers = {{"Content-Type", "application/json"}};
    request.body = nlohmann::json{{"totp_session", handle}, {"code", digits}}.dump();
    auto response = client->send(request);
    if (!response) {
        return nlohmann::json{
            {"ok", false}, {"error", "SERVER_UNREACHABLE"}, {"detail", response.error().message}};
    }
    if (response->status != 200) {
        // The non-throwing parse yields a discarded value for a body that is not JSON.
        // string_member treats that value as not an object, so the status decides the refusal.
        const auto body = nlohmann::json::parse(response->body, nullptr, false);
        if (auto error = totp_error_code(body)) {
            return refusal(*error);
        }
        return refusal(totp_status_error(response->status));
    }
    nlohmann::json answer;
    try {
        answer = nlohmann::json::parse(response->body);
    } catch (const std::exception& error) {
        return fail(std::string("Invalid JSON in TOTP response: ") + error.what());
    }
    const auto token = string_member(answer, "token");
    // A missing or non-object user gives null, string_member then yields none for username, and
    // the answer is refused.
    const nlohmann::json user =
        answer.is_object() ? answer.value("user", nlohmann::json()) : nlohmann::json();
    const auto account = string_member(user, "username");
    if (!token || token->empty() || !account || account->empty()) {
        return refusal("SERVER_ERROR");
    }
    (void)store_session_token(context, *account, *token);
    if (auto refresh_token = string_member(answer, "refreshToken")) {
        (void)store_refresh_token(context, *account, *refresh_token);
    }
    const std::string profile_id = normalize_profile_id(game_id_of(answer), *account);
    if (auto saved = save_auth_json(*account, profile_id, string_member(user, "skinGender"), false);
        !saved) {
        return fail(saved.error());
    }
    return auth_success(now, expires_in_of(answer));
}

}  // namespace kelvaran
