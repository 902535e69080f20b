/*
 * Tests of the bearer-authenticated requests. auth_api_request sends the stored session token to
 * the auth server. A 401 or 403 that names no known refusal code makes it renew the session once
 * through /refresh and repeat the request once. website_api_request goes to the manifest's origin,
 * and sso_request makes one GET with no token. authed_request_blocking sends plain http only to a
 * loopback address and drops the token on a redirect to another origin. Almost every test first
 * signs the account in through the fixture; the checks count requests that reached the fake
 * servers.
 */
#include "auth/authed_request.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "account_test_support.hpp"
#include "auth/renewal.hpp"
#include "auth/server_url.hpp"
#include "auth/url_edit.hpp"

namespace kelvaran::testing {
namespace {

using nlohmann::json;

// The same path serves post_ticket and the request counts, so a count always refers to the route
// that was posted to.
constexpr const char* kTicketPath = "/session/join-ticket";

class AuthedRequests : public AccountHome {
  protected:
    // No query pair and a fixed JSON body, so a test can compare the sent body with an exact
    // value.
    Result<json> post_ticket() {
        return auth_api_request(runtime, "POST", kTicketPath, std::nullopt,
                                json{{"serverId", "survival"}});
    }
    std::string bearer_of(const RecordedRequest& request) {
        return request.header("Authorization");
    }
};

// The bearer must be the very token the credential store holds for the account after sign_in, and
// the body must go out as JSON.
TEST_F(AuthedRequests, SendsTheBearerAndAnswersTheBody) {
    sign_in("Alice");
    auto answer = post_ticket();
    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_EQ((*answer)["ok"], true);
    const auto sent = server.server().requests_to(kTicketPath).at(0);
    EXPECT_EQ(bearer_of(sent), "Bearer " + *entry(KEYRING_SERVICE, "Alice"));
    EXPECT_EQ(sent.header("Content-Type"), "application/json");
    EXPECT_EQ(json::parse(sent.body), (json{{"serverId", "survival"}}));
}

// Both a missing token and a token of the "server:" form, which the login tests store for sessions
// without a real token, end as kNotLoggedIn, and neither one reaches the server.
TEST_F(AuthedRequests, NobodySignedInSendsNothing) {
    EXPECT_EQ(post_ticket().error(), kNotLoggedIn);
    sign_in("Alice");
    ASSERT_TRUE(store_session_token(context, "Alice", "server:3f1c1b2e").ok());
    EXPECT_EQ(post_ticket().error(), kNotLoggedIn);
    EXPECT_EQ(requests_to(kTicketPath), 0u);
}

// A set body means success is expected; otherwise error is a prefix, because the JSON parser's
// message starts with its exception tag. In the table, a 401 or 403 whose error is CHAT_MUTED or
// CARD_RATING_NOT_ELIGIBLE is handed back as the body (1 request, 0 renewals). So is any parsed
// JSON body with another status, such as the 500. Any other 401 or 403, including a non-string
// error or a non-JSON body, is renewed and repeated (2 requests, 1 renewal).
TEST_F(AuthedRequests, StatusTable) {
    struct Case {
        const char* what;
        ScriptedAnswer answer;
        std::optional<json> body;          // the answer
        std::optional<std::string> error;  // or the error (a prefix for the JSON reader's)
        std::size_t requests;
        std::size_t renewals;
    };
    const json muted = {{"ok", false}, {"error", "CHAT_MUTED"}};
    const json rating = {{"ok", false}, {"error", "CARD_RATING_NOT_ELIGIBLE"}};
    const json busy = {{"ok", false}, {"error", "BUSY"}};
    const std::vector<Case> cases = {
        {"403 muted", ScriptedAnswer::json(403, muted), muted, {}, 1, 0},
        {"401 rating", ScriptedAnswer::json(401, rating), rating, {}, 1, 0},
        {"500 JSON", ScriptedAnswer::json(500, busy), busy, {}, 1, 0},
        {"404 HTML",
         ScriptedAnswer::text(404, "<html>nope</html>", "text/html"),
         {},
         "[json.exception.parse_error",
         1,
         0},
        {"403 other code",
         ScriptedAnswer::json(403, {{"error", "FORBIDDEN"}}),
         json{{"ok", true}},
         {},
         2,
         1},
        {"401 not JSON", ScriptedAnswer::text(401, "denied"), json{{"ok", true}}, {}, 2, 1},
        {"403 muted as a number",
         ScriptedAnswer::json(403, {{"error", 7}}),
         json{{"ok", true}},
         {},
         2,
         1},
    };
    for (const auto& c : cases) {
        // The account is signed in again on each pass, so every case starts from a token the
        // server accepts whatever the previous case renewed, and the counts are cleared so they
        // belong to this case alone.
        sign_in("Alice");
        server.server().clear_requests();
        server.answer_next("POST", kTicketPath, {c.answer});
        auto answer = post_ticket();
        if (c.body) {
            ASSERT_TRUE(answer.ok()) << c.what << ": " << answer.error();
            // The repeat of a renewed request is answered by the fake server's own route, so only
            // its ok field is fixed; the other cases return the scripted body unchanged.
            if (c.body == json{{"ok", true}}) {
                EXPECT_EQ((*answer)["ok"], true) << c.what;
            } else {
                EXPECT_EQ(*answer, *c.body) << c.what;
            }
        } else {
            ASSERT_FALSE(answer.ok()) << c.what;
            EXPECT_TRUE(answer.error().starts_with(*c.error)) << c.what << ": " << answer.error();
        }
        EXPECT_EQ(requests_to(kTicketPath), c.requests) << c.what;
        EXPECT_EQ(requests_to("/refresh"), c.renewals) << c.what;
        // Drops any scripted answer a case left unused so it cannot answer the next case.
        server.clear_scripts();
    }
}

// The repeat must carry the token written by the renewal, not the stale one: this shows the store
// is updated before the second request is made.
TEST_F(AuthedRequests, StaleTokenRenewsOnceAndRepeatsWithTheNewToken) {
    sign_in("Alice");
    const std::string stale = *entry(KEYRING_SERVICE, "Alice");
    revoke_stored_token("Alice");
    auto answer = post_ticket();
    ASSERT_TRUE(answer.ok()) << answer.error();
    const auto sent = server.server().requests_to(kTicketPath);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(bearer_of(sent[0]), "Bearer " + stale);
    EXPECT_EQ(bearer_of(sent[1]), "Bearer " + *entry(KEYRING_SERVICE, "Alice"));
    EXPECT_NE(bearer_of(sent[1]), bearer_of(sent[0]));
    EXPECT_EQ(requests_to("/refresh"), 1u);
}

// A refusal of the repeated request ends the call with kUnauthorized after exactly two requests
// and one renewal, so the renewal never loops.
TEST_F(AuthedRequests, RefusedAgainAfterTheRenewalIsFinal) {
    sign_in("Alice");
    server.answer_always("POST", kTicketPath, ScriptedAnswer::json(401, {{"ok", false}}));
    EXPECT_EQ(post_ticket().error(), kUnauthorized);
    EXPECT_EQ(requests_to(kTicketPath), 2u);
    EXPECT_EQ(requests_to("/refresh"), 1u);
}

// When /refresh itself is refused, the original request is not repeated: one ticket request, then
// kUnauthorized.
TEST_F(AuthedRequests, FailedRenewalEndsAfterOneRequest) {
    sign_in("Alice");
    revoke_stored_token("Alice");
    server.answer_next("POST", "/refresh", {ScriptedAnswer::json(401, {{"ok", false}})});
    EXPECT_EQ(post_ticket().error(), kUnauthorized);
    EXPECT_EQ(requests_to(kTicketPath), 1u);
}

// Requests refused at the same moment under one renewal generation share one renewal, and each
// is repeated once with the renewed token.
TEST_F(AuthedRequests, ConcurrentRefusalsShareOneRenewal) {
    constexpr int kCallers = 4;
    std::mutex mutex;
    std::condition_variable all_arrived;
    int stale_arrivals = 0;
    // Requests with an accepted token succeed at once. Stale ones block until all kCallers stale
    // requests have arrived, bounded by 10 s so a broken run does not hang, and then all are
    // refused together.
    server.server().on("GET", "/api/gate", [&](const RecordedRequest& request) {
        if (server.accounts().account_of_request(request)) {
            return ScriptedAnswer::json(200, {{"ok", true}});
        }
        std::unique_lock lock(mutex);
        ++stale_arrivals;
        all_arrived.notify_all();
        // Every caller is refused only once all of them were: none can see a renewed token.
        all_arrived.wait_for(lock, std::chrono::seconds(10),
                             [&] { return stale_arrivals >= kCallers; });
        return ScriptedAnswer::json(401, {{"ok", false}});
    });
    sign_in("Alice");
    revoke_stored_token("Alice");
    std::vector<std::string> outcomes(kCallers);
    std::vector<std::thread> callers;
    for (int i = 0; i < kCallers; ++i) {
        // Each thread writes only its own slot of outcomes, so the vector needs no lock; join
        // makes the writes visible before the check.
        callers.emplace_back([&, i] {
            auto answer = auth_api_request(runtime, "GET", "/api/gate", std::nullopt, std::nullopt);
            outcomes[i] = answer ? answer->dump() : answer.error();
        });
    }
    for (auto& caller : callers) {
        caller.join();
    }
    EXPECT_EQ(outcomes, std::vector<std::string>(kCallers, R"({"ok":true})"));
    EXPECT_EQ(requests_to("/refresh"), 1u);
    // Four stale requests plus four repeats gives 2 × 4 = 8, with one renewal for all of them.
    EXPECT_EQ(requests_to("/api/gate"), 2u * kCallers);
}

// The path's own query (page=2) is kept and q is added to it; the server must decode q back to the
// exact original text.
TEST_F(AuthedRequests, QueryPairIsFormEncoded) {
    sign_in("Alice");
    server.server().on("GET", "/api/echo", ScriptedAnswer::json(200, {{"ok", true}}));
    auto answer = auth_api_request(runtime, "GET", "/api/echo?page=2", QueryPair{"q", "a b&c=d/é"},
                                   std::nullopt);
    ASSERT_TRUE(answer.ok()) << answer.error();
    const auto sent = server.server().requests_to("/api/echo").at(0);
    EXPECT_EQ(sent.query.count("page"), 1u);
    ASSERT_EQ(sent.query.count("q"), 1u);
    EXPECT_EQ(sent.query.find("q")->second, "a b&c=d/é");

    // Form encoding: a space becomes +, & becomes %26, ~ becomes %7E while * stays. A fragment
    // stays after the new pair, and a bare trailing ? takes the pair with no &.
    EXPECT_EQ(with_query_pair("https://h/p", "q", "a b&c"), "https://h/p?q=a+b%26c");
    EXPECT_EQ(with_query_pair("https://h/p?x=1#top", "k", "~*"), "https://h/p?x=1&k=%7E*#top");
    EXPECT_EQ(with_query_pair("https://h/p?", "k", "v"), "https://h/p?k=v");
}

// With no authServer and no usable website URL (a relative manifestUrl still gives
// NO_WEBSITE_URL), each call fails before reading the store, so the read counter stays at 0.
TEST_F(AuthedRequests, ConfigurationErrorsComeBeforeTheCredentialStore) {
    sign_in("Alice");
    write_modes("");
    counting->reads = 0;
    EXPECT_EQ(post_ticket().error(), kNoAuthServer);
    EXPECT_EQ(website_api_request(runtime, "GET", "/api/me", std::nullopt).error(),
              "NO_WEBSITE_URL");
    write_modes(R"("manifestUrl": "manifest.json", )");
    EXPECT_EQ(website_api_request(runtime, "GET", "/api/me", std::nullopt).error(),
              "NO_WEBSITE_URL");
    EXPECT_EQ(counting->reads, 0);
}

TEST_F(AuthedRequests, WebsiteRequestGoesToTheManifestOrigin) {
    sign_in("Alice");
    auto answer = website_api_request(runtime, "GET", "/api/me", std::nullopt);
    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_EQ((*answer)["user"]["username"], "Alice");
    EXPECT_EQ(website_requests_to("/api/me"), 1u);
}

// The token is passed directly here, so these checks cover only the URL rules of
// authed_request_blocking and do not involve the store.
TEST_F(AuthedRequests, TheTokenTravelsOnlyEncryptedAndNeverToAnotherHost) {
    sign_in("Alice");
    const std::string token = *entry(KEYRING_SERVICE, "Alice");
    // A name is not a loopback address: plain http to it carries no token, and nothing is sent.
    auto insecure = authed_request_blocking(
        {"GET", "http://localhost:" + std::to_string(server.server().port()) + "/api/me", {}, {}},
        token);
    EXPECT_EQ(insecure.error(), kInsecureBearerUrl);
    EXPECT_TRUE(server.server().requests().empty());

    // A redirect to another port of the same address arrives without the header.
    website.server().on("GET", "/api/moved",
                        ScriptedAnswer::redirect(302, server.server().base_url() + "/api/landed"));
    server.server().on("GET", "/api/landed", ScriptedAnswer::json(200, {{"landed", true}}));
    auto moved =
        authed_request_blocking({"GET", website.server().base_url() + "/api/moved", {}, {}}, token);
    ASSERT_TRUE(moved.ok()) << moved.error();
    EXPECT_EQ((*moved)["landed"], true);
    EXPECT_EQ(website.server().requests_to("/api/moved").at(0).header("Authorization"),
              "Bearer " + token);
    EXPECT_EQ(server.server().requests_to("/api/landed").at(0).header("Authorization"), "");
}

// The JSON body of a 500 answer is returned as a success, with no Authorization header and no
// retry. A non-JSON 502 body fails, and without an authServer the call fails with kNoAuthServer
// before any request is sent.
TEST_F(AuthedRequests, SsoRequestIsOneUnauthenticatedGet) {
    sign_in("Alice");
    server.answer_next("GET", "/launcher/website-sso/init",
                       {ScriptedAnswer::json(500, {{"ok", false}, {"error", "DOWN"}})});
    auto answer = sso_request(runtime, "/launcher/website-sso/init");
    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_EQ(*answer, (json{{"ok", false}, {"error", "DOWN"}}));
    const auto sent = server.server().requests_to("/launcher/website-sso/init");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].header("Authorization"), "");

    server.answer_next("GET", "/launcher/website-sso/init", {ScriptedAnswer::text(502, "<html>")});
    EXPECT_FALSE(sso_request(runtime, "/launcher/website-sso/init").ok());
    EXPECT_EQ(requests_to("/launcher/website-sso/init"), 2u);
    write_modes("");
    EXPECT_EQ(sso_request(runtime, "/x").error(), kNoAuthServer);
}

}  // namespace
}  // namespace kelvaran::testing
