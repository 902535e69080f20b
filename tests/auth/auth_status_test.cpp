/*
 * Tests three readers. get_auth_status reports who is signed in from auth.json and the credential
 * store. fetch_me_blocking makes a GET to the base URL's /api/me with the stored bearer token and
 * retries some statuses with pauses on the fixture clock. get_vesko_shards reads the balance from
 * the fake website and answers 0 on any problem. All fixtures come from AccountHome, whose fake
 * account server and website share one account directory.
 */
#include "auth/auth_status.hpp"

#include <gtest/gtest.h>

#include "account_test_support.hpp"

namespace kelvaran::testing {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

class AuthStatusTest : public AccountHome {};

TEST_F(AuthStatusTest, WhoIsSignedInFromTheFileAndTheStore) {
    struct Case {
        const char* what;
        std::optional<std::string> file;
        std::optional<std::string> token;  // stored for "Alice"
        json expected;
    };
    // loggedIn needs both a string profileName and a stored entry for it. The placeholder
    // "server:abc" counts here, and profileId is reported untrimmed. Non-string names and a
    // non-object file give nulls.
    const std::vector<Case> cases = {
        {"no file",
         {},
         {},
         {{"loggedIn", false}, {"profileName", nullptr}, {"profileId", nullptr}}},
        {"only an id",
         R"({"profileId": " id-1 "})",
         "tok",
         {{"loggedIn", false}, {"profileName", nullptr}, {"profileId", " id-1 "}}},
        {"an array",
         R"(["Alice"])",
         "tok",
         {{"loggedIn", false}, {"profileName", nullptr}, {"profileId", nullptr}}},
        {"names of other types",
         R"({"profileName": 5, "profileId": true})",
         "tok",
         {{"loggedIn", false}, {"profileName", nullptr}, {"profileId", nullptr}}},
        {"no entry",
         R"({"profileName": "Alice", "profileId": "x"})",
         {},
         {{"loggedIn", false}, {"profileName", "Alice"}, {"profileId", "x"}}},
        {"a placeholder counts",
         R"({"profileName": "Alice"})",
         "server:abc",
         {{"loggedIn", true}, {"profileName", "Alice"}, {"profileId", nullptr}}},
        {"a token",
         R"({"profileName": "Alice", "profileId": "x"})",
         "tok",
         {{"loggedIn", true}, {"profileName", "Alice"}, {"profileId", "x"}}},
    };
    for (const auto& c : cases) {
        fs::remove(auth_file());
        (void)store->remove(KEYRING_SERVICE, "Alice");
        if (c.file) {
            write_file(auth_file(), *c.file);
        }
        if (c.token) {
            ASSERT_TRUE(store_session_token(context, "Alice", *c.token).ok());
        }
        auto status = get_auth_status(runtime);
        ASSERT_TRUE(status.ok()) << c.what << ": " << status.error();
        EXPECT_EQ(to_json(*status), c.expected) << c.what;
        // The stored token must never appear in the status JSON.
        EXPECT_EQ(to_json(*status).dump().find("tok"), std::string::npos) << c.what;
    }
    write_file(auth_file(), "{");
    EXPECT_FALSE(get_auth_status(runtime).ok());
    // Status is answered from local files only, so the account server saw no request.
    EXPECT_TRUE(server.server().requests().empty());
}

class MeCheckTest : public AccountHome {
  protected:
    // Uses Alice's stored token and the fixture clock, which records each pause so the delays can
    // be compared.
    MeCheck check(const std::string& base) {
        return fetch_me_blocking(base, *entry(KEYRING_SERVICE, "Alice"), clock);
    }
    std::string base() const { return website.server().base_url(); }
};

TEST_F(MeCheckTest, StatusesAndRetries) {
    sign_in("Alice");
    struct Case {
        const char* what;
        std::vector<ScriptedAnswer> answers;
        bool answered;
        std::uint16_t status;
        std::size_t requests;
        std::vector<std::chrono::milliseconds> pauses;
    };
    // Without a script the website answers 200. A 401 is not retried. Two 503s then 200 take three
    // requests with pauses of 300 ms then 600 ms. Three 429s stop at the third, still answered
    // with 429.
    const std::vector<Case> cases = {
        {"200", {}, true, 200, 1, {}},
        {"401", {ScriptedAnswer::json(401, {})}, true, 401, 1, {}},
        {"503, 503, 200",
         {ScriptedAnswer::text(503, ""), ScriptedAnswer::text(503, "")},
         true,
         200,
         3,
         {300ms, 600ms}},
        {"429 three times",
         {ScriptedAnswer::text(429, ""), ScriptedAnswer::text(429, ""),
          ScriptedAnswer::text(429, "")},
         true,
         429,
         3,
         {300ms, 600ms}},
    };
    for (const auto& c : cases) {
        website.server().clear_requests();
        website.clear_scripts();
        website.answer_next("GET", "/api/me", c.answers);
        // The clock's pauses accumulate across cases, so only those added by this case are
        // compared.
        const auto before = clock.pauses().size();
        const MeCheck result = check(base());
        EXPECT_EQ(result.answered, c.answered) << c.what;
        EXPECT_EQ(result.status, c.status) << c.what;
        EXPECT_EQ(website_requests_to("/api/me"), c.requests) << c.what;
        const auto pauses = clock.pauses();
        EXPECT_EQ(std::vector(pauses.begin() + static_cast<long>(before), pauses.end()), c.pauses)
            << c.what;
    }
}

TEST_F(MeCheckTest, GoesToTheOriginsApiMeWithoutTheQuery) {
    sign_in("Alice");
    // A base with path and query still sends a request to /api/me with no query string.
    EXPECT_TRUE(check(base() + "/x?y=1").answered);
    const auto sent = website.server().requests_to("/api/me");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(sent[0].query.empty());
    EXPECT_EQ(sent[0].header("Authorization"), "Bearer " + *entry(KEYRING_SERVICE, "Alice"));
}

TEST_F(MeCheckTest, NotAnswered) {
    sign_in("Alice");
    EXPECT_FALSE(check("not a url").answered);
    // With the host written as localhost instead of the server's address, nothing reaches the
    // server and the check is unanswered.
    EXPECT_FALSE(check("http://localhost:" + std::to_string(website.server().port())).answered);
    EXPECT_TRUE(website.server().requests().empty());
    website.server().stop();
    EXPECT_FALSE(check(base()).answered);
    // A stopped server takes three failed attempts. Comparing the clock's whole list also shows
    // that the two earlier unanswered checks never paused.
    EXPECT_EQ(clock.pauses(), (std::vector<std::chrono::milliseconds>{300ms, 600ms}));
}

class VeskoShardsTest : public AccountHome {};

TEST_F(VeskoShardsTest, BalanceTable) {
    struct Case {
        const char* what;
        std::string body;
        std::int64_t balance;
    };
    // Only an integer number under "vesko_shards" that fits in int64 counts. 9223372036854775808
    // overflows, 12.0 is not an integer, and a quoted "12" is a string, so each of these gives 0.
    const std::vector<Case> cases = {
        {"1250", R"({"vesko_shards": 1250})", 1250},
        {"negative", R"({"ok": true, "vesko_shards": -3})", -3},
        {"largest", R"({"vesko_shards": 9223372036854775807})", 9223372036854775807},
        {"past the largest", R"({"vesko_shards": 9223372036854775808})", 0},
        {"fractional form", R"({"vesko_shards": 12.0})", 0},
        {"a string", R"({"vesko_shards": "12"})", 0},
        {"missing", R"({"balance": 12})", 0},
        {"not an object", R"([12])", 0},
        {"not JSON", "<html>", 0},
    };
    sign_in("Alice");
    for (const auto& c : cases) {
        website.answer_next("GET", kVeskoShardsPath, {ScriptedAnswer::text(200, c.body)});
        EXPECT_EQ(get_vesko_shards(runtime), c.balance) << c.what;
    }
}

TEST_F(VeskoShardsTest, FromTheWebsiteOrZero) {
    // When not signed in the answer is 0 and the website receives no request.
    EXPECT_EQ(get_vesko_shards(runtime), 0);  // not signed in
    EXPECT_EQ(website_requests_to(kVeskoShardsPath), 0u);
    sign_in("Alice");
    website.set_vesko_shards("Alice", 4200);
    EXPECT_EQ(get_vesko_shards(runtime), 4200);
    // A stale token is renewed once, then the balance comes.
    revoke_stored_token("Alice");
    EXPECT_EQ(get_vesko_shards(runtime), 4200);
    EXPECT_EQ(requests_to("/refresh"), 1u);
    write_config("");
    // write_modes("") overwrites the config just written, leaving no website configured, so the
    // balance falls back to 0.
    write_modes("");
    EXPECT_EQ(get_vesko_shards(runtime), 0);
}

}  // namespace
}  // namespace kelvaran::testing
