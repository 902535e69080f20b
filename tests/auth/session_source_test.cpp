/*
 * Checks that the stored session source finds nothing before sign-in and loads the profile after
 * it. Renewal is keyed by generation: renewing from the seen generation exchanges once and bumps
 * the shared counter by one, and a later renewal from that same stale generation gets the already
 * renewed session.
 */
#include <gtest/gtest.h>

#include "auth/renewal.hpp"
#include "auth/session_source.hpp"
#include "auth_test_support.hpp"

namespace kelvaran::testing {
namespace {

using SessionSourceTest = AccountServerHome;

TEST_F(SessionSourceTest, LoadsRenewsAndCounts) {
    StoredSessionSource source(context);
    EXPECT_FALSE(source.load());
    sign_in("Alice");
    auto session = source.load();
    ASSERT_TRUE(session);
    EXPECT_EQ(session->profile_name, "Alice");
    const std::uint64_t seen = source.generation();
    EXPECT_EQ(seen, SESSION_GENERATION.load());
    auto renewed = source.renew(seen);
    ASSERT_TRUE(renewed);
    EXPECT_NE(renewed->token, session->token);
    EXPECT_EQ(source.generation(), seen + 1);
    EXPECT_EQ(source.renew(seen)->token, renewed->token);  // moved on: no second exchange
    EXPECT_EQ(requests_to("/refresh"), 1u);
}

}  // namespace
}  // namespace kelvaran::testing
