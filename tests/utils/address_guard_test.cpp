/*
 * Tests the address guards. is_public_ip is checked at the edges of each refused IPv4 and IPv6
 * range, and is_numeric_host on hosts written as a single number. The URL checks combine both with
 * a resolver. The URL tests install a counting fake resolver through ScopedNetwork, so each case
 * states both its verdict and whether a look-up happened. A checked target keeps the host as
 * written, the port, and the addresses that were checked.
 */
#include "utils/address_guard.hpp"

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "support/fake_resolver.hpp"
#include "utils/network_fixture.hpp"

namespace kelvaran {
namespace {

using platform::IpAddress;

// Shorthand for parsing the address literals in the tables below.
IpAddress ip(const char* text) {
    return *IpAddress::parse(text);
}

TEST(IsPublicIp, JudgesEveryRefusedRangeAndItsNeighbours) {
    struct Case {
        const char* address;
        bool is_public;
    };
    const Case cases[] = {
        {"0.0.0.0", false},
        {"0.255.255.255", false},
        {"1.0.0.0", true},
        {"10.0.0.1", false},
        {"9.255.255.255", true},
        {"11.0.0.0", true},
        {"100.63.255.255", true},
        {"100.64.0.1", false},
        {"100.127.255.255", false},
        {"100.128.0.0", true},
        {"127.0.0.1", false},
        {"127.255.255.255", false},
        {"169.254.1.1", false},
        {"169.253.255.255", true},
        {"169.255.0.0", true},
        {"172.15.0.1", true},
        {"172.16.0.1", false},
        {"172.31.255.255", false},
        {"172.32.0.1", true},
        {"192.168.0.1", false},
        {"192.167.255.255", true},
        {"192.169.0.0", true},
        {"198.17.0.1", true},
        {"198.18.0.0", false},
        {"198.19.255.255", false},
        {"198.20.0.0", true},
        {"223.255.255.255", true},
        {"224.0.0.1", false},
        {"240.0.0.1", false},
        {"255.255.255.255", false},
        {"192.0.2.1", true},
        {"198.51.100.1", true},
        {"203.0.113.7", true},
        {"192.0.0.1", true},
        {"8.8.8.8", true},
        {"::", false},
        {"::1", false},
        {"::2", true},
        {"fc00::1", false},
        {"fdff:ffff::1", false},
        {"fe00::1", true},
        {"fe80::1", false},
        {"febf:ffff::1", false},
        {"fec0::1", true},
        {"ff02::1", false},
        {"::ffff:10.0.0.1", false},
        {"::ffff:127.0.0.1", false},
        {"::ffff:8.8.8.8", true},
        {"::10.0.0.1", true},
        {"::127.0.0.1", true},
        {"64:ff9b::a00:1", true},
        {"2001:db8::1", true},
        {"2606:4700::1111", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_public_ip(ip(c.address)), c.is_public) << c.address;
    }
}

TEST(IsNumericHost, ReadsSingleNumbersAsIpv4) {
    struct Case {
        const char* host;
        const char* address;  // null: nothing
    };
    // A single number is read as a 32-bit IPv4 address: decimal, hex after 0x or 0X, or octal
    // after a leading 0, such as 017700000001 for 127.0.0.1. A plus sign may come before the
    // digits, even after the prefix. Values above 4294967295 are refused, and so are a bare
    // prefix, an 8 in octal, stray letters, dotted or IPv6 forms, a minus sign and empty text.
    const Case cases[] = {
        {"2130706433", "127.0.0.1"},
        {"0x7f000001", "127.0.0.1"},
        {"0X7F000001", "127.0.0.1"},
        {"017700000001", "127.0.0.1"},
        {"+2130706433", "127.0.0.1"},
        {"0x+7f000001", "127.0.0.1"},
        {"0+17700000001", "127.0.0.1"},
        {"0", "0.0.0.0"},
        {"0000", "0.0.0.0"},
        {"0+", "0.0.0.0"},
        {"4294967295", "255.255.255.255"},
        {"134744072", "8.8.8.8"},
        {"4294967296", nullptr},
        {"0x100000000", nullptr},
        {"0x", nullptr},
        {"0X", nullptr},
        {"+", nullptr},
        {"", nullptr},
        {"-1", nullptr},
        {"08", nullptr},
        {"0xg", nullptr},
        {"12a", nullptr},
        {"127.0.0.1", nullptr},
        {"::1", nullptr},
        {"99999999999999999999999", nullptr},
        {"example", nullptr},
    };
    for (const Case& c : cases) {
        const auto address = is_numeric_host(c.host);
        if (c.address == nullptr) {
            EXPECT_FALSE(address) << c.host;
        } else {
            ASSERT_TRUE(address) << c.host;
            EXPECT_EQ(address->to_string(), c.address) << c.host;
        }
    }
}

class PublicHttpsUrl : public ::testing::Test {
  protected:
    // Two names written as numbers are also mapped in the fake, to prove that numeric hosts are
    // judged as addresses and never looked up.
    PublicHttpsUrl() : resolver_(std::make_shared<testing::FakeResolver>()) {
        resolver_->add("public.test", {"203.0.113.7"});
        resolver_->add("dual.test", {"203.0.113.7", "2001:db8::7"});
        resolver_->add("mixed.test", {"203.0.113.7", "192.168.1.10"});
        resolver_->add("private.test", {"10.1.2.3"});
        resolver_->add("mapped.test", {"::ffff:127.0.0.1"});
        resolver_->add("2130706433", {"127.0.0.1"});
        resolver_->add("134744072", {"8.8.8.8"});
        // The network is installed only after the table is filled, and it stays installed for the
        // fixture's lifetime.
        network_ = std::make_unique<testing::ScopedNetwork>(testing::network_settings(resolver_));
    }

