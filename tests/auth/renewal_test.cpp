/*
 * Tests session renewal against the scripted account server with a fake clock.
 * refresh_session_blocking posts the stored refresh token to /refresh and makes up to three
 * attempts on busy or unreachable answers, pausing 300ms then 600ms. It stores rotated tokens and
 * returns either an ok/expiresIn/expiresAt/role object or ok:false with an error code.
 * refresh_session returns the same answers and also announces a terminal refusal once through a
 * session-expired event. renew_session_once and renew_stored_session take a SESSION_GENERATION
 * snapshot, so concurrent callers holding the same snapshot share one exchange.
 */
#include <gtest/gtest.h>

#include <thread>

#include "auth/renewal.hpp"
#include "auth_test_support.hpp"

namespace kelvaran::testing {
namespace {

using namespace std::chrono_literals;

class Renewal : public AccountServerHome {
  protected:
    // A failed result counts as a test failure and yields an empty json, so later field checks
    // fail instead of throwing.
    nlohmann::json renew() {
        auto answer = refresh_session_blocking(context);
        EXPECT_TRUE(answer.ok()) << answer.error();
        return answer.ok() ? *answer : nlohmann::json();
    }
    void script(std::vector<ScriptedAnswer> answers) {
        server.answer_next("POST", "/refresh", std::move(answers));
    }
    // An answer without "error" gives "", which never equals an expected error code.
    std::string error_of(const nlohmann::json& answer) { return answer.value("error", ""); }
};

// The dump shows expiresAt as 1700003600, i.e. kStart is 1700000000 plus 3600; keys are dumped in
// sorted order.
TEST_F(Renewal, StoresRotatedTokensAndAnswersTheExpiryFromTheStart) {
    auto session = sign_in("Alice");
    auto answer = renew();
    EXPECT_EQ(
        answer,
        (nlohmann::json{
            {"ok", true}, {"expiresIn", 3600}, {"expiresAt", kStart + 3600}, {"role", "player"}}));
    EXPECT_EQ(answer.dump(),
              R"({"expiresAt":1700003600,"expiresIn":3600,"ok":true,"role":"player"})");
    const auto token = entry(KEYRING_SERVICE, "Alice");
    const auto refresh = entry(KEYRING_REFRESH_SERVICE, "Alice");
    // Both keyring entries are replaced by rotated tokens, and the server recognises the new
    // access token.
    EXPECT_NE(token, session["token"].get<std::string>());
    EXPECT_NE(refresh, session["refreshToken"].get<std::string>());
    EXPECT_TRUE(server.accounts().account_of_token(*token));
    // The body carries only the old refresh token under refresh_token, and no Authorization header
    // is sent.
    const auto sent = nlohmann::json::parse(server.server().requests_to("/refresh").at(0).body);
    EXPECT_EQ(sent, (nlohmann::json{{"refresh_token", session["refreshToken"]}}));
    EXPECT_TRUE(server.server().requests_to("/refresh").at(0).header("Authorization").empty());
}

// Two 503 answers and then the server's default success make three requests. Pauses double from
// 300ms to 600ms, with one RETRY line per failed attempt numbered out of 3.
TEST_F(Renewal, BusyTwiceThenSuccessWaitsAndLogs) {
    sign_in("Alice");
    script({ScriptedAnswer::text(503, "busy"), ScriptedAnswer::text(503, "busy")});
    EXPECT_EQ(renew()["ok"], true);
    EXPECT_EQ(requests_to("/refresh"), 3u);
    EXPECT_EQ(clock.pauses(), (std::vector<std::chrono::milliseconds>{300ms, 600ms}));
    auto lines = CapturedLog::instance().lines_with("[RETRY] /refresh attempt");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("attempt 1/3 failed (HTTP 503: /refresh returned 503)"),
              std::string::npos);
    EXPECT_NE(lines[1].find("attempt 2/3 failed (HTTP 503: /refresh returned 503)"),
              std::string::npos);
}

// The third 503 ends the run with SERVER_BUSY; there is no pause or retry line after it, and
// tokens and auth file stay byte-identical.
TEST_F(Renewal, BusyThreeTimesKeepsTheSession) {
    auto session = sign_in("Alice");
    const std::string before = read_file(auth_file());
    script({ScriptedAnswer::text(503, ""), ScriptedAnswer::text(503, ""),
            ScriptedAnswer::text(503, "")});
    EXPECT_EQ(renew(), (nlohmann::json{{"ok", false}, {"error", "SERVER_BUSY"}}));
    EXPECT_EQ(requests_to("/refresh"), 3u);
    EXPECT_EQ(CapturedLog::instance().lines_with("[RETRY]").size(), 2u);
    EXPECT_EQ(CapturedLog::instance()
                  .lines_with("[AUTH] /refresh unavailable (HTTP 503: /refresh returned 503) "
                              "\xE2\x80\x94 session kept")
                  .size(),
              1u);
    EXPECT_EQ(entry(KEYRING_SERVICE, "Alice"), session["token"].get<std::string>());
    EXPECT_EQ(entry(KEYRING_REFRESH_SERVICE, "Alice"), session["refreshToken"].get<std::string>());
    EXPECT_EQ(read_file(auth_file()), before);
}

// 401 and 204 give SESSION_EXPIRED without retry. ACCOUNT_CLOSED comes only from a JSON body whose
// "error" key holds it, at 403 or 502, and then 502 is not retried. A text body or a different key
// falls back to SESSION_EXPIRED. 429 is retried like 503 whatever its body.
TEST_F(Renewal, RefusalStatuses) {
    struct Case {
        const char* what;
        std::vector<ScriptedAnswer> answers;
        const char* error;
        std::size_t requests;
    };
    const auto closed = nlohmann::json{{"error", "ACCOUNT_CLOSED"}};
    const std::vector<Case> cases = {
        {"401", {ScriptedAnswer::text(401, "")}, "SESSION_EXPIRED", 1},
        {"403 closed", {ScriptedAnswer::json(403, closed)}, "ACCOUNT_CLOSED", 1},
        {"502 closed", {ScriptedAnswer::json(502, closed)}, "ACCOUNT_CLOSED", 1},
        {"403 other key",
         {ScriptedAnswer::json(403, {{"code", "ACCOUNT_CLOSED"}})},
         "SESSION_EXPIRED",
         1},
        {"403 not JSON", {ScriptedAnswer::text(403, "ACCOUNT_CLOSED")}, "SESSION_EXPIRED", 1},
        {"204", {ScriptedAnswer::text(204, "")}, "SESSION_EXPIRED", 1},
        {"429",
         {ScriptedAnswer::text(429, "ACCOUNT_CLOSED"), ScriptedAnswer::text(429, ""),
          ScriptedAnswer::text(429, "")},
         "SERVER_BUSY",
         3},
    };
    for (const auto& c : cases) {
        sign_in("Alice");
        // Requests are cleared so the count is per case, and leftover scripts are cleared so
        // unused answers do not reach the next case.
        server.server().clear_requests();
        script(c.answers);
        EXPECT_EQ(error_of(renew()), c.error) << c.what;
        EXPECT_EQ(requests_to("/refresh"), c.requests) << c.what;
        server.clear_scripts();
    }
}

// A stopped server gets the same 300ms/600ms retry schedule and ends as SERVER_UNREACHABLE.
TEST_F(Renewal, UnreachableServer) {
    sign_in("Alice");
    server.server().stop();
    EXPECT_EQ(error_of(renew()), "SERVER_UNREACHABLE");
    EXPECT_EQ(clock.pauses(), (std::vector<std::chrono::milliseconds>{300ms, 600ms}));
}

// No auth file, or one without profileName, gives NOT_LOGGED_IN. A name with no stored refresh
// token gives NO_REFRESH_TOKEN. An unparsable file is an error result rather than an answer. No
// configured server gives NO_AUTH_SERVER without any request.
TEST_F(Renewal, LocalRefusalsAndFaults) {
    EXPECT_EQ(error_of(renew()), "NOT_LOGGED_IN");
    write_file(auth_file(), R"({"kind": "kelvaran"})");
    EXPECT_EQ(error_of(renew()), "NOT_LOGGED_IN");
    write_file(auth_file(), R"({"profileName": "Alice"})");
    EXPECT_EQ(error_of(renew()), "NO_REFRESH_TOKEN");
    write_file(auth_file(), "{");
    auto broken = refresh_session_blocking(context);
    ASSERT_FALSE(broken.ok());
    sign_in("Alice");
    write_modes("");
    EXPECT_EQ(error_of(renew()), "NO_AUTH_SERVER");
    EXPECT_EQ(requests_to("/refresh"), 0u);
}

// A 200 whose body is not JSON returns an error result, not an ok:false answer.
TEST_F(Renewal, AnswerThatIsNotJsonIsAFault) {
    sign_in("Alice");
    script({ScriptedAnswer::text(200, "<html>")});
    auto answer = refresh_session_blocking(context);
    ASSERT_FALSE(answer.ok());
    EXPECT_TRUE(answer.error().starts_with("Invalid JSON in refresh response: ")) << answer.error();
}

// An empty access token leaves the stored one unchanged, while an empty refresh token is stored as
// empty; a missing expiresIn becomes 3600.
TEST_F(Renewal, EmptyTokensAndLifetimes) {
    auto session = sign_in("Alice");
    script({ScriptedAnswer::json(200, {{"token", ""}, {"refreshToken", ""}})});
    auto answer = renew();
    EXPECT_EQ(answer["expiresIn"], 3600);
    EXPECT_EQ(answer["expiresAt"], kStart + 3600);
    EXPECT_EQ(entry(KEYRING_SERVICE, "Alice"), session["token"].get<std::string>());
    EXPECT_EQ(entry(KEYRING_REFRESH_SERVICE, "Alice"), "");

    struct Case {
        nlohmann::json expires_in;
        std::uint64_t expected;
    };
    // A fraction, a negative number or a string falls back to 3600; 0 and 90 are kept, so 90 gives
    // expiresAt kStart + 90.
    for (const auto& c :
         std::vector<Case>{{120.5, 3600}, {-5, 3600}, {"60", 3600}, {0, 0}, {90, 90}}) {
        script({ScriptedAnswer::json(200, {{"ok", true}, {"expiresIn", c.expires_in}})});
        answer = renew();
        EXPECT_EQ(answer["expiresIn"], c.expected) << c.expires_in;
        EXPECT_EQ(answer["expiresAt"], kStart + c.expected);
    }
}

// A gameId that matches the stored id after trimming, ignoring case, leaves the auth file
// untouched, and the undashed form is rejected. A different well-formed id is trimmed and stored
// with its case kept, without touching profileName. A non-string role is dropped from the answer.
TEST_F(Renewal, GameIdentityAndRole) {
    sign_in("Alice");  // profileId 3f1c1b2e-6d0a-4b8e-9a51-0c2d4e6f8a10
    const std::string before = read_file(auth_file());
    auto answer_with = [](nlohmann::json user) {
        return ScriptedAnswer::json(200, {{"ok", true}, {"user", std::move(user)}});
    };
    script({answer_with({{"gameId", " 3F1C1B2E-6D0A-4B8E-9A51-0C2D4E6F8A10 "}})});
    renew();
    EXPECT_EQ(read_file(auth_file()), before);
    script({answer_with({{"gameId", "3f1c1b2e6d0a4b8e9a510c2d4e6f8a10"}})});
    renew();
    EXPECT_EQ(read_file(auth_file()), before);
    script({answer_with({{"gameId", " 7A2B9C4D-1e3f-4a5b-8c6d-9e0f1a2b3c4d"}, {"role", 7}})});
    auto answer = renew();
    EXPECT_FALSE(answer.contains("role"));
    EXPECT_EQ(auth_content()["profileId"], "7A2B9C4D-1e3f-4a5b-8c6d-9e0f1a2b3c4d");
    EXPECT_EQ(auth_content()["profileName"], "Alice");
}

TEST_F(Renewal, CommandAnnouncesATerminalRefusalOnce) {
    sign_in("Alice");
    // After the refresh token is removed, both calls return NO_REFRESH_TOKEN as an ok result, yet
    // only one event, with an empty target, and one log line follow.
    ASSERT_EQ((*refresh_session(context))["ok"], true);  // clears any earlier announcement
    (void)store->remove(KEYRING_REFRESH_SERVICE, "Alice");
    for (int i = 0; i < 2; ++i) {
        auto answer = refresh_session(context);
        ASSERT_TRUE(answer.ok());
        EXPECT_EQ(*answer, (nlohmann::json{{"ok", false}, {"error", "NO_REFRESH_TOKEN"}}));
    }
    auto events = sink->events("launcher://session-expired");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].payload, "NO_REFRESH_TOKEN");
    EXPECT_EQ(events[0].target, "");
    EXPECT_EQ(CapturedLog::instance().lines_with("session lost: NO_REFRESH_TOKEN").size(), 1u);

    // A new sign-in and a successful refresh allow the next terminal refusal, here a 401, to be
    // announced again.
    sign_in("Alice");
    ASSERT_EQ((*refresh_session(context))["ok"], true);
    script({ScriptedAnswer::text(401, "")});
    EXPECT_EQ((*refresh_session(context))["error"], "SESSION_EXPIRED");
    EXPECT_EQ(sink->events("launcher://session-expired").size(), 2u);
}

