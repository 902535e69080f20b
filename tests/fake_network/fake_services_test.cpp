// The fakes of the account server and the website, reached the way the launcher reaches them:
// through the HTTP client on the network's own https names, mapped to the fakes, trusting the
// test CA.
#include <gtest/gtest.h>

#include "fakes/fake_network.hpp"
#include "fakes/signing.hpp"
#include "models/remote_manifest.hpp"
#include "support/test_dirs.hpp"
#include "utils/http_client.hpp"
#include "utils/network_fixture.hpp"

namespace kelvaran::testing {
namespace {

class FakeServices : public ::testing::Test {
  protected:
    FakeServices()
        : network_(dir_ / "tls", options()),
          scoped_(network_settings(
              nullptr,
              {to_loopback(network_.account_host(), 443, network_.account_server().server().port()),
               to_loopback(network_.website_host(), 443, network_.website().server().port())},
              network_.ca_file())) {}

    static FakeNetworkOptions options() {
        FakeNetworkOptions options;
        TestAccount closed{"closed-one", "pw-closed", "00000000-0000-4000-8000-000000000001", {}};
        closed.closed = true;
        options.accounts.push_back(closed);
        options.personal_modes["demo"] = {demo_modes().front()};
        return options;
    }

    HttpResult<HttpResponse> send(std::string method, std::string url, nlohmann::json body = {},
                                  std::string token = {},
                                  std::optional<std::chrono::milliseconds> limit = {}) {
        if (!client_) {
            auto built = build_http_client(30);
            if (!built) {
                return fail(HttpError{HttpError::Kind::transport, built.error()});
            }
            client_ = std::move(built).value();
        }
        HttpRequest request;
        request.method = std::move(method);
        request.url = std::move(url);
        if (!body.is_null()) {
            request.body = body.dump();
            request.headers.push_back({"Content-Type", "application/json"});
        }
        if (!token.empty()) {
            request.headers.push_back({"Authorization", "Bearer " + token});
        }
        request.time_limit = limit;
        return client_->send(request);
    }

    static int status_of(const HttpResult<HttpResponse>& answer) {
        return answer ? answer->status : -1;
    }

    nlohmann::json post_account(const std::string& path, const nlohmann::json& body, int status) {
        auto answer = send("POST", network_.account_url(path), body);
        EXPECT_TRUE(answer) << path << ": " << (answer ? "" : answer.error().message);
        if (!answer) {
            return {};
        }
        EXPECT_EQ(answer->status, status) << path << " " << body.dump() << ": " << answer->body;
        return nlohmann::json::parse(answer->body);
    }

    std::string sign_in(const std::string& name) {
        auto session =
            post_account("/login", {{"identifier", name}, {"password", "demo-password"}}, 200);
        return session.value("token", "");
    }

    TempDir dir_;
    FakeNetwork network_;
    ScopedNetwork scoped_;
    // One client for the whole test.
    std::optional<HttpClient> client_;
};

TEST_F(FakeServices, SignInSecondFactorRefreshAndLogout) {
    // Names compare without regard to case; the answer spells the account's own.
    auto session =
        post_account("/login", {{"identifier", "DEMO"}, {"password", "demo-password"}}, 200);
    EXPECT_EQ(session["user"]["username"], "demo");
    EXPECT_EQ(session["expiresIn"], 3600);
    EXPECT_EQ(session["user"]["gameId"], "3f1c1b2e-6d0a-4b8e-9a51-0c2d4e6f8a10");

    struct Refusal {
        const char* path;
        nlohmann::json body;
        int status;
        const char* error;
    };
    const Refusal refusals[] = {
        {"/login", {{"identifier", "demo"}, {"password", "wrong"}}, 401, "INVALID_CREDENTIALS"},
        {"/login",
         {{"identifier", "nobody"}, {"password", "demo-password"}},
         401,
         "INVALID_CREDENTIALS"},
        {"/login",
         {{"identifier", "closed-one"}, {"password", "pw-closed"}},
         403,
         "ACCOUNT_CLOSED"},
        {"/login/totp", {{"totp_session", "unknown"}, {"code", "123456"}}, 401, "TOTP_EXPIRED"},
        {"/refresh", {{"refresh_token", "unknown"}}, 401, "SESSION_EXPIRED"},
    };
    for (const auto& refusal : refusals) {
        EXPECT_EQ(post_account(refusal.path, refusal.body, refusal.status)["error"], refusal.error)
            << refusal.path << " " << refusal.body.dump();
    }

    const std::string closed_refresh =
        network_.accounts().open_session(*network_.accounts().find("closed-one"))["refreshToken"];
    EXPECT_EQ(post_account("/refresh", {{"refresh_token", closed_refresh}}, 403)["error"],
              "ACCOUNT_CLOSED");

    // Second factor: a wrong code keeps the pending session, the right one opens a session.
    auto pending =
        post_account("/login", {{"identifier", "demo2fa"}, {"password", "demo-password"}}, 202);
    ASSERT_EQ(pending["error"], "TOTP_REQUIRED");
    const std::string handle = pending["totp_session"];
    EXPECT_EQ(
        post_account("/login/totp", {{"totp_session", handle}, {"code", "000000"}}, 401)["error"],
        "TOTP_INVALID");
    auto opened = post_account("/login/totp", {{"totp_session", handle}, {"code", "123456"}}, 200);
    EXPECT_EQ(opened["user"]["username"], "demo2fa");
    EXPECT_EQ(
        post_account("/login/totp", {{"totp_session", handle}, {"code", "123456"}}, 401)["error"],
        "TOTP_EXPIRED");

    // A refresh rotates the refresh token: the old one is spent.
    const std::string first_refresh = session["refreshToken"];
    auto renewed = post_account("/refresh", {{"refresh_token", first_refresh}}, 200);
    EXPECT_NE(renewed["token"], session["token"]);
    post_account("/refresh", {{"refresh_token", first_refresh}}, 401);

    // Logout revokes the bearer token; the website then refuses it.
    const std::string token = renewed["token"];
    EXPECT_EQ(status_of(send("GET", network_.website_url("/api/me"), {}, token)), 200);
    EXPECT_EQ(status_of(send("POST", network_.account_url("/logout"), {}, token)), 200);
    EXPECT_EQ(status_of(send("POST", network_.account_url("/logout"), {}, token)), 401);
    EXPECT_EQ(status_of(send("GET", network_.website_url("/api/me"), {}, token)), 401);
}

TEST_F(FakeServices, TheRequestLogRecordsTheBearerHeader) {
    const std::string token = sign_in("demo");
    ASSERT_FALSE(token.empty());
    network_.website().server().clear_requests();
    auto me = send("GET", network_.website_url("/api/me"), {}, token);
    ASSERT_TRUE(me);
    EXPECT_EQ(nlohmann::json::parse(me->body)["user"]["username"], "demo");
    const auto logged = network_.website().server().requests_to("/api/me");
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].method, "GET");
    EXPECT_EQ(logged[0].header("authorization"), "Bearer " + token);
    EXPECT_EQ(logged[0].header("Host"), network_.website_host());
}

