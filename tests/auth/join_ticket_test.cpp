/*
 * Tests of join-ticket requests. join_ticket_request posts the server id to kJoinTicketPath with
 * the account's stored bearer token. It retries busy answers through with_http_retry, using the
 * context's clock for the pauses. JoinTicketProvider wraps the request and renews the session once
 * after a 401. The tests cover how the answer's ticket is validated, which answers are fatal or
 * status errors, and which stored tokens are refused before anything is sent. The fixture signs
 * accounts in and counts the requests that reach the fake server.
 */
#include "auth/join_ticket.hpp"

#include <gtest/gtest.h>

#include "account_test_support.hpp"
#include "auth/renewal.hpp"

namespace kelvaran::testing {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

class JoinTickets : public AccountHome {
  protected:
    // Builds the server config directly from the fake server's port instead of reading modes.json,
    // so these tests do not depend on the configured authServer.
    ServerConfig account_server() const {
        ServerConfig config;
        config.host = "127.0.0.1";
        config.port = server.server().port();
        return config;
    }
    // Defaults to the Alice account and the server id "survival-1", which the first test expects
    // in the JSON body.
    RetryResult<std::string> request(const std::string& account = "Alice") {
        return join_ticket_request(context, account_server(), account, "survival-1");
    }
    void script(std::vector<ScriptedAnswer> answers) {
        server.answer_next("POST", kJoinTicketPath, std::move(answers));
    }
    std::size_t tickets_asked() const { return requests_to(kJoinTicketPath); }
};

TEST_F(JoinTickets, SendsTheServerIdWithTheBearer) {
    sign_in("Alice");
    auto ticket = request();
    ASSERT_TRUE(ticket.ok()) << ticket.error().text();
    EXPECT_TRUE(ticket->starts_with("jt-"));
    const auto sent = server.server().requests_to(kJoinTicketPath).at(0);
    EXPECT_EQ(sent.header("Authorization"), "Bearer " + *entry(KEYRING_SERVICE, "Alice"));
    EXPECT_EQ(sent.body, R"({"serverId":"survival-1"})");
}

// Every case must fail after exactly one request. A 200 or 201 answer without a non-empty string
// ticket, or one that is not an object, is Fatal with kMissingTicket. A non-JSON body is Fatal.
// 401, 403 and 499 are HttpStatus errors whose message carries the reason phrase, or "<unknown
// status code>" for 499.
TEST_F(JoinTickets, AnswersThatEndAtOnce) {
    struct Case {
        const char* what;
        ScriptedAnswer answer;
        RetryError::Kind kind;
        std::string message;  // a prefix
    };
    const std::vector<Case> cases = {
        {"empty ticket", ScriptedAnswer::json(200, {{"ticket", ""}}), RetryError::Kind::Fatal,
         kMissingTicket},
        {"ticket not a string", ScriptedAnswer::json(201, {{"ticket", 5}}), RetryError::Kind::Fatal,
         kMissingTicket},
        {"array", ScriptedAnswer::json(200, json::array({"t"})), RetryError::Kind::Fatal,
         kMissingTicket},
        {"plain text", ScriptedAnswer::text(200, "ticket"), RetryError::Kind::Fatal,
         "join-ticket response not JSON: "},
        {"401", ScriptedAnswer::json(401, {{"ok", false}}), RetryError::Kind::HttpStatus,
         "join-ticket server returned 401 Unauthorized"},
        {"403", ScriptedAnswer::json(403, {{"ok", false}}), RetryError::Kind::HttpStatus,
         "join-ticket server returned 403 Forbidden"},
        {"499", ScriptedAnswer::json(499, {{"ok", false}}), RetryError::Kind::HttpStatus,
         "join-ticket server returned 499 <unknown status code>"},
    };
    // One sign-in is enough for every case because none of them renews the token; the requests are
    // cleared per case so tickets_asked is exactly 1.
    sign_in("Alice");
    for (const auto& c : cases) {
        server.server().clear_requests();
        script({c.answer});
        auto ticket = request();
        ASSERT_FALSE(ticket.ok()) << c.what;
        EXPECT_EQ(ticket.error().kind, c.kind) << c.what;
        EXPECT_TRUE(ticket.error().message.starts_with(c.message))
            << c.what << ": " << ticket.error().message;
        EXPECT_EQ(tickets_asked(), 1u) << c.what;
    }
    // The PausingClock is the context's sleeper, so an empty pause list, together with no
    // "[RETRY]" log line, shows that nothing here was retried.
    EXPECT_TRUE(clock.pauses().empty());
    EXPECT_TRUE(CapturedLog::instance().lines_with("[RETRY]").empty());
}

TEST_F(JoinTickets, BusyTwiceThenATicket) {
    sign_in("Alice");
    // Only two answers are scripted; the third request reaches the fake server's normal route,
    // which issues a ticket.
    script({ScriptedAnswer::text(503, ""), ScriptedAnswer::text(503, "")});
    auto ticket = request();
    ASSERT_TRUE(ticket.ok()) << ticket.error().text();
    EXPECT_EQ(tickets_asked(), 3u);
    // The pauses come from the context's PausingClock, in the same 300 then 600 ms sequence the
    // retry tests expect.
    EXPECT_EQ(clock.pauses(), (std::vector<std::chrono::milliseconds>{300ms, 600ms}));
    const auto lines = CapturedLog::instance().lines_with("[RETRY] join-ticket attempt");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("(HTTP 503: join-ticket server returned 503 Service Unavailable)"),
              std::string::npos)
        << lines[0];
}