    std::shared_ptr<testing::FakeResolver> resolver_;
    std::unique_ptr<testing::ScopedNetwork> network_;
};

TEST_F(PublicHttpsUrl, FollowsTheStepsInOrder) {
    struct Case {
        std::string url;
        bool passes;
        bool resolves;  // whether the resolver is asked
    };
    const std::string long_path(2048 - std::string("https://public.test/").size(), 'a');
    // The resolves column shows which checks come before the look-up. A wrong scheme, a bad shape,
    // excess length, local names in any case or with trailing dots, and address literals never
    // reach the resolver. Only names do, and then a single non-public answer, a mapped loopback or
    // a failed look-up refuses the URL.
    const Case cases[] = {
        {"https://public.test/skin.png", true, true},
        {"https://PUBLIC.test./skin.png", true, true},
        {"https://public.test:8443/x", true, true},
        {"https://dual.test/", true, true},
        {"https://public.test/" + long_path, true, true},
        {"https://public.test/" + long_path + "a", false, false},
        {"http://public.test/skin.png", false, false},
        {"ftp://public.test/skin.png", false, false},
        {"public.test/skin.png", false, false},
        {"/skin.png", false, false},
        {"", false, false},
        {"https://", false, false},
        {"https://exa mple.test/", false, false},
        {"https://localhost/", false, false},
        {"https://LOCALHOST./", false, false},
        {"https://localhost.../", false, false},
        {"https://ip6-localhost/", false, false},
        {"https://ip6-loopback/", false, false},
        {"https://broadcasthost/", false, false},
        {"https://127.0.0.1/", false, false},
        {"https://2130706433/", false, false},
        {"https://0x7f.1/", false, false},
        {"https://0/", false, false},
        {"https://10.0.0.1/", false, false},
        {"https://8.8.8.8/", true, false},
        {"https://134744072/", true, false},  // read as 8.8.8.8 by the URL rules
        {"https://[::1]/", false, false},
        {"https://[::ffff:192.168.0.1]/", false, false},
        {"https://[fe80::1%25eth0]/", false, false},
        {"https://[2001:db8::1]:444/", true, false},
        {"https://mixed.test/", false, true},
        {"https://private.test/", false, true},
        {"https://mapped.test/", false, true},
        {"https://unknown.test/", false, true},
    };
    for (const Case& c : cases) {
        // Comparing the count before and after tells whether this case asked the resolver.
        const int before = resolver_->lookups();
        EXPECT_EQ(is_public_https_url(c.url), c.passes) << c.url;
        EXPECT_EQ(resolver_->lookups() > before, c.resolves) << c.url;
    }
}

TEST_F(PublicHttpsUrl, AnswersTheCheckedAddressesForPinning) {
    // The host keeps its original case, and the addresses come in the order the resolver gave
    // them.
    const auto target = check_public_https_url("https://Dual.Test:8443/a");
    ASSERT_TRUE(target);
    EXPECT_EQ(target->host, "Dual.Test");
    EXPECT_EQ(target->port, 8443);
    EXPECT_EQ(target->addresses, (std::vector<IpAddress>{ip("203.0.113.7"), ip("2001:db8::7")}));

    // A literal needs no look-up: the default port 443 is filled in and the address list is just
    // the literal itself.
    const auto literal = check_public_https_url("https://8.8.8.8/");
    ASSERT_TRUE(literal);
    EXPECT_EQ(literal->port, 443);
    EXPECT_EQ(literal->addresses, std::vector<IpAddress>{ip("8.8.8.8")});
}

// A name counts as public only if the look-up succeeds and every returned address is public. An
// unknown name fails.
TEST_F(PublicHttpsUrl, ResolvesToPublicAddressesOnlyWhenEveryAddressIs) {
    EXPECT_TRUE(resolves_to_public_addresses("public.test", 443));
    EXPECT_TRUE(resolves_to_public_addresses("dual.test", 443));
    EXPECT_FALSE(resolves_to_public_addresses("mixed.test", 443));
    EXPECT_FALSE(resolves_to_public_addresses("unknown.test", 443));
}

// Records the timeout of the latest look-up and answers with one public address for any name.
class TimeoutRecordingResolver final : public platform::Resolver {
  public:
    Result<std::vector<IpAddress>> resolve(const std::string&, std::uint16_t,
                                           std::chrono::milliseconds timeout) override {
        seen = timeout;
        return std::vector<IpAddress>{ip("203.0.113.7")};
    }
    std::chrono::milliseconds seen{0};
};

TEST(ResolvesToPublicAddresses, BoundsEveryLookUpInTime) {
    auto resolver = std::make_shared<TimeoutRecordingResolver>();
    testing::ScopedNetwork network(testing::network_settings(resolver));
    EXPECT_TRUE(is_public_https_url("https://public.test/"));
    // The timeout handed to the resolver must be the network's kResolveTimeout.
    EXPECT_EQ(resolver->seen, Network::kResolveTimeout);
}

}  // namespace
}  // namespace kelvaran