TEST_F(FakeServices, ScriptedAnswersTripTimeOutsAndThenTheRouteRecovers) {
    ScriptedAnswer slow = ScriptedAnswer::json(200, {{"ok", true}});
    slow.delay = std::chrono::seconds(30);  // cut short when the fake stops
    const nlohmann::json body = {{"identifier", "demo"}, {"password", "demo-password"}};
    auto& fake = network_.account_server();
    // Every answer is slow: each attempt times out, and at least one reached the fake (on a
    // loaded machine the TLS connection alone may take up a first attempt's time).
    fake.answer_always("POST", "/login", slow);
    for (int attempt = 0; attempt < 5 && fake.server().requests_to("/login").empty(); ++attempt) {
        auto timed_out =
            send("POST", network_.account_url("/login"), body, {}, std::chrono::milliseconds(1000));
        ASSERT_FALSE(timed_out);
        EXPECT_EQ(timed_out.error().kind, HttpError::Kind::timed_out) << timed_out.error().message;
    }
    ASSERT_FALSE(fake.server().requests_to("/login").empty());

    fake.clear_scripts();
    fake.answer_next("POST", "/login", {ScriptedAnswer::json(503, {{"error", "BUSY"}})});
    EXPECT_EQ(status_of(send("POST", network_.account_url("/login"), body)), 503);
    EXPECT_EQ(status_of(send("POST", network_.account_url("/login"), body)), 200);

    ScriptedAnswer dropped;
    dropped.drop_connection = true;
    network_.website().answer_always("GET", kPublicManifestPath, dropped);
    EXPECT_FALSE(send("GET", network_.manifest_url()));
    EXPECT_FALSE(send("GET", network_.manifest_url()));
    network_.website().clear_scripts();
    EXPECT_EQ(status_of(send("GET", network_.manifest_url())), 200);
}

TEST_F(FakeServices, ManifestsAreSignedOverTheServedBytesAndListTheModes) {
    auto document = send("GET", network_.manifest_url());
    auto signature = send("GET", network_.manifest_url() + ".sig");
    ASSERT_TRUE(document && signature);
    EXPECT_TRUE(
        p256_verifies(network_.manifest_key().public_key_pem(), document->body, signature->body));
    auto manifest = parse_remote_manifest(document->body);
    ASSERT_TRUE(manifest) << manifest.error();
    EXPECT_EQ(manifest->servers, network_.modes());
    EXPECT_EQ(manifest->environment, "production");

    // The personal manifest: only with a live token, 404 for a player who has none.
    const std::string personal = network_.website_url(kPersonalManifestPath);
    EXPECT_EQ(status_of(send("GET", personal)), 401);
    EXPECT_EQ(status_of(send("GET", personal, {}, "not-a-live-token")), 401);
    const std::string second =
        network_.accounts().open_session(*network_.accounts().find("demo2fa"))["token"];
    EXPECT_EQ(status_of(send("GET", personal, {}, second)), 404);
    const std::string token = sign_in("demo");
    auto mine = send("GET", personal, {}, token);
    auto mine_signature = send("GET", personal + ".sig", {}, token);
    ASSERT_TRUE(mine && mine_signature);
    ASSERT_EQ(mine->status, 200);
    EXPECT_TRUE(
        p256_verifies(network_.manifest_key().public_key_pem(), mine->body, mine_signature->body));
    EXPECT_EQ(parse_remote_manifest(mine->body)->servers.size(), 1u);
}

TEST_F(FakeServices, TheModesFileNamesTheNetworksHosts) {
    const auto file = network_.write_modes_json(dir_ / "data");
    EXPECT_EQ(file, dir_ / "data" / ".Kelvaran" / "config" / "modes.json");
    auto config = parse_launcher_config(read_file(file));
    ASSERT_TRUE(config) << config.error();
    EXPECT_EQ(*config, network_.launcher_config());
    EXPECT_EQ(config->config_version, 8u);
    EXPECT_EQ(config->auth_server->host, network_.account_host());
    EXPECT_EQ(config->manifest_url, "https://" + network_.website_host() + kPublicManifestPath);
    EXPECT_EQ(config->modes, network_.modes());
    EXPECT_EQ(status_of(send("GET", *config->register_url)), 200);
}

}  // namespace
}  // namespace kelvaran::testing