// Without a sign-in there is no keyring token. A "server:" value counts as an SSO-only session and
// a PHC hash string counts as a local account. Each one is a Fatal error, and no ticket request is
// sent.
TEST_F(JoinTickets, SessionsWithoutABearerTokenSendNothing) {
    EXPECT_EQ(request().error().message, kNoKeyringToken);
    ASSERT_TRUE(store_session_token(context, "Alice", "server:3f1c1b2e").ok());
    EXPECT_EQ(request().error().message, kSsoOnlySession);
    ASSERT_TRUE(
        store_session_token(context, "Alice", "$argon2id$v=19$m=19456,t=2,p=1$c2FsdA$aGFzaA").ok());
    EXPECT_EQ(request().error().message, kLocalAccountSession);
    EXPECT_EQ(request().error().kind, RetryError::Kind::Fatal);
    EXPECT_EQ(tickets_asked(), 0u);
}

// With a revoked token the provider gets a 401, renews once and repeats: 2 ticket requests, 1
// refresh.
TEST_F(JoinTickets, ProviderRenewsOnceOnA401) {
    sign_in("Alice");
    revoke_stored_token("Alice");
    const JoinTicketProvider provider(context, account_server(), "Alice");
    auto ticket = provider.provide_join_ticket("survival-1");
    ASSERT_TRUE(ticket.ok()) << ticket.error();
    EXPECT_EQ(tickets_asked(), 2u);
    EXPECT_EQ(requests_to("/refresh"), 1u);

    // The counts are cleared, so the 2 and 1 below belong to the second call alone: it renewed and
    // repeated once, and the repeated 401 was returned as the status message.
    server.server().clear_requests();
    server.answer_always("POST", kJoinTicketPath, ScriptedAnswer::json(401, {{"ok", false}}));
    ticket = provider.provide_join_ticket("survival-1");
    EXPECT_EQ(ticket.error(), "join-ticket server returned 401 Unauthorized");
    EXPECT_EQ(tickets_asked(), 2u);
    EXPECT_EQ(requests_to("/refresh"), 1u);
}

// A 403 is returned without a renewal (1 request, 0 refreshes). A 401 whose /refresh is refused
// ends with kSessionNotRenewed, leaving 2 ticket requests and 1 refresh in all.
TEST_F(JoinTickets, ProviderNeverRenewsForOtherRefusals) {
    sign_in("Alice");
    const JoinTicketProvider provider(context, account_server(), "Alice");
    script({ScriptedAnswer::json(403, {{"ok", false}})});
    EXPECT_EQ(provider.provide_join_ticket("x").error(),
              "join-ticket server returned 403 Forbidden");
    server.answer_next("POST", "/refresh", {ScriptedAnswer::json(401, {})});
    script({ScriptedAnswer::json(401, {{"ok", false}})});
    EXPECT_EQ(provider.provide_join_ticket("x").error(), kSessionNotRenewed);
    EXPECT_EQ(tickets_asked(), 2u);
    EXPECT_EQ(requests_to("/refresh"), 1u);
}

}  // namespace
}  // namespace kelvaran::testing
