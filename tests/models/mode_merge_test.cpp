// Completing remote or cached modes from their local twins.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "models/mode_merge.hpp"
#include "test_helpers.hpp"

namespace kelvaran {
namespace {

using testing_models::make_mode;

// A local twin with every field set, so a test can see which fields get copied. Its flags include
// both true and false values.
ModeConfig rich_local() {
    ModeConfig local = make_mode("elvarin", "Local label");
    local.description = "local description";
    local.thumbnail = "local.png";
    local.tags = {"pvp"};
    local.minecraft_version = "1.20.1";
    local.loader = LoaderConfig{"forge", "47.2.0"};
    local.server = ServerConfig{"play.example", 25565, "Main", "/auth"};
    local.dev_server = ServerConfig{"dev.example", 1, std::nullopt, std::nullopt};
    local.allow_resource_packs = false;
    local.allow_screenshots = true;
    local.mods = {{"a.jar", "https://x/a.jar", "aa"}, {"b.jar", "https://x/b.jar", "bb"}};
    local.shaderpacks = {"s.zip"};
    local.resourcepacks = {"r.zip"};
    local.resource_packs = {{"r.zip", "cc"}};
    local.max_memory_mb = 6144;
    local.max_players = 100;
    local.disabled = true;
    local.maintenance = true;
    local.development = false;
    local.whitelist = {"Steve"};
    local.whitelist_only = true;
    local.visible_to = {"Alex"};
    local.legal_notice = "notice";
    local.news = NewsConfig{"t", "x", "u", "i"};
    local.languages = {"fr"};
    local.ai_free = true;
    local.previous_ids = {"old"};
    local.allow_player_shader_packs = true;
    return local;
}

// make_mode leaves the target with only its id and label. After filling, exactly the nineteen
// assigned fields come from the local twin, while the others keep the target's values.
TEST(ModeMerge, FillsOnlyTheNineteenFieldsWhenEmpty) {
    const ModeConfig local = rich_local();
    ModeConfig target = make_mode("elvarin", "Remote label");
    fill_missing_mode_fields(target, local);

    ModeConfig expected = make_mode("elvarin", "Remote label");
    expected.minecraft_version = local.minecraft_version;
    expected.loader = local.loader;
    expected.server = local.server;
    expected.allow_resource_packs = local.allow_resource_packs;
    expected.allow_screenshots = local.allow_screenshots;
    expected.mods = local.mods;
    expected.shaderpacks = local.shaderpacks;
    expected.resourcepacks = local.resourcepacks;
    expected.resource_packs = local.resource_packs;
    expected.max_memory_mb = local.max_memory_mb;
    expected.max_players = local.max_players;
    expected.disabled = local.disabled;
    expected.maintenance = local.maintenance;
    expected.development = local.development;
    expected.whitelist = local.whitelist;
    expected.whitelist_only = local.whitelist_only;
    expected.visible_to = local.visible_to;
    expected.legal_notice = local.legal_notice;
    expected.news = local.news;
    // description, thumbnail, tags, devServer, languages, aiFree, previousIds... stay remote.
    EXPECT_EQ(target, expected);
    // The local twin passed in is left unchanged.
    EXPECT_EQ(local, rich_local());

    // Completing again changes nothing.
    ModeConfig again = target;
    // A second fill finds nothing absent and is a no-op.
    fill_missing_mode_fields(again, local);
    EXPECT_EQ(again, target);
}

// A present value in the target wins even when it is 0, false or an empty string. Structured
// fields (server, loader, mods, news) are kept whole, so the loader's absent version is not taken
// from local. Only `maintenance`, absent in the target, is copied.
TEST(ModeMerge, ValuesAndThreeStateFlagsWin) {
    const ModeConfig local = rich_local();
    ModeConfig target = make_mode("elvarin", "Remote");
    target.max_players = 0;
    target.max_memory_mb = 0;
    target.disabled = false;
    target.development = true;
    target.minecraft_version = "";
    target.server = ServerConfig{"remote.example", 25566, std::nullopt, std::nullopt};
    target.loader = LoaderConfig{"fabric", std::nullopt};
    target.mods = {{"only.jar", "https://x/only.jar", std::nullopt}};
    target.news = NewsConfig{"remote", std::nullopt, "u", "i"};
    const ModeConfig before = target;
    fill_missing_mode_fields(target, local);

    EXPECT_EQ(target.max_players, 0u);
    EXPECT_EQ(target.max_memory_mb, 0u);
    EXPECT_EQ(target.disabled, false);
    EXPECT_EQ(target.development, true);
    EXPECT_EQ(target.minecraft_version, "");
    EXPECT_EQ(target.server, before.server);  // taken whole or not at all
    EXPECT_EQ(target.loader, before.loader);
    EXPECT_EQ(target.mods, before.mods);
    EXPECT_EQ(target.news, before.news);
    EXPECT_EQ(target.maintenance, true);  // absent, so taken from the local twin

    // An absent flag stays absent when the local one is absent too.
    ModeConfig bare = make_mode("x", "y");
    // When both sides lack a flag it stays absent, and the target equals a fresh mode.
    fill_missing_mode_fields(bare, make_mode("x", "z"));
    EXPECT_FALSE(bare.disabled.has_value());
    EXPECT_EQ(bare, make_mode("x", "y"));
}

// Targets match local modes by exact id: "Elvarin" and "elvarin " find no twin. Among duplicate
// local ids the first in list order wins, giving max_players 1 to both "elvarin" targets. The
// label stays the target's own.
TEST(ModeMerge, MatchingLoop) {
    ModeConfig first_twin = make_mode("elvarin", "first");
    first_twin.max_players = 1;
    ModeConfig second_twin = make_mode("elvarin", "second");
    second_twin.max_players = 2;
    ModeConfig other = make_mode("other", "o");
    other.max_players = 9;
    const std::vector<ModeConfig> local = {other, first_twin, second_twin,
                                           make_mode("local-only", "l")};

    std::vector<ModeConfig> targets = {make_mode("elvarin", "r1"), make_mode("Elvarin", "r2"),
                                       make_mode("elvarin ", "r3"), make_mode("elvarin", "r4"),
                                       make_mode("old", "r5")};
    // Even though this target's previous ids include "elvarin", it gets no twin and stays empty.
    targets[4].previous_ids = {"elvarin"};  // previous ids play no part in the matching
    complete_modes_from_local(targets, local);

    ASSERT_EQ(targets.size(), 5u);
    EXPECT_EQ(targets[0].max_players, 1u);  // the first twin wins
    EXPECT_FALSE(targets[1].max_players.has_value());
    EXPECT_FALSE(targets[2].max_players.has_value());
    EXPECT_EQ(targets[3].max_players, 1u);
    EXPECT_FALSE(targets[4].max_players.has_value());
    EXPECT_EQ(targets[0].label, "r1");

    std::vector<ModeConfig> untouched = {make_mode("elvarin", "r")};
    // An empty local list leaves every target as it was.
    complete_modes_from_local(untouched, {});
    EXPECT_EQ(untouched, std::vector<ModeConfig>{make_mode("elvarin", "r")});
}

}  // namespace
}  // namespace kelvaran
