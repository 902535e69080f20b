// The test network as the launcher sets it up at start-up: from the file the environment names to
// the installed network, checked through the HTTP client and the address guards.
#include "test_network/test_network_setup.hpp"

#include <gtest/gtest.h>

#include "fakes/fake_network.hpp"
#include "support/fake_resolver.hpp"
#include "support/test_dirs.hpp"
#include "utils/address_guard.hpp"
#include "utils/guarded_fetch.hpp"
#include "utils/http_client.hpp"

namespace kelvaran {
namespace {

using testing::FakeNetwork;
using testing::ScopedEnv;
using testing::TempDir;

// Puts the process's network back after each test.
class TestNetworkSetup : public ::testing::Test {
  protected:
    // Puts back whichever network was current when the fixture was built, so a network installed
    // or applied in one test cannot leak into the next.
    ~TestNetworkSetup() override { install_network(previous_); }

    // Writes the JSON to network.json in the test folder and points the variable at it only for
    // this call. The ScopedEnv restores the variable on return, after the network has already been
    // applied.
    Status apply(const nlohmann::json& file) {
        testing::write_file(dir_ / "network.json", file.dump());
        ScopedEnv env(kTestNetworkFileVariable, (dir_ / "network.json").string());
        return apply_test_network_from_environment();
    }

    // A fresh client is built for every request so that it picks up the network installed at that
    // moment. A failure to build the client is returned as a transport error, like any failed
    // request.
    HttpResult<HttpResponse> get(const std::string& url) {
        auto client = build_http_client(5);
        if (!client) {
            return fail(HttpError{HttpError::Kind::transport, client.error()});
        }
        HttpRequest request;
        request.url = url;
        return client->send(request);
    }

    // Declared first so it is captured before dir_ and fakes_ are built, because members are
    // initialised in declaration order.
    std::shared_ptr<const Network> previous_ = current_network();
    TempDir dir_;
    // The fakes keep their TLS material under the test folder, so dir_ must be declared before
    // fakes_.
    FakeNetwork fakes_{dir_ / "tls"};
};

TEST_F(TestNetworkSetup, AMappedHostReachesItsFakeOverTlsWithTheTestCa) {
    const std::string url = fakes_.website_url("/register");
    // The network a release build has: the name is not reachable.
    install_network(nullptr);
    auto unreachable = get(url);
    ASSERT_FALSE(unreachable);
    EXPECT_EQ(unreachable.error().kind, HttpError::Kind::transport);

    // Mapped, but without the test CA: the fake's certificate is refused.
    auto without_ca = fakes_.test_network_file();
    // Dropping only caFile keeps the host mappings, so the connection reaches the fake and the
    // failure comes from the certificate check.
    without_ca.erase("caFile");
    ASSERT_TRUE(apply(without_ca));
    EXPECT_FALSE(get(url));

    ASSERT_TRUE(apply(fakes_.test_network_file()));
    auto page = get(url);
    ASSERT_TRUE(page) << page.error().message;
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("Create an account"), std::string::npos);
    // A count of one shows that the two earlier attempts never got a request through to the fake.
    EXPECT_EQ(fakes_.website().server().requests_to("/register").size(), 1u);

