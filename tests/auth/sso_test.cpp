/*
 * Checks the website and Discord sign-on commands. Starting a flow asks the auth server for a
 * state, builds or checks the page URL and hands it to the opener. Polling a state relays the
 * server's answer until it reports success; then the tokens go to the keyring and the profile to
 * the auth file. Refusals sent by the server come back as successful results holding an ok false
 * object, while a missing auth server, opener failures and local faults fail the result itself.
 */
#include "commands/sso.hpp"

#include <gtest/gtest.h>

#include "account_test_support.hpp"
#include "auth/profile_id.hpp"

namespace kelvaran::testing {
namespace {

using nlohmann::json;

class SingleSignOn : public AccountHome {
  protected:
    // Queues a 200 JSON answer for the next GET of the path only.
    void answer_start(const char* path, const json& answer) {
        server.answer_next("GET", path, {ScriptedAnswer::json(200, answer)});
    }
    // The poll of a state answers this.
    void answer_poll(const std::string& path, ScriptedAnswer answer) {
        // Unlike answer_start, this sets a standing answer for every later request to the path,
        // and calling it again replaces the earlier answer.
        server.server().on("GET", path, std::move(answer));
    }
    std::string origin() const { return website.server().base_url(); }

    platform::RecordingOpener opener;
};

TEST_F(SingleSignOn, WebsiteStartOpensTheSignOnPage) {
    auto answer = start_website_sso(runtime, opener);
    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_EQ(*answer, (json{{"ok", true}, {"state", "ws1"}}));
    // With the fixture defaults, the server's state ws1 is both returned and placed in the page
    // URL under the website's origin.
    EXPECT_EQ(opener.opened(), std::vector<std::string>{origin() + "/launcher-sso?state=ws1"});
    EXPECT_EQ(
        server.server().requests_to("/launcher/website-sso/init").at(0).header("Authorization"),
        "");
}

// The state is the server's text: it reaches the page as one encoded query value and goes back
// to the sign-in page unchanged, where the poll refuses it.
TEST_F(SingleSignOn, StateThatCouldChangeThePageUrlIsEncoded) {
    answer_start(kWebsiteSsoInitPath, {{"ok", true}, {"state", "a&next=/evil#x y"}});
    auto answer = start_website_sso(runtime, opener);
    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_EQ((*answer)["state"], "a&next=/evil#x y");
    // Worked through: & becomes %26, = becomes %3D, / becomes %2F, # becomes %23 and a space
    // becomes %20. The state therefore cannot add a parameter, a path or a fragment, while the
    // returned state stays raw.
    EXPECT_EQ(opener.opened(), std::vector<std::string>{
                                   origin() + "/launcher-sso?state=a%26next%3D%2Fevil%23x%20y"});
    EXPECT_EQ(poll_website_sso_result(runtime, "a&next=/evil#x y").error(), kInvalidState);
}

TEST_F(SingleSignOn, StartRefusals) {
    struct Case {
        const char* what;
        const char* path;
        json answer;
        const char* code;
    };
    // A well-formed Discord URL, so the empty-state case below fails on the state rather than on
    // the URL.
    const std::string good_url = "https://discord.com/oauth2/authorize?client_id=1";
    const std::vector<Case> cases = {
        {"website ok as text",
         kWebsiteSsoInitPath,
         {{"ok", "true"}, {"state", "s"}},
         kSsoInitFailed},
        {"website empty object", kWebsiteSsoInitPath, json::object(), kSsoInitFailed},
        {"website array", kWebsiteSsoInitPath, json::array({true}), kSsoInitFailed},
        {"website refused", kWebsiteSsoInitPath, {{"ok", false}, {"state", "s"}}, kSsoInitFailed},
        {"website no state", kWebsiteSsoInitPath, {{"ok", true}}, kSsoNoState},
        {"website empty state", kWebsiteSsoInitPath, {{"ok", true}, {"state", ""}}, kSsoNoState},
        {"website state number", kWebsiteSsoInitPath, {{"ok", true}, {"state", 5}}, kSsoNoState},
        {"discord ok as text", "/oauth/discord/url", {{"ok", "true"}}, kDiscordNotConfigured},
        {"discord empty object", "/oauth/discord/url", json::object(), kDiscordNotConfigured},
        {"discord no url",
         "/oauth/discord/url",
         {{"ok", true}, {"state", "s"}},
         kDiscordInvalidResponse},
        {"discord empty state",
         "/oauth/discord/url",
         {{"ok", true}, {"url", good_url}, {"state", ""}},
         kDiscordInvalidResponse},
        {"discord plain http",
         "/oauth/discord/url",
         {{"ok", true}, {"url", "http://discord.com/oauth2/authorize"}, {"state", "s"}},
         kDiscordInvalidUrl},
    };
    // Every refusal is ok at the result level and carries its code in an ok false object. ok must
    // be the boolean true. Once it is, a missing, empty or non-string state gets its own code, and
    // for Discord the url is checked last.
    for (const auto& c : cases) {
        answer_start(c.path, c.answer);
        auto answer = std::string(c.path) == kWebsiteSsoInitPath
                          ? start_website_sso(runtime, opener)
                          : start_discord_auth(runtime, opener);
        ASSERT_TRUE(answer.ok()) << c.what << ": " << answer.error();
        EXPECT_EQ(*answer, (json{{"ok", false}, {"error", c.code}})) << c.what;
    }
    // No refused start opens anything.
    EXPECT_TRUE(opener.opened().empty());
}

TEST_F(SingleSignOn, WebsiteStartWithoutAWebsiteAsksFirst) {
    // This auth server points at the fake server but gives no website URL. The start request is
    // still sent, and only then is the missing page address reported, so the refusal follows one
    // request.
    write_modes(R"("authServer": {"host": "127.0.0.1", "port": )" +
                std::to_string(server.server().port()) + "}, ");
    EXPECT_EQ(*start_website_sso(runtime, opener),
              (json{{"ok", false}, {"error", "NO_WEBSITE_URL"}}));
    EXPECT_EQ(requests_to(kWebsiteSsoInitPath), 1u);
    EXPECT_TRUE(opener.opened().empty());
    write_modes("");
    // Without any auth server, both starts fail outright instead of answering an object.
    EXPECT_EQ(start_website_sso(runtime, opener).error(), "NO_AUTH_SERVER");
    EXPECT_EQ(start_discord_auth(runtime, opener).error(), "NO_AUTH_SERVER");
}

TEST_F(SingleSignOn, OpenerFailureRejects) {
    opener.fail_with("no browser");
    // The opener's own error text becomes the result's error.
    EXPECT_EQ(start_website_sso(runtime, opener).error(), "no browser");
    EXPECT_EQ(start_discord_auth(runtime, opener).error(), "no browser");
}

TEST_F(SingleSignOn, DiscordUrlCheck) {
    struct Case {
        const char* url;
        bool accepted;
    };
    // Accepted: https in any letter case, the exact host discord.com in any case, and any port,
    // path and fragment. Refused: http, a subdomain, another or longer domain, discord.com
    // appearing only in the path or before an @, and anything without a scheme.
    const std::vector<Case> cases = {
        {"https://discord.com/oauth2/authorize?client_id=1&state=s", true},
        {"https://discord.com:8443/api/oauth2/authorize", true},
        {"HTTPS://Discord.COM/oauth2/authorize#frag", true},
        {"http://discord.com/oauth2/authorize", false},
        {"https://ptb.discord.com/oauth2/authorize", false},
        {"https://discord.gg/oauth2/authorize", false},
        {"https://discordapp.com/oauth2/authorize", false},
        {"https://discord.com.evil.test/oauth2/authorize", false},
        {"https://evil.test/discord.com", false},
        {"https://discord.com@evil.test/", false},
        {"discord.com/oauth2/authorize", false},
        {"not a url", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_discord_authorize_url(c.url), c.accepted) << c.url;
    }
}

TEST_F(SingleSignOn, DiscordStartOpensTheUrlAsReceived) {
    auto answer = start_discord_auth(runtime, opener);
    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_EQ(*answer, (json{{"ok", true}, {"state", "dc1"}}));
    ASSERT_EQ(opener.opened().size(), 1u);
    // The URL is opened exactly as the server sent it, state included.
    EXPECT_TRUE(opener.opened()[0].starts_with("https://discord.com/oauth2/authorize?"));
    EXPECT_NE(opener.opened()[0].find("&state=dc1"), std::string::npos);
    // The request for the Discord URL carries a launcher query parameter.
    EXPECT_EQ(server.server().requests_to("/oauth/discord/url").at(0).query.count("launcher"), 1u);
}

TEST_F(SingleSignOn, PollStates) {
    const std::string longest(128, 'a');
    answer_poll(kWebsiteSsoPollPrefix + longest, ScriptedAnswer::json(200, {{"pending", true}}));
    EXPECT_EQ(*poll_website_sso_result(runtime, longest), (json{{"pending", true}}));
    // Both pollers refuse 129 characters, an empty state, a space, dot-dot segments and a percent
    // sign before sending anything. Only the single accepted 128-character website poll reaches
    // the server.
    for (const std::string& state : {std::string(129, 'a'), std::string(), std::string("a b"),
                                     std::string("a/../b"), std::string("a%2F")}) {
        EXPECT_EQ(poll_website_sso_result(runtime, state).error(), kInvalidState) << state;
        EXPECT_EQ(poll_discord_result(runtime, state).error(), kInvalidState) << state;
    }
    EXPECT_EQ(server.server().requests().size(), 1u);
}

TEST_F(SingleSignOn, UnfinishedAnswersPassThrough) {
    struct Case {
        ScriptedAnswer answer;
        std::optional<json> passed;  // none: rejected
    };
    const std::vector<Case> cases = {
        {ScriptedAnswer::json(200, {{"ok", false}, {"pending", true}}),
         json{{"ok", false}, {"pending", true}}},
        {ScriptedAnswer::json(200, json::object()), json::object()},
        {ScriptedAnswer::json(200, {{"ok", "true"}, {"token", "t"}}),
         json{{"ok", "true"}, {"token", "t"}}},
        {ScriptedAnswer::json(404, {{"expired", true}}), json{{"expired", true}}},
        {ScriptedAnswer::json(500, {{"error", "ACCOUNT_CLOSED"}}),
         json{{"error", "ACCOUNT_CLOSED"}}},
        {ScriptedAnswer::json(200, json::array({1})), json::array({1})},
        {ScriptedAnswer::text(502, "<html>"), std::nullopt},
    };
    // Any JSON answer that is not a finished success passes through unchanged whatever its status:
    // a text ok with a token, a 404, a 500 and an array all do. Only a body that is not JSON
    // fails.
    for (const auto& c : cases) {
        answer_poll(std::string(kDiscordPollPrefix) + "st", c.answer);
        auto answer = poll_discord_result(runtime, "st");
        if (c.passed) {
            ASSERT_TRUE(answer.ok()) << answer.error();
            EXPECT_EQ(*answer, *c.passed);
        } else {
            EXPECT_FALSE(answer.ok());
        }
    }
    // Relaying stores nothing: there is no auth file and no keyring entry.
    EXPECT_FALSE(fs::exists(auth_file()));
    EXPECT_FALSE(entry(KEYRING_SERVICE, "t"));
}

TEST_F(SingleSignOn, FinishedFlowStoresTheSessionAndShowsNoSecret) {
    const auto alice = *server.accounts().find("Alice");
    // The first poll after the start is still pending, and the second one finishes as Alice.
    server.complete_sso_as("Alice");
    auto started = start_website_sso(runtime, opener);
    const std::string state = (*started)["state"];
    EXPECT_EQ((*poll_website_sso_result(runtime, state))["pending"], true);
    auto view = poll_website_sso_result(runtime, state);
    ASSERT_TRUE(view.ok()) << view.error();
    // The view has exactly five keys, and tokens and the game id are kept out of it.
    EXPECT_EQ(view->size(), 5u) << view->dump();
    EXPECT_EQ((*view)["ok"], true);
    EXPECT_EQ((*view)["username"], "Alice");
    EXPECT_EQ((*view)["role"], "player");
    EXPECT_EQ((*view)["method"], "website");
    EXPECT_TRUE((*view)["expiresAt"].is_number_integer());

    const auto token = entry(KEYRING_SERVICE, "Alice");
    ASSERT_TRUE(token);
    EXPECT_TRUE(server.accounts().account_of_token(*token));
    EXPECT_TRUE(
        server.accounts().account_of_refresh_token(*entry(KEYRING_REFRESH_SERVICE, "Alice")));
    EXPECT_EQ(view->dump().find(*token), std::string::npos);
    // auth.json holds the profile name and the account's game id but no token, and skinGender is
    // null when the answer gives none.
    EXPECT_EQ(auth_content(), (json{{"kind", "kelvaran"},
                                    {"profileName", "Alice"},
                                    {"profileId", alice.game_id},
                                    {"skinGender", nullptr},
                                    {"reauthRequired", false}}));
    EXPECT_EQ(
        CapturedLog::instance()
            .lines_with("[AUTH] SSO credentials persisted for 'Alice' (access + refresh token)")
            .size(),
        1u);
    EXPECT_TRUE(CapturedLog::instance().lines_with(*token).empty());
}

TEST_F(SingleSignOn, SuccessViewHasExactlyTheAllowedKeys) {
    const json finished = {
        {"ok", true},    {"username", "Alice"}, {"token", "tok-1"},   {"refreshToken", "ref-1"},
        {"gameId", "x"}, {"expiresAt", "soon"}, {"role", {{"a", 1}}}, {"extra", 1}};
    // public_sso_view keeps only ok, username, expiresAt, role and method, each with its value
    // untouched whatever its type. It adds none that are absent and keeps a method given as null.
    EXPECT_EQ(
        public_sso_view(finished),
        (json{{"ok", true}, {"username", "Alice"}, {"expiresAt", "soon"}, {"role", {{"a", 1}}}}));
    EXPECT_EQ(public_sso_view(json{{"ok", true}, {"method", nullptr}}),
              (json{{"ok", true}, {"method", nullptr}}));
}

TEST_F(SingleSignOn, WhatAFinishedAnswerStores) {
    struct Case {
        const char* what;
        json answer;
        std::optional<std::string> token;
        std::optional<std::string> refresh;     // after an earlier "old-refresh"
        std::optional<std::string> profile_id;  // none: no auth.json
    };
    const std::string uuid = "7a2b9c4d-1e3f-4a5b-8c6d-9e0f1a2b3c4d";
    // gameId is trimmed before the UUID check, and a non-UUID id falls back to offline_profile_id
    // of the user name. Without a token, or with an empty username, nothing is stored, yet the
    // view still says ok true.
    const std::vector<Case> cases = {
        {"no refresh token",
         {{"ok", true}, {"username", "Dana"}, {"token", "tok-d"}, {"gameId", " " + uuid + " "}},
         "tok-d",
         "old-refresh",
         uuid},
        {"id not a UUID",
         {{"ok", true},
          {"username", "Dana"},
          {"token", "tok-e"},
          {"refreshToken", "ref-e"},
          {"gameId", "dana"}},
         "tok-e",
         "ref-e",
         offline_profile_id("Dana")},
        {"no token", {{"ok", true}, {"username", "Dana"}}, {}, "old-refresh", {}},
        {"empty username",
         {{"ok", true}, {"username", ""}, {"token", "tok-f"}},
         {},
         "old-refresh",
         {}},
    };
    for (const auto& c : cases) {
        // Each case starts with no auth file, no access token for Dana and a refresh token of
        // old-refresh, so an answer without refreshToken shows as old-refresh kept.
        fs::remove(auth_file());
        (void)store->remove(KEYRING_SERVICE, "Dana");
        ASSERT_TRUE(store_refresh_token(context, "Dana", "old-refresh").ok());
        answer_poll(std::string(kWebsiteSsoPollPrefix) + "s1", ScriptedAnswer::json(200, c.answer));
        auto view = poll_website_sso_result(runtime, "s1");
        ASSERT_TRUE(view.ok()) << c.what << ": " << view.error();
        EXPECT_EQ((*view)["ok"], true) << c.what;
        EXPECT_EQ(entry(KEYRING_SERVICE, "Dana"), c.token) << c.what;
        EXPECT_EQ(entry(KEYRING_REFRESH_SERVICE, "Dana"), c.refresh) << c.what;
        if (c.profile_id) {
            EXPECT_EQ(auth_content()["profileId"], *c.profile_id) << c.what;
        } else {
            EXPECT_FALSE(fs::exists(auth_file())) << c.what;
        }
    }
    // Only the first case logs the warning. The cases with no token also lack a refresh token but
    // store nothing, so the warning appears only when an access token is stored without a refresh
    // token.
    EXPECT_EQ(CapturedLog::instance()
                  .lines_with("[AUTH] SSO login for 'Dana' returned no refresh token")
                  .size(),
              1u);
}

TEST_F(SingleSignOn, UnwritableAuthFileRejectsAndKeepsTheTokens) {
    // A folder at the auth file path makes writing that file fail.
    fs::create_directories(auth_file());
    answer_poll(
        std::string(kDiscordPollPrefix) + "s2",
        ScriptedAnswer::json(200, {{"ok", true}, {"username", "Dana"}, {"token", "tok-g"}}));
    EXPECT_FALSE(poll_discord_result(runtime, "s2").ok());
    // The access token is already in the keyring when the auth file write fails: it is written
    // first and stays there.
    EXPECT_EQ(entry(KEYRING_SERVICE, "Dana"), "tok-g");
}

}  // namespace
}  // namespace kelvaran::testing