// SERVER_BUSY and NO_AUTH_SERVER are not terminal, so neither raises a session-expired event.
TEST_F(Renewal, TransientRefusalsAreNeverAnnounced) {
    sign_in("Alice");
    ASSERT_EQ((*refresh_session(context))["ok"], true);
    script({ScriptedAnswer::text(500, ""), ScriptedAnswer::text(500, ""),
            ScriptedAnswer::text(500, "")});
    EXPECT_EQ((*refresh_session(context))["error"], "SERVER_BUSY");
    write_modes("");
    EXPECT_EQ((*refresh_session(context))["error"], "NO_AUTH_SERVER");
    EXPECT_TRUE(sink->events("launcher://session-expired").empty());
}

// NOT_LOGGED_IN is terminal, but with only a "main" window no event is recorded.
TEST_F(Renewal, NoAuthWindowNoEvent) {
    sign_in("Alice");
    ASSERT_EQ((*refresh_session(context))["ok"], true);
    sink->windows = {"main"};
    fs::remove(auth_file());
    EXPECT_EQ((*refresh_session(context))["error"], "NOT_LOGGED_IN");
    EXPECT_TRUE(sink->events("launcher://session-expired").empty());
}

// Eight threads share one snapshot: a single /refresh is made, every caller reports success and
// the generation advances by exactly one.
TEST_F(Renewal, ConcurrentRenewalsWithOneSnapshotMakeOneExchange) {
    sign_in("Alice");
    const std::uint64_t snapshot = SESSION_GENERATION.load();
    constexpr int kCallers = 8;
    std::vector<int> renewed(kCallers, 0);
    std::vector<std::thread> callers;
    for (int i = 0; i < kCallers; ++i) {
        callers.emplace_back([&, i] { renewed[i] = renew_session_once(context, snapshot); });
    }
    for (auto& caller : callers) {
        caller.join();
    }
    EXPECT_EQ(requests_to("/refresh"), 1u);
    EXPECT_EQ(renewed, std::vector<int>(kCallers, 1));
    EXPECT_EQ(SESSION_GENERATION.load(), snapshot + 1);
}

