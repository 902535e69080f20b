/*
 * Tests the HTTP client against two plain local servers reached through hostnames that a scoped
 * network maps to their loopback ports. SetUp registers handlers and starts both servers before
 * installing that network. It registers echo, size, chunked, hanging, stalling, redirect-chain and
 * header-reporting handlers, which let each test read in the response body what the client
 * actually sent. Gate holds the slow handlers until TearDown opens it, so only the client's time
 * out can end those requests. The last tests build clients with their own TLS servers and networks
 * to check CA trust and that a client keeps the network it was built with.
 */
#include "utils/http_client.hpp"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "fakes/tls.hpp"
#include "support/test_dirs.hpp"
#include "utils/network_fixture.hpp"

namespace kelvaran {
namespace {

using Kind = HttpError::Kind;

// Holds a handler until the test ends (or a safety limit passes), so a client time-out is the
// only thing that can end the request.
class Gate {
  public:
    // Waits until open() is called, or thirty seconds as a safety limit; the predicate also guards
    // against spurious wake-ups.
    void wait() {
        std::unique_lock lock(mutex_);
        open_cv_.wait_for(lock, std::chrono::seconds(30), [&] { return open_; });
    }
    // Sets the flag under the lock before notifying, so a waiter that checks the flag afterwards
    // cannot miss it.
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        open_cv_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable open_cv_;
    bool open_ = false;
};

std::string authorization_of(const httplib::Request& request) {
    return request.has_header("Authorization") ? request.get_header_value("Authorization")
                                               : "<none>";
}

// Builds a request with only the URL set; every other field keeps its default, which the tests
// treat as a GET.
HttpRequest get(std::string url) {
    HttpRequest request;
    request.url = std::move(url);
    return request;
}

class HttpClientTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto& api = api_.server();
        api.Get("/hello", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("X-Test", "yes");
            res.set_content("hi", "text/plain");
        });
        api.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(
                req.method + " " + req.get_header_value("Content-Type") + "|" + req.body,
                "text/plain");
        });
        api.Delete("/echo", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.method, "text/plain");
        });
        // Returns a body of exactly n bytes with a known length, for example n=1025 gives 1025
        // bytes of x.
        api.Get("/big", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(std::string(std::stoul(req.get_param_value("n")), 'x'), "text/plain");
        });
        api.Get("/big-chunked", [](const httplib::Request& req, httplib::Response& res) {
            const std::size_t n = std::stoul(req.get_param_value("n"));
            // Sends the same n bytes in pieces of at most 100. For n=1025 that is ten full pieces
            // and one of 25, then done once offset reaches n. The client cannot know the size in
            // advance.
            res.set_chunked_content_provider(
                "text/plain", [n](std::size_t offset, httplib::DataSink& sink) {
                    if (offset >= n) {
                        sink.done();
                        return true;
                    }
                    const std::string piece(std::min<std::size_t>(100, n - offset), 'x');
                    return sink.write(piece.data(), piece.size());
                });
        });
        api.Get("/hang", [this](const httplib::Request&, httplib::Response& res) {
            gate_.wait();
            res.set_content("late", "text/plain");
        });
        // Sends the ten bytes of "first part" and then holds the second chunk at the gate, so the
        // client has received data yet the total time out must still fire.
        api.Get("/stall", [this](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("text/plain",
                                             [this](std::size_t offset, httplib::DataSink& sink) {
                                                 if (offset == 0) {
                                                     return sink.write("first part", 10);
                                                 }
                                                 gate_.wait();
                                                 sink.done();
                                                 return true;
                                             });
        });
        // Each step redirects to the next lower number, so /chain/N takes N redirects to reach the
        // body "done".
        api.Get(R"(/chain/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            const int left = std::stoi(req.matches[1]);
            if (left == 0) {
                res.set_content("done", "text/plain");
            } else {
                res.set_redirect("/chain/" + std::to_string(left - 1));
            }
        });
        // Reports the client's source port; two requests on one connection show the same port.
        api.Get("/peer", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(std::to_string(req.remote_port), "text/plain");
        });
        api.Get("/headers", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(authorization_of(req), "text/plain");
        });
        // Same host, same port: the Authorization header may be kept on this redirect.
        api.Get("/to-same", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("http://api.test/headers");
        });
        api.Get("/to-other", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("http://other.test/headers");
        });
        // Same host on port 81, which the network maps to the other server, so only the port
        // differs.
        api.Get("/to-other-port", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("http://api.test:81/headers");
        });
        other_.server().Get("/headers", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(authorization_of(req), "text/plain");
        });
        api_.start();
        other_.start();
        // No resolver is given; api.test port 81 goes to other_ so that a port-only change reaches
        // a different server.
        network_ = std::make_unique<testing::ScopedNetwork>(testing::network_settings(
            nullptr, {testing::to_loopback("api.test", 80, api_.port()),
                      testing::to_loopback("other.test", 80, other_.port()),
                      testing::to_loopback("api.test", 81, other_.port())}));
    }

    // Opens the gate so handlers blocked in /hang or /stall return and both servers can stop.
    void TearDown() override { gate_.open(); }

    // Builds a client with the given total time out in seconds and options, and flags a test
    // failure if building fails.
    HttpClient client(std::uint64_t seconds = 30, HttpClientOptions options = {}) {
        auto built = build_http_client(seconds, options);
        EXPECT_TRUE(built) << (built ? "" : built.error());
        return std::move(built).value();
    }

    Gate gate_;
    // Declared after gate_, so the servers are destroyed before the gate their handlers wait on.
    testing::LocalServer api_;
    testing::LocalServer other_;
    std::unique_ptr<testing::ScopedNetwork> network_;
};

