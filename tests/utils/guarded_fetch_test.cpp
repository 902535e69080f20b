/*
 * Tests the guarded fetch against a single local TLS server that answers for several hostnames.
 * The fixture registers handlers and starts the server. It then gives the fake resolver a public
 * or private address for each name and installs a scoped network that maps those names to the
 * server's port and trusts the test CA. Each test calls guarded_fetch with a time out and checks
 * the body or the error kind. secret_hits_ shows that refused targets were never reached.
 */
#include "utils/guarded_fetch.hpp"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>

#include <gtest/gtest.h>

#include "fakes/tls.hpp"
#include "support/fake_resolver.hpp"
#include "support/test_dirs.hpp"
#include "utils/network_fixture.hpp"

namespace kelvaran {
namespace {

using Kind = HttpError::Kind;

// One TLS server stands for several outside hosts: the fake resolver gives each name a public
// (documentation) or a private address, and the network maps every name to the loopback server.
class GuardedFetchTest : public ::testing::Test {
  protected:
    // The certificate covers the three test names and the loopback literal, so a refusal can only
    // come from the fetch's own checks and not from a TLS name mismatch.
    GuardedFetchTest()
        : ca_(dir_.path()),
          server_(ca_.issue({"public.test", "other.test", "rebind.test", "127.0.0.1"})),
          resolver_(std::make_shared<testing::FakeResolver>()) {}

    void SetUp() override {
        auto& s = server_.server();
        // Registers a handler that answers path with a redirect to location; the location is
        // copied into the handler because the handler outlives this call.
        const auto redirect = [&s](const std::string& path, std::string location) {
            s.Get(path, [location](const httplib::Request&, httplib::Response& res) {
                res.set_redirect(location);
            });
        };
        s.Get("/skin.png", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("PNGDATA", "image/png");
        });
        s.Get("/final", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content("final:" + req.get_header_value("Host"), "text/plain");
        });
        // Counts every request that reaches this path; tests that expect a refusal check that it
        // stays zero.
        s.Get("/secret", [this](const httplib::Request&, httplib::Response& res) {
            ++secret_hits_;
            res.set_content("secret", "text/plain");
        });
        s.Get("/big", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(2048, 'x'), "application/octet-stream");
        });
        // Blocks until TearDown sets released_ or thirty seconds pass, so only the client's time
        // out can end the request early.
        s.Get("/hang", [this](const httplib::Request&, httplib::Response& res) {
            std::unique_lock lock(mutex_);
            released_cv_.wait_for(lock, std::chrono::seconds(30), [&] { return released_; });
            res.set_content("late", "text/plain");
        });
        server_.start();
        // Redirects that name the loopback address need the port, which is known only after the
        // server has started.
        const std::string loopback = "https://127.0.0.1:" + std::to_string(server_.port());
        redirect("/to-other", "https://other.test/final");
        redirect("/relative", "../final?x=1");
        redirect("/to-loopback", loopback + "/secret");
        redirect("/to-private-name", "https://rebind.test/secret");
        redirect("/to-http", "http://public.test/final");
        // Redirects to itself without end; every hop stays on a public host, so the test expects a
        // transport error rather than a refusal.
        redirect("/loop", "/loop");
        // The space makes the target unparsable as a URL, and the test expects that hop to be
        // refused.
        redirect("/to-invalid", "https://exa mple.test/");
        // The first hop goes to a public host and the second to the loopback secret, so the check
        // must run on every hop and not only the first.
        redirect("/twice", "https://other.test/to-loopback");

        resolver_->add("public.test", {"203.0.113.7"});
        resolver_->add("other.test", {"198.51.100.9"});
        resolver_->add("rebind.test", {"10.0.0.5"});
        std::vector<HostMapping> mappings;
        // Each name is sent to the local server's port in place of 443, whatever address the
        // resolver reported.
        for (const char* host : {"public.test", "other.test", "rebind.test"}) {
            mappings.push_back(testing::to_loopback(host, 443, server_.port()));
        }
        network_ = std::make_unique<testing::ScopedNetwork>(
            testing::network_settings(resolver_, std::move(mappings), ca_.ca_file()));
    }

    // Releases any handler still waiting in /hang before the members are destroyed, so the server
    // can shut down.
    void TearDown() override {
        std::lock_guard lock(mutex_);
        released_ = true;
        released_cv_.notify_all();
    }

    // Default fetch options with only the time out, in seconds, changed.
    static GuardedFetchOptions options(std::uint64_t seconds = 30) {
        GuardedFetchOptions o;
        o.timeout_seconds = seconds;
        return o;
    }

    // Declared first because ca_ writes its files under this directory while it is constructed.
    testing::TempDir dir_;
    testing::TestCertificateAuthority ca_;
    // The fields that handlers capture are declared before server_, so they are built before it
    // and destroyed after it.
    std::mutex mutex_;
    std::condition_variable released_cv_;
    bool released_ = false;
    std::atomic<int> secret_hits_{0};
    testing::LocalServer server_;
    std::shared_ptr<testing::FakeResolver> resolver_;
    std::unique_ptr<testing::ScopedNetwork> network_;
};