// The server rotates refresh tokens: renewals that race through every path must each send the
// token the previous one stored, so none is refused and the player stays signed in.
TEST_F(Renewal, RacingRenewalsOfEveryPathKeepTheSession) {
    sign_in("Alice");
    std::vector<std::thread> callers;
    std::vector<std::string> answers(6);
    for (std::size_t i = 0; i < answers.size(); ++i) {
        callers.emplace_back([&, i] {
            // Even callers use refresh_session and odd callers read the generation at call time,
            // so several exchanges may occur. The test only requires that every caller succeeds
            // and that the server still accepts the final stored refresh token.
            if (i % 2 == 0) {
                answers[i] = (*refresh_session(context)).dump();
            } else {
                answers[i] =
                    renew_session_once(context, SESSION_GENERATION.load()) ? "true" : "false";
            }
        });
    }
    for (auto& caller : callers) {
        caller.join();
    }
    for (const auto& answer : answers) {
        EXPECT_TRUE(answer == "true" || answer.find("\"ok\":true") != std::string::npos) << answer;
    }
    EXPECT_TRUE(
        server.accounts().account_of_refresh_token(*entry(KEYRING_REFRESH_SERVICE, "Alice")));
}

// A failed renewal does not advance the generation, so each 401 retry with the same snapshot sends
// a request. After the third call succeeds, the fourth is satisfied without a request, leaving the
// count at 3.
TEST_F(Renewal, FailedRenewalsAreEachTriedInTurn) {
    sign_in("Alice");
    const std::uint64_t snapshot = SESSION_GENERATION.load();
    script({ScriptedAnswer::text(401, ""), ScriptedAnswer::text(401, "")});
    EXPECT_FALSE(renew_session_once(context, snapshot));
    EXPECT_FALSE(renew_session_once(context, snapshot));
    EXPECT_EQ(requests_to("/refresh"), 2u);
    EXPECT_TRUE(renew_session_once(context, snapshot));
    EXPECT_TRUE(renew_session_once(context, snapshot));
    EXPECT_EQ(requests_to("/refresh"), 3u);
}

// A stale snapshot returns the already renewed session without a second exchange, while a 401 on a
// current snapshot returns nothing.
TEST_F(Renewal, StoredSessionAfterRenewal) {
    sign_in("Alice");
    const std::uint64_t snapshot = SESSION_GENERATION.load();
    auto renewed = renew_stored_session(context, snapshot);
    ASSERT_TRUE(renewed);
    EXPECT_EQ(renewed->profile_name, "Alice");
    EXPECT_EQ(renewed->token, entry(KEYRING_SERVICE, "Alice"));
    auto stale = renew_stored_session(context, snapshot);
    ASSERT_TRUE(stale);
    EXPECT_EQ(stale->token, renewed->token);
    EXPECT_EQ(requests_to("/refresh"), 1u);
    script({ScriptedAnswer::text(401, "")});
    EXPECT_FALSE(renew_stored_session(context, SESSION_GENERATION.load()));
}

}  // namespace
}  // namespace kelvaran::testing