TEST_F(HttpClientTest, ReachesAMappedHostThroughItsLoopbackServer) {
    auto response = client().send(get("http://api.test/hello"));
    ASSERT_TRUE(response) << response.error().message;
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->body, "hi");
    // Header lookup ignores case: x-TEST finds the X-Test header.
    EXPECT_EQ(response->header("x-TEST"), "yes");
    EXPECT_EQ(response->effective_url, "http://api.test/hello");
}

TEST_F(HttpClientTest, ReusesItsConnectionsAndServesSeveralThreads) {
    const HttpClient shared = client();
    const auto first = shared.send(get("http://api.test/peer"));
    // A copy of the client is expected to share the first one's connection pool, as the equal peer
    // ports check.
    const HttpClient copy = shared;
    const auto second = copy.send(get("http://api.test/peer"));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->body, second->body);  // the same client port: one connection

    std::vector<std::thread> threads;
    std::atomic<int> answered{0};
    // Four threads each send five requests through one shared client; all twenty must answer "hi".
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 5; ++i) {
                auto response = shared.send(get("http://api.test/hello"));
                answered += response && response->body == "hi" ? 1 : 0;
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(answered, 20);
}

TEST_F(HttpClientTest, SendsMethodBodyAndHeadersAsGiven) {
    HttpRequest post = get("http://api.test/echo");
    post.method = "POST";
    post.body = R"({"a":1})";
    post.headers = {{"Content-Type", "application/json"}};
    auto response = client().send(post);
    ASSERT_TRUE(response) << response.error().message;
    EXPECT_EQ(response->body, R"(POST application/json|{"a":1})");

    // An empty POST carries no content type of the library's own.
    HttpRequest empty = get("http://api.test/echo");
    empty.method = "POST";
    response = client().send(empty);
    ASSERT_TRUE(response) << response.error().message;
    // An empty Content-Type and an empty body leave nothing on either side of the bar.
    EXPECT_EQ(response->body, "POST |");

    HttpRequest del = get("http://api.test/echo");
    del.method = "DELETE";
    response = client().send(del);
    ASSERT_TRUE(response) << response.error().message;
    EXPECT_EQ(response->body, "DELETE");
}

TEST_F(HttpClientTest, TheTotalTimeOutCutsOffASilentOrStalledServer) {
    // /hang sends nothing and /stall stops after its first chunk; both must fail as timed_out
    // within the one-second total.
    for (const char* path : {"/hang", "/stall"}) {
        auto response = client(1).send(get(std::string("http://api.test") + path));
        ASSERT_FALSE(response) << path;
        EXPECT_EQ(response.error().kind, Kind::timed_out) << path;
        EXPECT_NE(response.error().message.find("timed out"), std::string::npos)
            << response.error().message;
    }
}

