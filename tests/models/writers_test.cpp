// The written forms: compact command answers, indented files, every key in declared order,
// and installation settings that leave absent values out.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "models/installation_config.hpp"
#include "models/json_value.hpp"
#include "models/launcher_config.hpp"
#include "models/mode.hpp"
#include "test_helpers.hpp"

namespace kelvaran {
namespace {

using strict_json::Style;
using testing_models::compact;
using testing_models::make_mode;
using testing_models::read_text;

// Reads a fixture byte for byte from the test data folder; binary mode keeps its line endings as
// stored, and a file that cannot be opened gives an empty string, which the golden test checks
// for.
std::string fixture(const std::string& name) {
    std::ifstream in(std::string(KELVARAN_TEST_DATA_DIR) + "/models/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The compact form of a config with nothing set: every key is written in declared order, as null
// or an empty list.
constexpr const char* all_absent_config =
    R"({"configVersion":null,"displayName":null,"minecraftVersion":null,"authServer":null,)"
    R"("modes":[],"manifestUrl":null,"registerUrl":null,"resetPasswordUrl":null,"discordAppId":null})";

// The compact form of a mode holding only id and label; the player pack flags and aiFree are
// written as false, not null, and lists are written as [].
constexpr const char* minimal_mode =
    R"({"id":"elvarin","label":"New Elvarin","description":null,"type":null,"tier":null,)"
    R"("featured":null,"partnerId":null,"thumbnail":null,"thumbnailArtist":null,)"
    R"("thumbnailArtistUrl":null,"tags":[],"tagKeys":[],"tagsFr":[],"tagsEn":[],)"
    R"("minecraftVersion":null,"video":null,"loader":null,"server":null,"devServer":null,)"
    R"("devServerId":null,"devEnvironment":null,"allowResourcePacks":null,)"
    R"("allowScreenshots":null,"mods":[],"shaderpacks":[],"resourcepacks":[],)"
    R"("allowPlayerResourcePacks":false,"allowPlayerShaderPacks":false,"resourcePacks":[],)"
    R"("maxMemoryMb":null,"maxPlayers":null,"disabled":null,"maintenance":null,)"
    R"("development":null,"whitelist":[],"whitelistOnly":null,"visibleTo":[],)"
    R"("legalNotice":null,"news":null,"languages":[],"aiFree":false,"previousIds":[]})";

TEST(CompactWriting, AllAbsentConfigAndMinimalMode) {
    // An empty object, an array, and an object with an unknown key plus an explicit null all read
    // without error and all write the same all-absent form.
    for (const char* doc : {"{}", "[]", R"({"unknown":[1,2],"authServer":null})"}) {
        auto config = parse_launcher_config(doc);
        ASSERT_TRUE(config.ok()) << doc;
        EXPECT_EQ(write_launcher_config(*config, Style::compact), all_absent_config) << doc;
    }
    // "ID" differs in case from "id" and is skipped, so the mode writes as if only id and label
    // were given.
    auto mode = read_text<ModeConfig>(R"({"id":"elvarin","label":"New Elvarin","ID":"x"})");
    ASSERT_TRUE(mode.ok());
    EXPECT_EQ(compact(*mode), minimal_mode);

    // A default config holding that one mode embeds the mode's compact form unchanged inside the
    // modes array.
    LauncherConfig config;
    config.modes.push_back(*mode);
    EXPECT_EQ(write_launcher_config(config, Style::compact),
              std::string(R"({"configVersion":null,"displayName":null,"minecraftVersion":null,)"
                          R"("authServer":null,"modes":[)") +
                  minimal_mode +
                  R"(],"manifestUrl":null,"registerUrl":null,"resetPasswordUrl":null,)"
                  R"("discordAppId":null})");

    // The mode list writer on its own, as a member of an object being written.
    std::string out;
    // The writer is driven by hand; first tracks whether a comma is due, and write_mode_list takes
    // the same flag, so its "modes" key follows "authServer" after exactly one comma.
    strict_json::Writer writer(out, Style::compact);
    writer.open('{');
    bool first = true;
    writer.key(first, "authServer");
    writer.null();
    write_mode_list(writer, first, {});
    writer.close('}', first);
    EXPECT_EQ(out, R"({"authServer":null,"modes":[]})");
}

TEST(CompactWriting, MembersWriteEveryKey) {
    ModeConfig mode = make_mode("a", "b");
    // Nested records written through to_ordered_json also list every member, with absent ones as
    // null.
    mode.server = ServerConfig{"h", 25565, std::nullopt, std::nullopt};
    mode.dev_environment = DevEnvironment{};
    mode.loader = LoaderConfig{"forge", std::nullopt};
    mode.mods = {{"m.jar", "u", std::nullopt}};
    mode.resource_packs = {{"p", std::nullopt}};
    auto json = to_ordered_json(mode);
    EXPECT_EQ(json["server"].dump(), R"({"host":"h","port":25565,"name":null,"authPath":null})");
    EXPECT_EQ(json["devEnvironment"].dump(),
              R"({"version":0,"server":null,"responsibility":null})");
    EXPECT_EQ(json["loader"].dump(), R"({"type":"forge","version":null})");
    EXPECT_EQ(json["mods"].dump(), R"([{"name":"m.jar","url":"u","sha256":null}])");
    EXPECT_EQ(json["resourcePacks"].dump(), R"([{"name":"p","sha256":null}])");
    // 42 top-level keys, the same count as the keys in minimal_mode.
    EXPECT_EQ(json.size(), 42u);
}

TEST(IndentedWriting, GoldenCacheFile) {
    // The input uses short forms, such as a [host, port] array for the mode's server and an
    // authServer without a name, so the golden file shows the single written form that each of
    // them reads to.
    auto config = parse_launcher_config(
        R"({"configVersion":8,"displayName":"Kelvaran","authServer":{"host":"auth.kelvaran.example",)"
        R"("port":443,"authPath":"/login"},"modes":[{"id":"elvarin","label":"New Elvarin",)"
        R"("tags":["pvp","survie"],"loader":{"type":"fabric"},"server":["play.kelvaran.example",25565],)"
        R"("devEnvironment":{"version":2,"server":{"host":"dev","port":1}},"mods":[{"name":"a.jar",)"
        R"("url":"https://cdn.example/a.jar","sha256":"ab"}],"maxPlayers":100,"disabled":false,)"
        R"("news":{"title":"T","url":"https://u","image":"https://i"}}],)"
        R"("manifestUrl":"https://kelvaran.example/manifest.json"})");
    ASSERT_TRUE(config.ok()) << config.error();
    // The comparison is byte for byte, so the fixture's indentation, key order and line endings
    // must match the writer exactly.
    const std::string golden = fixture("launcher_config_indented.json");
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(write_launcher_config(*config, Style::indented), golden);

    // The file reads back to the same record.
    auto back = parse_launcher_config(golden);
    ASSERT_TRUE(back.ok()) << back.error();
    // Reading the golden file back gives an equal record, so the indented form keeps everything
    // the reader holds.
    EXPECT_EQ(*back, *config);

    // Indented style uses two spaces per level, a space after each colon, and no trailing newline.
    EXPECT_EQ(
        write_launcher_config(LauncherConfig{}, Style::indented),
        "{\n  \"configVersion\": null,\n  \"displayName\": null,\n  \"minecraftVersion\": null,\n"
        "  \"authServer\": null,\n  \"modes\": [],\n  \"manifestUrl\": null,\n"
        "  \"registerUrl\": null,\n  \"resetPasswordUrl\": null,\n  \"discordAppId\": null\n}");
}

TEST(InstallationConfigWriting, LeavesAbsentValuesOut) {
    struct Case {
        InstallationConfig config;
        const char* text;
    };
    // installPath is written even when it is empty; each other member is written only when set,
    // and false booleans count as set values; backslashes are escaped as in any JSON string.
    const Case cases[] = {
        {{"/data", {}, {}, {}, {}, {}, {}}, "{\n  \"installPath\": \"/data\"\n}"},
        {{"C:\\Data", 4096, {}, {}, {}, {}, {}},
         "{\n  \"installPath\": \"C:\\\\Data\",\n  \"ramMb\": 4096\n}"},
        {{"", {}, "-XX:+UseG1GC", 854, 480, false, false},
         "{\n  \"installPath\": \"\",\n  \"jvmArgs\": \"-XX:+UseG1GC\",\n  \"windowWidth\": 854,\n"
         "  \"windowHeight\": 480,\n  \"fullscreen\": false,\n  \"highPerformanceGpu\": false\n}"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(installation_config_to_json(c.config), c.text);
        // Each expected text also reads back to the same record, so leaving values out loses
        // nothing.
        auto back = parse_installation_config(c.text);
        ASSERT_TRUE(back.ok()) << back.error();
        EXPECT_EQ(*back, c.config);
    }
    // Keys the reader skipped and nulls are gone once the record is written back.
    auto read = parse_installation_config(
        R"({"installPath":"p","ramMb":null,"fullscreen":null,"Fullscreen":true})");
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(installation_config_to_json(*read), "{\n  \"installPath\": \"p\"\n}");
}

// Whatever is written reads back as the same record, in both styles.
TEST(WritingRoundTrip, ReadsBackUnchanged) {
    // The id holds a quote, a backslash and a newline, and the label holds non-ASCII bytes, so
    // escaping and byte content must both survive the round trip.
    ModeConfig mode = make_mode("a\"\\\n", "\xc3\xa9t\xc3\xa9");
    mode.featured = false;
    mode.tags = {"", "x"};
    // 4294967295 is the largest 32-bit unsigned value; ports 0 and 65535 are the ends of their
    // range, and the empty strings must stay distinct from absent values.
    mode.max_memory_mb = 4294967295u;
    mode.server = ServerConfig{"::1", 0, "n", "/p"};
    mode.dev_server = ServerConfig{"", 65535, std::nullopt, std::nullopt};
    mode.dev_environment = DevEnvironment{7, mode.server, "partner"};
    mode.news = NewsConfig{"t", "body", "u", "i"};
    mode.whitelist = {"Steve"};
    mode.allow_player_shader_packs = true;
    LauncherConfig config;
    config.config_version = 0;
    config.display_name = "";
    config.auth_server = ServerConfig{"auth", 443, std::nullopt, "/login"};
    config.modes = {mode, make_mode("b", "c")};
    config.discord_app_id = "123";
    // Each style must read back as a record equal to the one written.
    for (Style style : {Style::compact, Style::indented}) {
        auto back = parse_launcher_config(write_launcher_config(config, style));
        ASSERT_TRUE(back.ok()) << back.error();
        EXPECT_EQ(*back, config);
    }
}

}  // namespace
}  // namespace kelvaran
