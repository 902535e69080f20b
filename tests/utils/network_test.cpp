/*
 * Checks the process-wide network. The default has no mappings and no extra CA, install_network
 * swaps the current network and returns the previous one, and Network::create refuses settings it
 * cannot honour. The current network outlives each test, so a test that installs one puts the
 * previous one back.
 */
#include "utils/network.hpp"

#include <gtest/gtest.h>

#include "support/fake_resolver.hpp"
#include "support/test_dirs.hpp"
#include "utils/network_fixture.hpp"

namespace kelvaran {
namespace {

// Redirects host port 443 to the given address at port 8443.
HostMapping mapping(std::string host, const char* target) {
    return {std::move(host), 443, *platform::IpAddress::parse(target), 8443};
}

TEST(Network, TheDefaultHasNoMappingsAndNoExtraTrust) {
    const auto network = current_network();
    ASSERT_TRUE(network);
    EXPECT_TRUE(network->mappings().empty());
    EXPECT_FALSE(network->has_extra_ca());
}

TEST(Network, InstallingReplacesTheCurrentOneAndAnswersThePrevious) {
    auto resolver = std::make_shared<testing::FakeResolver>();
    resolver->add("public.test", {"203.0.113.7"});
    auto created = Network::create(testing::network_settings(resolver));
    ASSERT_TRUE(created) << created.error();
    const auto before = install_network(created.value());
    // After installing, current_network hands back the very same shared object.
    EXPECT_EQ(current_network(), created.value());
    EXPECT_TRUE(current_network()->resolver().resolve("public.test", 443, {}));

    // Installing null returns the network being replaced and leaves a fresh default in place
    // rather than none.
    EXPECT_EQ(install_network(nullptr), created.value());
    EXPECT_NE(current_network(), created.value());  // back to a default network
    // Restores whatever was current before this test.
    install_network(before);
}

TEST(Network, RefusesSettingsItCannotHonour) {
    testing::TempDir dir;
    const auto no_certificate = dir / "empty.pem";
    testing::write_file(no_certificate, "not a certificate\n");
    struct Case {
        const char* what;
        NetworkSettings settings;
    };
    // A mapping target must be loopback, a host name must be non-empty with no port suffix, and an
    // extra CA file must exist and hold a certificate. Each case breaks one rule and must fail
    // with a non-empty message.
    const Case cases[] = {
        {"outside target", testing::network_settings(nullptr, {mapping("api.test", "10.0.0.1")})},
        {"public target", testing::network_settings(nullptr, {mapping("api.test", "8.8.8.8")})},
        {"odd host name", testing::network_settings(nullptr, {mapping("api.test:1", "127.0.0.1")})},
        {"empty host name", testing::network_settings(nullptr, {mapping("", "127.0.0.1")})},
        {"missing CA file", testing::network_settings(nullptr, {}, dir / "missing.pem")},
        {"CA file without a certificate", testing::network_settings(nullptr, {}, no_certificate)},
    };
    for (const Case& c : cases) {
        auto created = Network::create(c.settings);
        ASSERT_FALSE(created) << c.what;
        EXPECT_FALSE(created.error().empty()) << c.what;
    }
    EXPECT_TRUE(Network::create(testing::network_settings(
        nullptr, {mapping("api.test", "127.0.0.2"), mapping("api.test", "::1")})));
}

}  // namespace
}  // namespace kelvaran