TEST_F(HttpClientTest, StopsReadingPastTheByteLimit) {
    struct Case {
        const char* path;
        std::optional<std::size_t> limit;
        bool ok;
    };
    // The limit is inclusive and counts decoded body bytes for both fixed-length and chunked
    // replies. A limit of 0 still accepts an empty body, and nullopt sets no limit.
    for (const Case& c :
         {Case{"/big?n=1024", 1024, true}, Case{"/big?n=1025", 1024, false},
          Case{"/big-chunked?n=1024", 1024, true}, Case{"/big-chunked?n=1025", 1024, false},
          Case{"/big-chunked?n=5000000", 1024, false}, Case{"/big?n=0", 0, true},
          Case{"/big?n=1", 0, false}, Case{"/big?n=5000", std::nullopt, true}}) {
        HttpRequest request = get(std::string("http://api.test") + c.path);
        request.max_body_bytes = c.limit;
        auto response = client().send(request);
        EXPECT_EQ(response.ok(), c.ok) << c.path;
        if (response) {
            // A successful body never exceeds the limit; nullopt is compared against SIZE_MAX.
            EXPECT_LE(response->body.size(), c.limit.value_or(SIZE_MAX)) << c.path;
        } else {
            EXPECT_EQ(response.error().kind, Kind::too_large) << c.path;
        }
    }
}

TEST_F(HttpClientTest, AuthorizationNeverFollowsARedirectToAnotherHostOrPort) {
    struct Case {
        const char* path;
        const char* seen;
    };
    // The header survives only when both host and port stay the same; a different host or a
    // different port drops it.
    for (const Case& c : {Case{"/to-same", "Bearer secret"}, Case{"/to-other", "<none>"},
                          Case{"/to-other-port", "<none>"}}) {
        HttpRequest request = get(std::string("http://api.test") + c.path);
        request.headers = {{"Authorization", "Bearer secret"}};
        auto response = client().send(request);
        ASSERT_TRUE(response) << response.error().message;
        EXPECT_EQ(response->body, c.seen) << c.path;
    }
}

TEST_F(HttpClientTest, FollowsUpToTenRedirectsUnlessToldNotTo) {
    // Ten redirects are still followed, and effective_url reports the last URL reached, not the
    // one requested.
    auto ten = client().send(get("http://api.test/chain/10"));
    ASSERT_TRUE(ten) << ten.error().message;
    EXPECT_EQ(ten->body, "done");
    EXPECT_EQ(ten->effective_url, "http://api.test/chain/0");

    // The eleventh redirect goes past the limit and fails as a transport error.
    auto eleven = client().send(get("http://api.test/chain/11"));
    ASSERT_FALSE(eleven);
    EXPECT_EQ(eleven.error().kind, Kind::transport);

    // With following turned off, the 302 and its Location header come back as the response.
    auto unfollowed = client(5, {.follow_redirects = false}).send(get("http://api.test/chain/1"));
    ASSERT_TRUE(unfollowed) << unfollowed.error().message;
    EXPECT_EQ(unfollowed->status, 302);
    EXPECT_EQ(unfollowed->header("Location"), "/chain/0");
}

TEST_F(HttpClientTest, PinnedAddressesReplaceNameResolution) {
    const std::string port = std::to_string(api_.port());
    // Host case and a trailing dot must not stop the pinned address from being used; the port
    // still comes from the URL.
    for (const std::string host : {"pinned.test", "Pinned.Test", "pinned.test."}) {
        HttpRequest request = get("http://" + host + ":" + port + "/hello");
        // The names here are not mapped by the network, so only the pinned address can reach the
        // server.
        request.pinned_addresses = {*platform::IpAddress::parse("127.0.0.1")};
        auto response = client().send(request);
        ASSERT_TRUE(response) << host << ": " << response.error().message;
        EXPECT_EQ(response->body, "hi");
    }
}

