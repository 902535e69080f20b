/*
 * Builds the account-links answer. It reads auth.json for the stored skin gender and loads the
 * local configuration, whose manifest URL gives the website origin. With an origin and a stored
 * session, it asks the website's /api/me for the current gender on the blocking pool. A gender
 * that differs from the stored one is written back through store_skin_gender, which checks again
 * that auth.json still names the same player. Each link falls back from the configured value, to a
 * path on the origin, to null.
 */
#include "auth/account_urls.hpp"

#include <utility>

#include "auth/auth_store.hpp"
#include "auth/authed_request.hpp"
#include "config/config_loader.hpp"
#include "config/manifest_fetch.hpp"
#include "utils/http_client.hpp"
#include "utils/url_origin.hpp"

namespace kelvaran {
namespace {

// Gives none for a value that is not an object, a missing key, or a value that is not a string, so
// a number or null in auth.json reads as absent.
std::optional<std::string> string_member_of(const nlohmann::json& object, const char* key) {
    if (!object.is_object()) {
        return std::nullopt;
    }
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) {
        return std::nullopt;
    }
    return found->get<std::string>();
}

nlohmann::json text_or_null(const std::optional<std::string>& text) {
    return text ? nlohmann::json(*text) : nlohmann::json(nullptr);
}

// The link the configuration names (even empty), else the page on the website, else null.
nlohmann::json account_link(const std::optional<std::string>& configured, const std::string& origin,
                            const char* path) {
    if (configured) {
        return *configured;
    }
    if (!origin.empty()) {
        return origin + path;
    }
    return nullptr;
}

// Writes the refreshed gender while auth.json still names `account`. The file is re-read just
// before; the write itself re-reads it under the writers' lock and never creates it.
void store_skin_gender(const std::string& account, const std::string& gender) {
    auto content = read_auth_json();
    // A missing or non-string profileName gives none, which never equals `account`, so nothing is
    // written; the result of the update is thrown away.
    if (!content || !*content || string_member_of(**content, "profileName") != account) {
        return;
    }
    (void)update_auth_json_field("skinGender", gender);
}

}  // namespace

std::optional<std::string> fetch_skin_gender(const std::string& origin, const std::string& token) {
    const std::string url = origin + "/api/me";
    // Checked before any client is built, so the token is never sent to a refused URL.
    if (!bearer_allowed(url)) {
        return std::nullopt;
    }
    auto client = build_http_client(kSkinGenderTimeoutSeconds);
    if (!client) {
        return std::nullopt;
    }
    HttpRequest request;
    request.url = url;
    request.headers = {{"Authorization", "Bearer " + token}};
    auto response = client->send(request);
    if (!response) {
        return std::nullopt;
    }
    // The status is not checked: any body whose user.skinGender is a string counts as an answer.
    auto body = parse_json_body(response->body);
    if (!body || !body->is_object()) {
        return std::nullopt;
    }
    const auto user = body->find("user");
    if (user == body->end()) {
        return std::nullopt;
    }
    // `user` may be any JSON type; string_member_of gives none when it is not an object.
    return string_member_of(*user, "skinGender");
}

Result<nlohmann::json> get_account_urls(const AuthRuntime& runtime) {
    auto content = read_auth_json();
    if (!content) {
        return fail(content.error());
    }
    // A missing auth.json leaves the gender unknown, while a read error of auth.json rejects the
    // whole call.
    std::optional<std::string> gender =
        *content ? string_member_of(**content, "skinGender") : std::nullopt;
    auto config = load_local_config();
    if (!config) {
        return fail(config.error());
    }
    // Without a manifest URL the origin is empty: nothing is sent, skinBaseUrl is null and the
    // links come only from the configuration.
    const std::string origin = config->manifest_url ? url_origin(*config->manifest_url) : "";
    if (!origin.empty()) {
        // Loading the session, or finding none, never fails the call; the stored gender is then
        // kept as it is.
        auto session = run_blocking(
            runtime.pool, [&context = runtime.context] { return load_stored_session(context); });
        if (session && *session) {
            const StoredSession& signed_in = **session;
            // Captures by reference are valid because run_blocking waits for the work to end
            // before returning.
            auto fetched = run_blocking(runtime.pool,
                                        [&] { return fetch_skin_gender(origin, signed_in.token); });
            if (fetched && *fetched) {
                const std::string& refreshed = **fetched;
                // auth.json is written only on a change. The answer takes the website's value even
                // when the write is skipped or fails.
                if (gender != refreshed) {
                    store_skin_gender(signed_in.profile_name, refreshed);
                }
                gender = refreshed;
            }
        }
    }
    return nlohmann::json{
        {"registerUrl", account_link(config->register_url, origin, "/register")},
        {"resetPasswordUrl", account_link(config->reset_password_url, origin, "/forgot-password")},
        {"skinBaseUrl",
         origin.empty() ? nlohmann::json(nullptr) : nlohmann::json(origin + "/api/skins")},
        {"skinGender", text_or_null(gender)},
    };
}

}  // namespace kelvaran
