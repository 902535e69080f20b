#include "fakes/fake_server.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

namespace kelvaran::testing {
namespace {

TEST(FakeServer, AnswersAsScriptedAndLogsEveryRequest) {
    FakeServer server;
    server.on("POST", "/login", ScriptedAnswer::json(200, {{"ok", true}}));
    server.on_sequence("GET", "/flaky",
                       {ScriptedAnswer::json(503, {}), ScriptedAnswer::json(200, {{"n", 2}})});

    httplib::Client client("127.0.0.1", server.port());
    auto login = client.Post("/login?x=1", {{"Authorization", "Bearer abc"}}, "{\"u\":1}",
                             "application/json");
    ASSERT_TRUE(login);
    EXPECT_EQ(login->status, 200);
    EXPECT_EQ(login->body, R"({"ok":true})");
    EXPECT_EQ(client.Get("/flaky")->status, 503);
    EXPECT_EQ(client.Get("/flaky")->status, 200);
    EXPECT_EQ(client.Get("/flaky")->status, 200);
    EXPECT_EQ(client.Get("/unknown")->status, 404);

    auto logged = server.requests_to("/login");
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].method, "POST");
    EXPECT_EQ(logged[0].body, "{\"u\":1}");
    EXPECT_EQ(logged[0].header("authorization"), "Bearer abc");
    EXPECT_EQ(logged[0].query.find("x")->second, "1");
    EXPECT_EQ(server.requests().size(), 5u);
}

TEST(FakeServer, TruncatesDropsAndRefuses) {
    FakeServer server;
    ScriptedAnswer truncated = ScriptedAnswer::text(200, std::string(1000, 'a'));
    truncated.truncate_after = 100;
    server.on("GET", "/truncated", truncated);
    ScriptedAnswer dropped;
    dropped.drop_connection = true;
    server.on("GET", "/dropped", dropped);

    httplib::Client client("127.0.0.1", server.port());
    EXPECT_FALSE(client.Get("/truncated"));
    EXPECT_FALSE(client.Get("/dropped"));

    const auto port = server.port();
    server.stop();
    httplib::Client late("127.0.0.1", port);
    late.set_connection_timeout(1, 0);
    EXPECT_FALSE(late.Get("/truncated"));
}

TEST(FakeServer, StallsInTheMiddleOfABody) {
    FakeServer server;
    ScriptedAnswer stalled = ScriptedAnswer::text(200, std::string(1000, 'b'));
    stalled.stall_after = 10;
    stalled.stall = std::chrono::milliseconds(3000);
    server.on("GET", "/stall", stalled);

    httplib::Client client("127.0.0.1", server.port());
    client.set_read_timeout(0, 300000);  // 300 ms: shorter than the stall
    std::string received;
    auto response = client.Get("/stall", [&](const char* data, std::size_t size) {
        received.append(data, size);
        return true;
    });
    EXPECT_FALSE(response);
    EXPECT_EQ(received.size(), 10u);
}

}  // namespace
}  // namespace kelvaran::testing
