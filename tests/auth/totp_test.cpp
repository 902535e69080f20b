/*
 * Checks the second sign-in step, which posts a session handle from the password login and a
 * six-digit code to the auth server's /login/totp. Inputs are trimmed and checked locally first.
 * Local refusals, server refusals and an unreachable server all come back as ok false objects. A
 * success stores the tokens in the keyring and the profile in the auth file, and only a non-JSON
 * success body or a missing auth server fails the result itself.
 */
#include <gtest/gtest.h>

#include "auth/login.hpp"
#include "auth/profile_id.hpp"
#include "auth/totp.hpp"
#include "auth_test_support.hpp"

namespace kelvaran::testing {
namespace {

class Totp : public AccountServerHome {
  protected:
    // Expects the call to succeed and returns its JSON; on failure it records the failure and
    // returns an empty JSON value.
    nlohmann::json submit(const std::string& handle, const std::string& code) {
        auto answer = submit_totp(context, handle, code);
        EXPECT_TRUE(answer.ok()) << answer.error();
        return answer.ok() ? *answer : nlohmann::json();
    }
    void script(ScriptedAnswer answer) { server.answer_next("POST", "/login/totp", {answer}); }
    // Builds a successful answer for bob2fa, then merge_patch applies the changes. A null removes
    // a key, and a nested object merges into user key by key, so user with gameId null drops only
    // the game id.
    nlohmann::json session_answer(nlohmann::json changes) {
        nlohmann::json body = {
            {"ok", true},
            {"token", "tok-x"},
            {"refreshToken", "ref-x"},
            {"user", {{"username", "bob2fa"}, {"gameId", "7a2b9c4d-1e3f-4a5b-8c6d-9e0f1a2b3c4d"}}}};
        body.merge_patch(changes);
        return body;
    }
};

TEST_F(Totp, SecondFactorOpensTheSession) {
    auto first = kelvaran_login(context, "bob2fa", "bob-pw", std::nullopt);
    ASSERT_TRUE(first.ok());
    const std::string handle = (*first)["totpSession"];
    // The handle and code are trimmed before use, as the sent body below shows.
    auto answer = submit("  " + handle + "\n", " 123456 ");
    EXPECT_EQ(answer,
              (nlohmann::json{{"ok", true}, {"expiresIn", 3600}, {"expiresAt", kStart + 3600}}));
    const auto sent = nlohmann::json::parse(server.server().requests_to("/login/totp").at(0).body);
    EXPECT_EQ(sent, (nlohmann::json{{"totp_session", handle}, {"code", "123456"}}));
    EXPECT_EQ(auth_content()["profileName"], "bob2fa");
    EXPECT_EQ(auth_content()["profileId"], "7a2b9c4d-1e3f-4a5b-8c6d-9e0f1a2b3c4d");
    EXPECT_TRUE(server.accounts().account_of_token(*entry(KEYRING_SERVICE, "bob2fa")));
    EXPECT_TRUE(entry(KEYRING_REFRESH_SERVICE, "bob2fa"));
    // A success leaves no attempts file and no audit file behind.
    EXPECT_FALSE(fs::exists(attempts_file()));
    EXPECT_FALSE(fs::exists(audit_file()));
}

TEST_F(Totp, LocalChecksSendNothing) {
    struct Case {
        std::string handle;
        std::string code;
        const char* error;
    };
    // The handle must not be blank, must be at most 128 characters and must contain no dot or
    // space. The code must be exactly six ASCII digits, so five digits, seven digits, an inner
    // space or non-ASCII characters are all refused.
    const std::vector<Case> cases = {
        {std::string(129, 'a'), "123456", "TOTP_SESSION_INVALID"},
        {"", "123456", "TOTP_SESSION_INVALID"},
        {"  ", "123456", "TOTP_SESSION_INVALID"},
        {"totp.1", "123456", "TOTP_SESSION_INVALID"},
        {"totp 1", "123456", "TOTP_SESSION_INVALID"},
        {"totp-1", "12345", "TOTP_INVALID"},
        {"totp-1", "1234567", "TOTP_INVALID"},
        {"totp-1", "123 456", "TOTP_INVALID"},
        {"totp-1", "\xEF\xBC\x91\xEF\xBC\x92\xEF\xBC\x93\xEF\xBC\x94\xEF\xBC\x95\xEF\xBC\x96",
         "TOTP_INVALID"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(submit(c.handle, c.code), (nlohmann::json{{"ok", false}, {"error", c.error}}))
            << c.handle << " / " << c.code;
    }
    EXPECT_EQ(requests_to("/login/totp"), 0u);
}

TEST_F(Totp, HandlesOfOtherScriptsAndLeadingZeros) {
    script(ScriptedAnswer::json(401, {{"error", "TOTP_EXPIRED"}}));
    const std::string cyrillic = "\xD1\x81\xD0\xB5\xD1\x81\xD1\x81\xD0\xB8\xD1\x8F";
    // A non-ASCII handle passes the local check and is sent unchanged, and the code stays a
    // string, so its leading zero survives.
    EXPECT_EQ(submit(cyrillic, "012345")["error"], "TOTP_EXPIRED");
    const auto sent = nlohmann::json::parse(server.server().requests_to("/login/totp").at(0).body);
    EXPECT_EQ(sent["code"], "012345");
    EXPECT_EQ(sent["totp_session"], cyrillic);
}

TEST_F(Totp, RefusalsOfTheServer) {
    struct Case {
        const char* what;
        ScriptedAnswer answer;
        const char* error;
    };
    // The server's error code is passed on, even an empty one. A non-JSON or empty refusal becomes
    // TOTP_INVALID, a 429 becomes TOO_MANY_ATTEMPTS whatever its body, and a 200 lacking a token
    // or a user name becomes SERVER_ERROR.
    const std::vector<Case> cases = {
        {"401 expired", ScriptedAnswer::json(401, {{"error", "TOTP_EXPIRED"}}), "TOTP_EXPIRED"},
        {"401 closed", ScriptedAnswer::json(401, {{"error", "ACCOUNT_CLOSED"}}), "ACCOUNT_CLOSED"},
        {"401 empty", ScriptedAnswer::text(401, ""), "TOTP_INVALID"},
        {"401 not JSON", ScriptedAnswer::text(401, "denied"), "TOTP_INVALID"},
        {"429 not JSON", ScriptedAnswer::text(429, "slow down"), "TOO_MANY_ATTEMPTS"},
        {"500 no body", ScriptedAnswer::text(500, ""), "TOTP_INVALID"},
        {"202 error", ScriptedAnswer::json(202, {{"error", ""}}), ""},
        {"200 empty token", ScriptedAnswer::json(200, session_answer({{"token", ""}})),
         "SERVER_ERROR"},
        {"200 no user name",
         ScriptedAnswer::json(200, session_answer({{"user", {{"username", ""}}}})), "SERVER_ERROR"},
    };
    for (const auto& c : cases) {
        script(c.answer);
        EXPECT_EQ(submit("totp-1", "123456"), (nlohmann::json{{"ok", false}, {"error", c.error}}))
            << c.what;
    }
    // No refusal stores anything.
    EXPECT_FALSE(fs::exists(auth_file()));
    EXPECT_FALSE(entry(KEYRING_SERVICE, "bob2fa"));
}

TEST_F(Totp, SuccessDetails) {
    ASSERT_TRUE(store_refresh_token(context, "bob2fa", "ref-old").ok());
    // Only user.gameId sets the profile id. With it null, the top-level profileId is ignored and
    // the offline id of the name is used. A null refreshToken keeps the stored one, and expiresIn
    // 90 gives kStart + 90.
    script(ScriptedAnswer::json(
        200, session_answer({{"refreshToken", nullptr},
                             {"profileId", "3f1c1b2e-6d0a-4b8e-9a51-0c2d4e6f8a10"},
                             {"expiresIn", 90},
                             {"user", {{"gameId", nullptr}, {"skinGender", "female"}}}})));
    EXPECT_EQ(submit("totp-1", "123456")["expiresAt"], kStart + 90);
    EXPECT_EQ(entry(KEYRING_REFRESH_SERVICE, "bob2fa"), "ref-old");
    EXPECT_EQ(entry(KEYRING_SERVICE, "bob2fa"), "tok-x");
    EXPECT_EQ(auth_content()["profileId"], offline_profile_id("bob2fa"));
    EXPECT_EQ(auth_content()["skinGender"], "female");
}

TEST_F(Totp, LocalFaultsReject) {
    script(ScriptedAnswer::text(200, "<html>"));
    auto not_json = submit_totp(context, "totp-1", "123456");
    ASSERT_FALSE(not_json.ok());
    // A 200 body that is not JSON fails the result, unlike the non-JSON refusals above, which
    // become error codes.
    EXPECT_TRUE(not_json.error().starts_with("Invalid JSON in TOTP response: "));

    server.server().stop();
    auto unreachable = submit("totp-1", "123456");
    // An unreachable server gives an ok false answer with a text detail, not a failed result.
    EXPECT_EQ(unreachable["error"], "SERVER_UNREACHABLE");
    EXPECT_TRUE(unreachable["detail"].is_string());

    write_modes("");
    auto no_server = submit_totp(context, "totp-1", "123456");
    ASSERT_FALSE(no_server.ok());
    EXPECT_EQ(no_server.error(), "NO_AUTH_SERVER");
}

}  // namespace
}  // namespace kelvaran::testing