    // A guarded fetch checks the name through the resolver seam, then reaches the same fake.
    auto guarded = guarded_fetch(fakes_.manifest_url(), {});
    ASSERT_TRUE(guarded) << guarded.error().message;
    EXPECT_EQ(guarded->status, 200);
}

TEST_F(TestNetworkSetup, TheResolverSeamPassesMappedHostsAndStillRefusesLoopback) {
    ASSERT_TRUE(apply(fakes_.test_network_file()));
    const std::string account = fakes_.account_host();
    struct Case {
        std::string url;
        bool is_public;
    };
    // The fake servers listen on loopback, yet a URL naming a loopback address, even the fake's
    // own port, is still refused. Only the mapped names pass, and only over https.
    const Case cases[] = {
        {"https://" + account + "/login", true},
        {"https://" + account + ":443/login", true},
        {"https://" + fakes_.website_host() + "/api/manifest.json", true},
        {"https://" + account + "./login", true},  // a trailing dot names the same host
        {"http://" + account + "/login", false},   // not https
        {"https://127.0.0.1/", false},
        {"https://127.0.0.1:" + std::to_string(fakes_.website().server().port()) + "/", false},
        {"https://[::1]/", false},
        {"https://localhost/", false},
        {"https://2130706433/", false},  // 127.0.0.1 as one number
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_public_https_url(c.url), c.is_public) << c.url;
    }
    // The mapped names answer with a documentation address the guards count as public.
    auto addresses = current_network()->resolver().resolve(account, 443, {});
    ASSERT_TRUE(addresses);
    ASSERT_EQ(addresses->size(), 1u);
    // rfind with position 0 checks that the text starts with the prefix.
    EXPECT_EQ(addresses->front().to_string().rfind("203.0.113.", 0), 0u);
}

// The fallback is asked only when a name and port pair is not mapped. Names match without regard
// to case or a trailing dot: the mapping API.example.test answers api.example.test, and
// cdn.example.test. matches cdn.example.test.
TEST(MappedResolver, AnswersOnlyMappedHostAndPortPairsAndAsksTheFallbackOtherwise) {
    auto fallback = std::make_shared<testing::FakeResolver>();
    fallback->add("other.test", {"198.51.100.9"});
    HostMapping api{"API.example.test", 443, *platform::IpAddress::parse("127.0.0.1"), 4000};
    HostMapping cdn{"cdn.example.test", 443, *platform::IpAddress::parse("127.0.0.1"), 4001};
    auto resolver = make_mapped_resolver({api, cdn}, fallback);
    const auto first = resolver->resolve("api.example.test", 443, {});
    const auto second = resolver->resolve("cdn.example.test.", 443, {});
    ASSERT_TRUE(first && second);
    // Two mappings that share a loopback target and port 443 still resolve to different addresses.
    EXPECT_NE(first->front(), second->front());
    EXPECT_FALSE(resolver->resolve("api.example.test", 8443, {}));  // the fallback knows nothing
    EXPECT_EQ(resolver->resolve("other.test", 443, {})->front().to_string(), "198.51.100.9");
    // Two look-ups reached the fallback: the unmapped port 8443 on a mapped name, and other.test.
    // The two mapped look-ups never reached it.
    EXPECT_EQ(fallback->lookups(), 2);
}

// An empty file keeps both built-in keys. A file with the fakes' settings swaps in the fake
// manifest key and the given update key, and installs both mappings and the extra CA.
TEST_F(TestNetworkSetup, TheFileReplacesTheKeysAndOnlyWhenItNamesThem) {
    ASSERT_TRUE(apply(nlohmann::json::object()));
    EXPECT_EQ(current_network()->manifest_public_key_pem(), builtin_manifest_public_key_pem());
    EXPECT_EQ(current_network()->update_public_key(), builtin_update_public_key());

    auto file = fakes_.test_network_file();
    // Any standard Base64 text is accepted as the update key, and it is kept exactly as written.
    file["updatePublicKey"] = "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWdu";
    ASSERT_TRUE(apply(file));
    EXPECT_EQ(current_network()->manifest_public_key_pem(), fakes_.manifest_key().public_key_pem());
    EXPECT_EQ(current_network()->update_public_key(), "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWdu");
    EXPECT_EQ(current_network()->mappings().size(), 2u);
    EXPECT_TRUE(current_network()->has_extra_ca());
}

