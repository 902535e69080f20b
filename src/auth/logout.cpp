/*
 * Signs out by reading the account name from auth.json and, when the session holds a real bearer
 * token and a server is configured, asking the account server to revoke it. It then clears the
 * local session whatever the server said: the credential entries, auth.json, the attempts file and
 * a foreign cached manifest, followed by a logged-out event. A revocation error is kept and
 * returned only after all the local clean-up, so a refused or unreachable server never leaves a
 * local session behind.
 */
#include "auth/logout.hpp"

#include <exception>
#include <optional>
#include <string>
#include <system_error>

#include <fmt/format.h>

#include "auth/auth_store.hpp"
#include "auth/http_retry.hpp"
#include "config/manifest_owner.hpp"
#include "auth/server_url.hpp"
#include "auth/session_answers.hpp"
#include "config/config_loader.hpp"
#include "config/file_io.hpp"
#include "config/paths.hpp"
#include "utils/http_client.hpp"
#include "utils/launcher_events.hpp"
#include "utils/log.hpp"

namespace kelvaran {
namespace {

namespace fs = std::filesystem;

// The profileName of auth.json when it reads, parses and names one.
std::optional<std::string> signed_in_account(const fs::path& auth_path) {
    auto text = read_text_file(auth_path);
    if (!text) {
        return std::nullopt;
    }
    // Parsing runs without exceptions: text that is not JSON gives a discarded value and so no
    // account.
    const auto content = nlohmann::json::parse(*text, nullptr, false);
    return content.is_discarded() ? std::nullopt : string_member(content, "profileName");
}

// Revokes the bearer token on the account server; the revocation error, if any.
std::optional<std::string> revoke(const std::string& token) {
    auto config = load_local_config();
    if (!config || !config->auth_server) {
        log_warn(kAuthLogTarget, "[AUTH] Sign-out: no auth server configured, nothing to revoke");
        return std::nullopt;
    }
    auto client = build_http_client(kLogoutTimeoutSeconds);
    if (!client) {
        return client.error();
    }
    HttpRequest request;
    request.method = "POST";
    request.url = build_server_url(*config->auth_server, "/logout");
    request.headers = {{"Authorization", "Bearer " + token}};
    auto response = client->send(request);
    if (!response) {
        return "LOGOUT_SERVER_UNREACHABLE: " + response.error().message;
    }
    const int status = response->status;
    // A 401 counts as done, because the server no longer accepts the token, which is the state
    // sign-out wants.
    if ((status >= 200 && status <= 299) || status == 401) {
        return std::nullopt;
    }
    return fmt::format("LOGOUT_REFUSED: {}", status);
}

}  // namespace

Status logout(const AuthContext& context) {
    auto auth_path = auth_json_path();
    if (!auth_path) {
        return fail(auth_path.error());
    }
    std::error_code ignored;
    // A status error fills `ignored` and reads as no file, so nothing is read or removed then.
    const bool had_file = fs::exists(fs::status(*auth_path, ignored));
    std::optional<std::string> revocation_error;
    if (auto account = had_file ? signed_in_account(*auth_path) : std::nullopt) {
        auto token = read_session_token(context, *account);
        // A local account's password hash is neither sent nor deleted: it is the account itself.
        const bool password_hash = token && is_password_hash(*token);
        if (token && !is_placeholder_token(*token) && !password_hash) {
            // Revocation runs before the credential entries are deleted, since it needs the token
            // they hold.
            revocation_error = revoke(*token);
        }
        if (revocation_error) {
            log_error(kAuthLogTarget, "[AUTH] Server-side sign-out failed: " + *revocation_error);
        }
        // For a local account only the refresh entry goes; its session entry holds the password
        // hash and stays.
        if (password_hash) {
            (void)context.credentials->remove(KEYRING_REFRESH_SERVICE, *account);
        } else {
            delete_session_credentials(context, *account);
        }
    }
    if (had_file) {
        (void)remove_auth_json();
    }
    // The failed-attempt counts are dropped even when there was no auth.json.
    if (auto attempts = auth_attempts_path()) {
        fs::remove(*attempts, ignored);
    }
    if (auto cache = manifest_cache_path()) {
        forget_foreign_manifest(*cache, std::nullopt);
    }
    if (launcher_window_exists("auth")) {
        emit_launcher_event("", kLoggedOutEvent, nlohmann::json::object());
    }
    if (revocation_error) {
        return fail(*revocation_error);
    }
    return {};
}

}  // namespace kelvaran
