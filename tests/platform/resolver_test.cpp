/*
 * Checks the resolver from make_system_resolver with names that need no network: localhost,
 * address literals and names under the .invalid domain. Each call passes a host, a port and a time
 * limit. kGenerous allows ten seconds so slow systems still pass, while the last test passes zero
 * so callers give up on running look-ups.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "platform/resolver.hpp"

namespace kelvaran::platform {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr std::chrono::milliseconds kGenerous{10'000};

// An IPv4 address is loopback when its first byte is 127. For IPv6 only ::1 counts.
bool is_loopback(const IpAddress& address) {
    return address.is_v4() ? address.bytes()[0] == 127 : address == *IpAddress::parse("::1");
}

TEST(SystemResolver, LocalhostIsLoopbackWithoutRepeats) {
    auto answer = make_system_resolver()->resolve("localhost", 443, kGenerous);
    ASSERT_TRUE(answer) << answer.error();
    ASSERT_FALSE(answer->empty());
    EXPECT_TRUE(std::all_of(answer->begin(), answer->end(), is_loopback));
    // Compares each pair once, so no address may appear twice in the answer.
    for (std::size_t i = 0; i < answer->size(); ++i) {
        for (std::size_t j = i + 1; j < answer->size(); ++j) {
            EXPECT_NE((*answer)[i], (*answer)[j]);
        }
    }
}

TEST(SystemResolver, AddressLiteralsResolveToThemselves) {
    for (const char* literal : {"127.0.0.1", "::1", "10.1.2.3"}) {
        auto answer = make_system_resolver()->resolve(literal, 80, kGenerous);
        ASSERT_TRUE(answer) << answer.error();
        EXPECT_EQ(*answer, std::vector<IpAddress>{*IpAddress::parse(literal)});
    }
}

TEST(SystemResolver, UnknownAndInvalidNamesFail) {
    for (const std::string& host :
         {std::string("kelvaran-unknown.invalid"), std::string("auth.kelvaran.invalid"),
          std::string(""), std::string("bad\0name.invalid", 16)}) {
        auto answer = make_system_resolver()->resolve(host, 443, kGenerous);
        ASSERT_FALSE(answer) << host;
        EXPECT_THAT(answer.error(), StartsWith("failed to look up address information"));
    }
}

TEST(SystemResolver, AbandonedLookupsFinishOnTheirOwn) {
    // With no time at all the caller gives up while the look-up may still run; the look-up must
    // then finish on its own memory (the sanitizers watch this).
    auto resolver = make_system_resolver();
    for (int i = 0; i < 20; ++i) {
        auto answer = resolver->resolve("localhost", 443, std::chrono::milliseconds(0));
        if (!answer) {
            EXPECT_THAT(answer.error(), HasSubstr("timed out"));
        }
    }
    // The resolver is destroyed first, then the test waits 200 ms, so look-ups still running
    // afterwards get time to finish under the sanitizers.
    resolver.reset();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
}

}  // namespace
}  // namespace kelvaran::platform