TEST_F(GuardedFetchTest, FetchesAPublicHttpsUrl) {
    auto response = guarded_fetch("https://public.test/skin.png", options());
    ASSERT_TRUE(response) << response.error().message;
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->body, "PNGDATA");
}

// Three causes of refusal: a loopback literal, a name that resolves to a private address, and
// plain http. None of them may reach the server.
TEST_F(GuardedFetchTest, RefusesANonPublicUrlBeforeAnyRequest) {
    const std::string loopback = "https://127.0.0.1:" + std::to_string(server_.port());
    for (const std::string& url : {loopback + "/secret", std::string("https://rebind.test/secret"),
                                   std::string("http://public.test/secret")}) {
        auto response = guarded_fetch(url, options());
        ASSERT_FALSE(response) << url;
        EXPECT_EQ(response.error().kind, Kind::refused) << url;
    }
    EXPECT_EQ(secret_hits_, 0);
}

TEST_F(GuardedFetchTest, ChecksEveryRedirectHopTheSameWay) {
    struct Case {
        const char* path;
        const char* body;  // null: the fetch fails with `kind`
        Kind kind;
    };
    // The kind in successful rows is never read.
    const Case cases[] = {
        {"/to-other", "final:other.test", {}},    {"/relative", "final:public.test", {}},
        {"/to-loopback", nullptr, Kind::refused}, {"/to-private-name", nullptr, Kind::refused},
        {"/to-http", nullptr, Kind::refused},     {"/twice", nullptr, Kind::refused},
        {"/to-invalid", nullptr, Kind::refused},  {"/loop", nullptr, Kind::transport},
    };
    for (const Case& c : cases) {
        // Every case starts at public.test, which passes the checks, so any failure comes from a
        // redirect hop.
        auto response = guarded_fetch(std::string("https://public.test") + c.path, options());
        if (c.body != nullptr) {
            ASSERT_TRUE(response) << c.path << ": " << response.error().message;
            EXPECT_EQ(response->body, c.body) << c.path;
        } else {
            ASSERT_FALSE(response) << c.path;
            EXPECT_EQ(response.error().kind, c.kind) << c.path << ": " << response.error().message;
        }
    }
    EXPECT_EQ(secret_hits_, 0);
}

TEST_F(GuardedFetchTest, AsksTheResolverAgainForTheRedirectTarget) {
    const int before = resolver_->lookups();
    auto response = guarded_fetch("https://public.test/to-other", options());
    ASSERT_TRUE(response) << response.error().message;
    // Two lookups: one for public.test on the first request and one for other.test on the
    // redirect. A skipped lookup would show only one.
    EXPECT_EQ(resolver_->lookups() - before, 2);
    EXPECT_EQ(response->effective_url, "https://other.test/final");
}

// With redirects off, the 302 itself is the response, and its loopback target is never requested.
TEST_F(GuardedFetchTest, AnswersTheRedirectItselfWhenRedirectsAreOff) {
    GuardedFetchOptions no_redirects = options();
    no_redirects.follow_redirects = false;
    auto response = guarded_fetch("https://public.test/to-loopback", no_redirects);
    ASSERT_TRUE(response) << response.error().message;
    EXPECT_EQ(response->status, 302);
    EXPECT_EQ(secret_hits_, 0);
}

TEST_F(GuardedFetchTest, HonoursTheByteLimitAndTheTimeOut) {
    GuardedFetchOptions limited = options();
    // The body is exactly 2048 bytes, so the limit is inclusive: 2048 passes and 2047 fails as
    // too_large.
    limited.max_body_bytes = 2048;
    EXPECT_TRUE(guarded_fetch("https://public.test/big", limited));
    limited.max_body_bytes = 2047;
    auto too_large = guarded_fetch("https://public.test/big", limited);
    ASSERT_FALSE(too_large);
    EXPECT_EQ(too_large.error().kind, Kind::too_large);

    // A one-second time out against a handler that waits up to thirty seconds must end as
    // timed_out.
    auto late = guarded_fetch("https://public.test/hang", options(1));
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error().kind, Kind::timed_out);
}

}  // namespace
}  // namespace kelvaran
