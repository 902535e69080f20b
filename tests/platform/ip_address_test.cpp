/*
 * Tests IpAddress::parse and to_string: IPv4 and IPv6 text is accepted, and IPv6 prints in
 * lowercase, including an IPv4-mapped address. Bracketed, short, padded, host-name and
 * bare-integer forms are refused.
 */
#include "platform/ip_address.hpp"

#include <gtest/gtest.h>

namespace kelvaran::platform {
namespace {

TEST(IpAddress, ParsesAndPrintsBothFamilies) {
    struct Case {
        const char* text;
        bool v4;
        const char* printed;
    };
    for (const Case& c :
         {Case{"10.0.0.1", true, "10.0.0.1"}, Case{"::1", false, "::1"},
          Case{"::ffff:8.8.8.8", false, "::ffff:8.8.8.8"}, Case{"FE80::1", false, "fe80::1"}}) {
        auto address = IpAddress::parse(c.text);
        ASSERT_TRUE(address) << c.text;
        EXPECT_EQ(address->is_v4(), c.v4) << c.text;
        EXPECT_EQ(address->to_string(), c.printed);
    }
}

TEST(IpAddress, RefusesWhatIsNotAnAddress) {
    for (const char* text : {"", "[::1]", "1.2.3", "example.net", "1.2.3.4 ", "2130706433"}) {
        EXPECT_FALSE(IpAddress::parse(text)) << text;
    }
}

}  // namespace
}  // namespace kelvaran::platform
