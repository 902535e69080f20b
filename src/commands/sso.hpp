// Single sign-on through the network's website and through Discord. Both are browser round trips
// run by the account server: a start command opens a flow there and gets its state, opens the
// page in the user's browser and hands the state to the sign-in page, which then polls with it.
// A finished poll stores the session where a password sign-in does. Nothing is kept here between
// a start and its polls, and nothing is locked.
//
// Answers are JSON: a start gives {ok: true, state} or {ok: false, error: code}; a poll gives the
// success view {ok: true, username?, role?, method?, expiresAt?} (never a token) or the server's
// answer unchanged. Local faults and failed requests reject with a text.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "auth/auth_runtime.hpp"
#include "platform/opener.hpp"
#include "utils/result.hpp"

namespace kelvaran {

inline constexpr std::string_view kSsoLogTarget = "kelvaran_launcher::commands::sso";

inline constexpr const char* kWebsiteSsoInitPath = "/launcher/website-sso/init";
inline constexpr const char* kWebsiteSsoPollPrefix = "/launcher/website-sso/";
inline constexpr const char* kDiscordUrlPath = "/oauth/discord/url?launcher=true";
inline constexpr const char* kDiscordPollPrefix = "/oauth/launcher/result/";
inline constexpr const char* kWebsiteSsoPage = "/launcher-sso?state=";
// The one host of Discord's web service that serves its OAuth authorization page.
inline constexpr const char* kDiscordAuthorizeHost = "discord.com";

inline constexpr const char* kSsoInitFailed = "SSO_INIT_FAILED";
inline constexpr const char* kSsoNoState = "SSO_NO_STATE";
inline constexpr const char* kDiscordNotConfigured = "DISCORD_NOT_CONFIGURED";
inline constexpr const char* kDiscordInvalidResponse = "DISCORD_INVALID_RESPONSE";
inline constexpr const char* kDiscordInvalidUrl = "DISCORD_INVALID_URL";
inline constexpr const char* kInvalidState = "INVALID_STATE";

// https on exactly kDiscordAuthorizeHost (any port, path, query or fragment).
bool is_discord_authorize_url(const std::string& url);

Result<nlohmann::json> start_website_sso(const AuthRuntime& runtime, platform::Opener& opener);
Result<nlohmann::json> poll_website_sso_result(const AuthRuntime& runtime,
                                               const std::string& state);
Result<nlohmann::json> start_discord_auth(const AuthRuntime& runtime, platform::Opener& opener);
Result<nlohmann::json> poll_discord_result(const AuthRuntime& runtime, const std::string& state);

// Stores the session of a finished poll answer (tokens in the credential store, failures there
// ignored; then auth.json, whose failure is the error). Without a username or a token nothing is
// stored and the answer is success.
Status persist_sso_credentials(const AuthRuntime& runtime, const nlohmann::json& answer);

// {ok: true} plus those of username, role, method and expiresAt that the answer has, as they are.
nlohmann::json public_sso_view(const nlohmann::json& answer);

}  // namespace kelvaran