// Each file either fails to parse or parses but cannot be turned into settings. Every one must be
// refused with a message that begins with the file path, and the current network must stay the
// same pointer, so a refused file installs nothing, not even part of itself.
TEST_F(TestNetworkSetup, AFileThatCannotBeUsedIsRefusedNamingItAndChangesNothing) {
    testing::write_file(dir_ / "not-a-certificate.pem", "no certificate here\n");
    const std::string p384_key =  // a well-formed key of another curve
        "-----BEGIN PUBLIC KEY-----\n"
        "MHYwEAYHKoZIzj0CAQYFK4EEACIDYgAE2Z06cBFPYCWrU2R4azRsujm/vJOxNTWV\n"
        "spTfgS6pXzS8HJ7asz3UIJz4O1pYVH1bgK+K8uA8+fZyspvFOwK8E1j9xrlcwmsA\n"
        "oOEMMLeP4o7YnB1zjQqF57GQ/QkfHhth\n"
        "-----END PUBLIC KEY-----\n";
    struct Case {
        nlohmann::json file;
        const char* message;
    };
    // Keys must be P-256 public keys in PEM form, the update key must be standard Base64, the CA
    // file must hold a PEM certificate, and a mapped host must be a plain name, so an IPv6 literal
    // is refused.
    const Case cases[] = {
        {{{"manifestPublicKeyPem", "not a key"}}, "is not a PEM public key of a P-256 key"},
        {{{"manifestPublicKeyPem", p384_key}}, "is not a PEM public key of a P-256 key"},
        {{{"updatePublicKey", "not base64!"}}, "\"updatePublicKey\" is not standard Base64"},
        {{{"caFile", (dir_ / "not-a-certificate.pem").string()}}, "no PEM certificate"},
        {{{"hosts", {{"[::1]:443", "127.0.0.1:4000"}}}}, "plain host name"},
        {{{"hostz", {}}}, "unknown key"},
    };
    const auto before = current_network();
    for (const auto& c : cases) {
        auto applied = apply(c.file);
        ASSERT_FALSE(applied) << c.file.dump();
        // rfind with position 0 checks that the message begins with the file prefix.
        EXPECT_EQ(applied.error().rfind(
                      "test-network file " + (dir_ / "network.json").string() + ": ", 0),
                  0u)
            << applied.error();
        EXPECT_NE(applied.error().find(c.message), std::string::npos) << applied.error();
        EXPECT_EQ(current_network(), before);
    }

    // The variable names a file that was never written, so this refusal comes from reading rather
    // than from parsing.
    ScopedEnv missing(kTestNetworkFileVariable, (dir_ / "missing.json").string());
    auto not_there = apply_test_network_from_environment();
    ASSERT_FALSE(not_there);
    EXPECT_NE(not_there.error().find("missing.json: cannot be read"), std::string::npos);
}

// An unset variable and an empty one both mean there is no test network: the call succeeds and the
// installed network pointer is unchanged.
TEST_F(TestNetworkSetup, NoVariableLeavesTheNetworkAlone) {
    const auto before = current_network();
    for (const std::optional<std::string>& value :
         {std::optional<std::string>(), std::optional<std::string>("")}) {
        ScopedEnv env(kTestNetworkFileVariable, value);
        EXPECT_TRUE(apply_test_network_from_environment());
        EXPECT_EQ(current_network(), before);
    }
}

// The built-in manifest key is checked by its size, by its armour lines ending in CRLF, and by
// passing it through the same settings check that a test-network file's key goes through.
TEST(BuiltInKeys, TheManifestKeyIsAP256PemWithCrlfLines) {
    const std::string pem(builtin_manifest_public_key_pem());
    EXPECT_EQ(pem.size(), 182u);
    EXPECT_EQ(pem.rfind("-----BEGIN PUBLIC KEY-----\r\n", 0), 0u);
    EXPECT_TRUE(pem.ends_with("-----END PUBLIC KEY-----\r\n"));
    TestNetworkFile file;
    file.manifest_public_key_pem = pem;
    // A file that holds only the built-in key must pass the settings check.
    EXPECT_TRUE(test_network_settings(file, "/built-in")) << "the built-in key does not parse";
    EXPECT_FALSE(builtin_update_public_key().empty());
}

}  // namespace
}  // namespace kelvaran