TEST_F(HttpClientTest, RefusesRequestsThatCannotBeSentAsGiven) {
    HttpRequest bad_method = get("http://api.test/hello");
    bad_method.method = "GE T";
    HttpRequest bad_name = get("http://api.test/hello");
    bad_name.headers = {{"Bad Header", "x"}};
    HttpRequest injected = get("http://api.test/hello");
    injected.headers = {{"X-Note", "a\r\nInjected: 1"}};
    // The explicit length of 27 keeps the embedded NUL and the text after it in the URL.
    HttpRequest nul_url = get(std::string("http://api.test/hello\0.evil", 27));
    HttpRequest no_url = get("not a url");
    // Each request has one defect in its method, header name, header value or URL, and every one
    // must be refused before anything is sent.
    for (const HttpRequest* request : {&bad_method, &bad_name, &injected, &nul_url, &no_url}) {
        auto response = client().send(*request);
        ASSERT_FALSE(response) << request->url;
        EXPECT_EQ(response.error().kind, Kind::invalid_request) << request->url;
    }
}

TEST_F(HttpClientTest, TransportFailuresComeBackAsClearTexts) {
    int closed_port = 0;
    {
        // The server is started and then destroyed at the end of this block, leaving a port number
        // that nothing is listening on.
        testing::LocalServer gone;
        gone.start();
        closed_port = gone.port();
    }
    auto response = client().send(get("http://127.0.0.1:" + std::to_string(closed_port) + "/"));
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().kind, Kind::transport);
    // Searching for "onnect" matches both "connect" and "Connect" in the error text.
    EXPECT_NE(response.error().message.find("onnect"), std::string::npos)
        << response.error().message;
}

// A zero time out is refused with a non-empty reason, while one second is accepted.
TEST(BuildHttpClient, RefusesAZeroTimeOut) {
    auto built = build_http_client(0);
    ASSERT_FALSE(built);
    EXPECT_FALSE(built.error().empty());
    EXPECT_TRUE(build_http_client(1));
}

TEST(HttpClientTls, TrustsTheNetworksExtraCaNextToTheSystemStore) {
    testing::TempDir dir;
    testing::TestCertificateAuthority ca(dir.path());
    testing::LocalServer server(ca.issue({"api.test", "127.0.0.1"}));
    server.server().Get("/hello", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("secure hi", "text/plain");
    });
    server.start();
    const auto mapping = testing::to_loopback("api.test", 443, server.port());

    {
        // With the extra CA file the test certificate is trusted alongside the system store.
        testing::ScopedNetwork network(testing::network_settings(nullptr, {mapping}, ca.ca_file()));
        auto response = build_http_client(5)->send(get("https://api.test/hello"));
        ASSERT_TRUE(response) << response.error().message;
        EXPECT_EQ(response->body, "secure hi");
    }
    {
        // Without the extra CA the same server fails as a transport error that mentions the
        // certificate.
        testing::ScopedNetwork network(testing::network_settings(nullptr, {mapping}));
        auto response = build_http_client(5)->send(get("https://api.test/hello"));
        ASSERT_FALSE(response);
        EXPECT_EQ(response.error().kind, Kind::transport);
        EXPECT_NE(response.error().message.find("certificate"), std::string::npos)
            << response.error().message;
    }
}

TEST(HttpClientTls, AClientKeepsTheNetworkItWasBuiltWith) {
    testing::TempDir dir;
    testing::TestCertificateAuthority ca(dir.path());
    testing::LocalServer server(ca.issue({"api.test"}));
    server.server().Get("/hello", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("secure hi", "text/plain");
    });
    server.start();
    auto network = std::make_unique<testing::ScopedNetwork>(testing::network_settings(
        nullptr, {testing::to_loopback("api.test", 443, server.port())}, ca.ca_file()));
    // The client is built while the network with the test CA and mapping is installed.
    auto client = build_http_client(5);
    ASSERT_TRUE(client);
    // The request below still succeeds, so the client kept the mapping and CA it was built with.
    network.reset();  // back to the default network

    auto response = client->send(get("https://api.test/hello"));
    ASSERT_TRUE(response) << response.error().message;
    EXPECT_EQ(response->body, "secure hi");
}

}  // namespace
}  // namespace kelvaran
