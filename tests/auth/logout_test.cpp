/*
 * Tests for logout(context) against a scripted account server. Each test signs a player in,
 * optionally stops the server, rescripts it or edits stored files, then calls logout. It then
 * checks both what reached /logout and what local state is left. The expect_cleared helper is the
 * shared postcondition: the auth and attempts files are gone, both keyring entries are gone,
 * exactly one logged_out event with an empty object payload was recorded, and no stored session
 * loads. Local clearing happens whatever the server answers, while the result reports a refusal or
 * an unreachable server as an error.
 */
#include <gtest/gtest.h>

#include "auth/logout.hpp"
#include "auth_test_support.hpp"

namespace kelvaran::testing {
namespace {

class Logout : public AccountServerHome {
  protected:
    // The event check expects exactly one logged_out event, so calling this twice against the same
    // sink would fail; ServerAnswers installs a new sink for each case for that reason.
    void expect_cleared(const std::string& account) {
        EXPECT_FALSE(fs::exists(auth_file()));
        EXPECT_FALSE(fs::exists(attempts_file()));
        EXPECT_FALSE(entry(KEYRING_SERVICE, account));
        EXPECT_FALSE(entry(KEYRING_REFRESH_SERVICE, account));
        EXPECT_EQ(sink->events("launcher://logged_out").size(), 1u);
        EXPECT_EQ(sink->events("launcher://logged_out").at(0).payload, nlohmann::json::object());
        // Once the files and keyring entries are removed, load_stored_session must find nothing.
        EXPECT_FALSE(load_stored_session(context));
    }
    // The attempts file holds a lockout record for a different name ("bob"), so the checks show
    // that logout deletes the whole file, not only the signed-in player's record.
    void signed_in_with_attempts() {
        sign_in("Alice");
        write_file(attempts_file(),
                   R"({"bob": {"count": 5, "last_attempt": 1, "locked_until": 99999999999}})");
    }
};

TEST_F(Logout, RevokesTheTokenAndClearsEverything) {
    signed_in_with_attempts();
    // The token is read before logout because logout deletes this keyring entry and the bearer
    // header is compared against it.
    const std::string token = *entry(KEYRING_SERVICE, "Alice");
    EXPECT_TRUE(logout(context).ok());
    const auto requests = server.server().requests_to("/logout");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer " + token);
    // The token travels only in the Authorization header; the server then no longer maps it to an
    // account, which shows it was revoked.
    EXPECT_TRUE(requests[0].body.empty());
    EXPECT_FALSE(server.accounts().account_of_token(token));
    expect_cleared("Alice");
}

// Per the table, 204 and 401 count as success, while 500 and 403 yield "LOGOUT_REFUSED: <status>"
// plus one log line; every case still clears local state.
TEST_F(Logout, ServerAnswers) {
    struct Case {
        const char* what;
        ScriptedAnswer answer;
        std::optional<std::string> error_prefix;
    };
    const std::vector<Case> cases = {
        {"204", ScriptedAnswer::text(204, ""), std::nullopt},
        {"401", ScriptedAnswer::text(401, ""), std::nullopt},
        {"500", ScriptedAnswer::text(500, ""), "LOGOUT_REFUSED: 500"},
        {"403", ScriptedAnswer::text(403, ""), "LOGOUT_REFUSED: 403"},
    };
    for (const auto& c : cases) {
        // A new sink per case keeps the one-event count in expect_cleared valid, and signing in
        // again rebuilds the state the previous iteration cleared.
        sink = std::make_shared<RecordingEventSink>();
        install_launcher_event_sink(sink);
        signed_in_with_attempts();
        server.answer_next("POST", "/logout", {c.answer});
        auto done = logout(context);
        // The result is ok exactly when the case expects no error prefix.
        EXPECT_EQ(done.ok(), !c.error_prefix) << c.what;
        if (c.error_prefix) {
            EXPECT_EQ(done.error(), *c.error_prefix) << c.what;
            // The logged text includes the status, so the 500 and 403 lines differ and each is
            // expected once.
            EXPECT_EQ(CapturedLog::instance()
                          .lines_with("[AUTH] Server-side sign-out failed: " + *c.error_prefix)
                          .size(),
                      1u);
        }
        expect_cleared("Alice");
    }
}

TEST_F(Logout, UnreachableServerStillClearsLocally) {
    signed_in_with_attempts();
    // With the server stopped the request fails before any status arrives, giving
    // LOGOUT_SERVER_UNREACHABLE, and clearing still runs.
    server.server().stop();
    auto done = logout(context);
    ASSERT_FALSE(done.ok());
    EXPECT_TRUE(done.error().starts_with("LOGOUT_SERVER_UNREACHABLE: ")) << done.error();
    expect_cleared("Alice");
}

// A session token beginning with "server:" produces no /logout request and, unlike the no-server
// case, no "nothing to revoke" log line.
TEST_F(Logout, PlaceholderTokenSendsNothing) {
    sign_in("Alice");
    ASSERT_TRUE(store_session_token(context, "Alice", "server:3f1c").ok());
    EXPECT_TRUE(logout(context).ok());
    EXPECT_EQ(requests_to("/logout"), 0u);
    EXPECT_TRUE(CapturedLog::instance().lines_with("nothing to revoke").empty());
    expect_cleared("Alice");
}

TEST_F(Logout, NoAuthServerWarnsAndClears) {
    sign_in("Alice");
    // An empty modes file leaves no auth server configured: logout succeeds, sends nothing and
    // logs the warning once.
    write_modes("");
    EXPECT_TRUE(logout(context).ok());
    EXPECT_EQ(requests_to("/logout"), 0u);
    EXPECT_EQ(CapturedLog::instance()
                  .lines_with("[AUTH] Sign-out: no auth server configured, nothing to revoke")
                  .size(),
              1u);
    expect_cleared("Alice");
}

// With no auth file, logout still deletes the attempts file but has no account name to look up in
// the keyring.
TEST_F(Logout, NobodySignedIn) {
    ASSERT_TRUE(store_session_token(context, "Alice", "tok").ok());
    write_file(attempts_file(), "{}");
    EXPECT_TRUE(logout(context).ok());
    EXPECT_FALSE(fs::exists(attempts_file()));
    EXPECT_TRUE(entry(KEYRING_SERVICE, "Alice"));  // nobody named: nothing deleted
    // An auth file whose profileName is a number is still removed, and neither call contacts the
    // server.
    write_file(auth_file(), R"({"profileName": 7})");
    EXPECT_TRUE(logout(context).ok());
    EXPECT_FALSE(fs::exists(auth_file()));
    EXPECT_EQ(requests_to("/logout"), 0u);
}

// With the sink reporting only a "main" window, no logged_out event is recorded, yet the auth file
// is still removed.
TEST_F(Logout, WithoutTheAuthWindowNoEvent) {
    sign_in("Alice");
    sink->windows = {"main"};
    EXPECT_TRUE(logout(context).ok());
    EXPECT_TRUE(sink->events("launcher://logged_out").empty());
    EXPECT_FALSE(fs::exists(auth_file()));
}

// The cache is deleted only when manifest_owner.txt names the player; the second round writes no
// owner file before logout and the cache is kept.
TEST_F(Logout, ForgetsAnOwnedManifestOnly) {
    sign_in("Alice");
    write_file(cache_file(), "{}");
    write_file(config_dir() / "manifest_owner.txt", "Alice");
    EXPECT_TRUE(logout(context).ok());
    EXPECT_FALSE(fs::exists(cache_file()));
    sign_in("Alice");
    write_file(cache_file(), "{}");  // the public manifest's copy: no owner
    EXPECT_TRUE(logout(context).ok());
    EXPECT_TRUE(fs::exists(cache_file()));
}

// A local account's "kelvaran" entry is its password hash: it is never sent as a bearer token,
// and signing out keeps it so the player can sign in again.
TEST_F(Logout, KeepsALocalAccountsPasswordHash) {
    const std::string hash = "$argon2id$v=19$m=64,t=1,p=1$bG9jYWwtc2FsdA$aGFzaGhhc2hoYXNoaGFzaA";
    ASSERT_TRUE(store_session_token(context, "Dana", hash).ok());
    ASSERT_TRUE(save_auth_json("Dana", "id", std::nullopt, false).ok());
    // The hash is neither sent nor deleted, while the auth file is still removed.
    EXPECT_TRUE(logout(context).ok());
    EXPECT_EQ(requests_to("/logout"), 0u);
    EXPECT_EQ(entry(KEYRING_SERVICE, "Dana"), hash);
    EXPECT_FALSE(fs::exists(auth_file()));
}

}  // namespace
}  // namespace kelvaran::testing
