/*
 * Checks fallback_profile_id against a table: a present given id wins even when empty, otherwise
 * only a top-level string profileId member of an object is used, and anything else yields no id.
 */
#include "utils/profile_id.hpp"

#include <gtest/gtest.h>

namespace kelvaran {
namespace {

TEST(FallbackProfileId, PrefersTheGivenIdThenAStringProfileIdMember) {
    using nlohmann::json;
    struct Case {
        std::optional<std::string> given;
        json value;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"given", json{{"profileId", "body"}}, "given"},
        {"", json{{"profileId", "body"}}, ""},
        {std::nullopt, json{{"profileId", "body"}}, "body"},
        {std::nullopt, json{{"profileId", ""}}, ""},
        {std::nullopt, json{{"profileId", 42}}, std::nullopt},
        {std::nullopt, json{{"profileId", nullptr}}, std::nullopt},
        {std::nullopt, json{{"user", {{"profileId", "nested"}}}}, std::nullopt},
        {std::nullopt, json::array({"profileId"}), std::nullopt},
        {std::nullopt, json("profileId"), std::nullopt},
        {std::nullopt, json(), std::nullopt},
    };
    for (const Case& c : cases) {
        // Dumping the value in the failure message shows which row failed, since the table rows
        // carry no names.
        EXPECT_EQ(fallback_profile_id(c.given, c.value), c.expected) << c.value.dump();
    }
}

}  // namespace
}  // namespace kelvaran
