/*
 * Runs the website and Discord sign-in commands against the account server through sso_request. A
 * start asks the server for a flow and checks that the answer is an ok object with the needed
 * strings. It then opens a page in the browser through the opener and answers the state. Both
 * polls go through poll, which checks the state's form, asks the server and, when the answer is an
 * ok object, stores the credentials and answers only the public view. Failed requests reject with
 * a text; server refusals come back as JSON.
 */
#include "commands/sso.hpp"

#include <optional>
#include <utility>

#include "auth/auth_store.hpp"
#include "auth/authed_request.hpp"
#include "auth/profile_id.hpp"
#include "auth/text.hpp"
#include "auth/url_edit.hpp"
#include "config/config_loader.hpp"
#include "utils/log.hpp"
#include "utils/url_origin.hpp"
#include "utils/website_url.hpp"

namespace kelvaran {
namespace {

// A non-empty JSON object whose "ok" is the boolean true.
bool is_ok_object(const nlohmann::json& answer) {
    // Any non-object, an empty object, or an ok of "true" or 1 counts as not ok.
    if (!answer.is_object() || answer.empty()) {
        return false;
    }
    const auto ok = answer.find("ok");
    return ok != answer.end() && ok->is_boolean() && ok->get<bool>();
}

std::optional<std::string> non_empty_string(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    // A missing key, a non-string value and an empty string all read as absent.
    if (found == object.end() || !found->is_string() ||
        found->get_ref<const std::string&>().empty()) {
        return std::nullopt;
    }
    return found->get<std::string>();
}

nlohmann::json refusal_of(const char* code) {
    return {{"ok", false}, {"error", code}};
}

nlohmann::json started(const std::string& state) {
    return {{"ok", true}, {"state", state}};
}

Result<nlohmann::json> poll(const AuthRuntime& runtime, const char* prefix,
                            const std::string& state) {
    // The state becomes part of the request path, so it is checked first; a failed check rejects
    // with the INVALID_STATE text rather than a JSON refusal.
    if (!is_safe_opaque_id(state)) {
        return fail(kInvalidState);
    }
    auto answer = sso_request(runtime, prefix + state);
    if (!answer) {
        return answer;
    }
    // A pending or refused server answer is passed on unchanged, and nothing is stored.
    if (!is_ok_object(*answer)) {
        return answer;
    }
    // Only a failure to write auth.json stops the poll; the poll then rejects with that text
    // instead of answering the view.
    if (auto stored = persist_sso_credentials(runtime, *answer); !stored) {
        return fail(stored.error());
    }
    return public_sso_view(*answer);
}

}  // namespace

bool is_discord_authorize_url(const std::string& url) {
    const auto parts = scheme_and_host(url);
    return parts && parts->scheme == "https" && parts->host == kDiscordAuthorizeHost;
}

Result<nlohmann::json> start_website_sso(const AuthRuntime& runtime, platform::Opener& opener) {
    auto config = load_local_config();
    if (!config) {
        return fail(config.error());
    }
    auto answer = sso_request(runtime, kWebsiteSsoInitPath);
    if (!answer) {
        return answer;
    }
    if (!is_ok_object(*answer)) {
        return refusal_of(kSsoInitFailed);
    }
    const auto state = non_empty_string(*answer, "state");
    if (!state) {
        return refusal_of(kSsoNoState);
    }
    const std::string origin = config->manifest_url ? url_origin(*config->manifest_url) : "";
    if (origin.empty()) {
        return refusal_of(kNoWebsiteUrl);
    }
    // The state is the server's text: encoded, it stays one query value whatever it holds.
    const std::string page = origin + kWebsiteSsoPage + percent_encode_component(*state);
    if (auto opened = opener.open(page); !opened) {
        return fail(opened.error());
    }
    return started(*state);
}

Result<nlohmann::json> start_discord_auth(const AuthRuntime& runtime, platform::Opener& opener) {
    auto answer = sso_request(runtime, kDiscordUrlPath);
    if (!answer) {
        return answer;
    }
    if (!is_ok_object(*answer)) {
        return refusal_of(kDiscordNotConfigured);
    }
    const auto url = non_empty_string(*answer, "url");
    const auto state = non_empty_string(*answer, "state");
    if (!url || !state) {
        return refusal_of(kDiscordInvalidResponse);
    }
    // A URL from the server reaches the browser only when it is https on the authorization host.
    if (!is_discord_authorize_url(*url)) {
        return refusal_of(kDiscordInvalidUrl);
    }
    if (auto opened = opener.open(*url); !opened) {
        return fail(opened.error());
    }
    return started(*state);
}

Result<nlohmann::json> poll_website_sso_result(const AuthRuntime& runtime,
                                               const std::string& state) {
    return poll(runtime, kWebsiteSsoPollPrefix, state);
}

Result<nlohmann::json> poll_discord_result(const AuthRuntime& runtime, const std::string& state) {
    return poll(runtime, kDiscordPollPrefix, state);
}

Status persist_sso_credentials(const AuthRuntime& runtime, const nlohmann::json& answer) {
    const std::string username = non_empty_string(answer, "username").value_or("");
    const auto token = non_empty_string(answer, "token");
    // An answer without a username or a token is success with nothing stored, so the poll still
    // answers the public view.
    if (username.empty() || !token) {
        return {};
    }
    const auto refresh_token = non_empty_string(answer, "refreshToken");
    if (refresh_token) {
        log_info(kSsoLogTarget, "[AUTH] SSO credentials persisted for '" + username +
                                    "' (access + refresh token)");
    } else {
        log_warn(kSsoLogTarget, "[AUTH] SSO login for '" + username +
                                    "' returned no refresh token \xE2\x80\x94 session will not "
                                    "be renewable");
    }
    // A failed write is dropped: the flow goes on and auth.json still names the player.
    (void)runtime.pool.run([&] {
        (void)store_session_token(runtime.context, username, *token);
        if (refresh_token) {
            (void)store_refresh_token(runtime.context, username, *refresh_token);
        }
    });
    std::optional<std::string> game_id;
    if (const auto found = answer.find("gameId"); found != answer.end() && found->is_string()) {
        game_id = found->get<std::string>();
    }
    // gameId counts only when it is a string; otherwise normalize_profile_id gets none along with
    // the username.
    return save_auth_json(username, normalize_profile_id(game_id, username), std::nullopt, false);
}

nlohmann::json public_sso_view(const nlohmann::json& answer) {
    nlohmann::json view = {{"ok", true}};
    for (const char* key : {"username", "role", "method", "expiresAt"}) {
        if (const auto found = answer.find(key); found != answer.end()) {
            view[key] = *found;
        }
    }
    return view;
}

}  // namespace kelvaran
