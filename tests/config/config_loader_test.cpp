// modes.json with its default and resets, and the cache of the last applied manifest.
#include "config/config_loader.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "config_test_support.hpp"

namespace kelvaran {
namespace {

using ::testing::HasSubstr;
using testing::read_file;
using testing::write_file;
namespace fs = std::filesystem;

class LocalConfig : public testing::TempHome {};

// A cache as a manifest would leave it: version 8, display name Cached, a manifest URL and two
// modes, a and solo.
const char* kCache =
    R"({"configVersion": 8, "displayName": "Cached", "manifestUrl": "https://m/x.json",
  "modes": [{"id": "a", "label": "A"}, {"id": "solo", "label": "Solo"}]})";

TEST_F(LocalConfig, FreshMachineWritesTheDefault) {
    // With no modes file, loading writes the default text verbatim and returns it parsed. That
    // gives version 8, port 443, path /login, an https manifest URL, no modes and none of the
    // optional values.
    auto config = load_local_config();
    ASSERT_TRUE(config.ok()) << config.error();
    EXPECT_EQ(read_file(modes_file()), DEFAULT_LAUNCHER_CONFIG);
    EXPECT_EQ(config->config_version, 8u);
    EXPECT_EQ(config->display_name, "Kelvaran");
    ASSERT_TRUE(config->manifest_url.has_value());
    EXPECT_TRUE(config->manifest_url->starts_with("https://"));
    EXPECT_TRUE(config->manifest_url->ends_with("/manifest.json"));
    ASSERT_TRUE(config->auth_server.has_value());
    EXPECT_EQ(config->auth_server->port, 443);
    EXPECT_EQ(config->auth_server->auth_path, "/login");
    EXPECT_TRUE(config->modes.empty());
    EXPECT_FALSE(config->minecraft_version || config->register_url || config->reset_password_url ||
                 config->discord_app_id);
}

TEST_F(LocalConfig, DefaultTextKeepsItsLayout) {
    // The exact layout matters because the file written on disk is compared byte for byte with
    // DEFAULT_LAUNCHER_CONFIG.
    const std::string_view text = DEFAULT_LAUNCHER_CONFIG;
    EXPECT_TRUE(text.starts_with("{\n  \"configVersion\": 8,\n  \"displayName\": \"Kelvaran\",\n"));
    EXPECT_THAT(std::string(text), HasSubstr("\n  \"authServer\": { \"host\": \""));
    EXPECT_THAT(std::string(text), HasSubstr("\"port\": 443, \"authPath\": \"/login\" },\n"));
    EXPECT_TRUE(text.ends_with("  \"modes\": []\n}\n"));
}

TEST_F(LocalConfig, MissingModesFileKeepsTheCache) {
    write_file(cache_file(), kCache);
    ASSERT_TRUE(load_local_config().ok());
    // Writing the default leaves an existing cache untouched.
    EXPECT_EQ(read_file(cache_file()), kCache);
    // The cache lists modes, so it is the current configuration, unchanged by the empty local list.
    auto current = load_config_with_cache();
    ASSERT_TRUE(current.ok()) << current.error();
    EXPECT_EQ(current->display_name, "Cached");
    EXPECT_EQ(current->modes.size(), 2u);
}

struct ModesFile {
    const char* name;
    std::string content;
};

// Parameterized over modes file contents; the lambda at the end turns each case's name into its
// test name.
class ResetModesFile : public testing::TempHome, public ::testing::WithParamInterface<ModesFile> {};

// Each content below is overwritten with the default text, and the cache file is deleted along
// with it.
TEST_P(ResetModesFile, IsReplacedByTheDefaultAndTheCacheIsDeleted) {
    write_file(modes_file(), GetParam().content);
    write_file(cache_file(), kCache);
    auto config = load_local_config();
    ASSERT_TRUE(config.ok()) << config.error();
    EXPECT_EQ(read_file(modes_file()), DEFAULT_LAUNCHER_CONFIG);
    EXPECT_FALSE(fs::exists(cache_file()));
    EXPECT_EQ(config->display_name, "Kelvaran");
}

// Reset cases: versions below 8, missing, given as text, float, negative, null or beyond 32 bits,
// and content that is not one valid UTF-8 JSON object. A leading byte order mark counts as such
// content. Worked: 4294967304 is 2^32 + 8 and 4294967296 is 2^32, and with a repeated key the last
// value, 7, counts.
INSTANTIATE_TEST_SUITE_P(
    Contents, ResetModesFile,
    ::testing::Values(
        ModesFile{"Version7", R"({"configVersion": 7, "displayName": "Old", "modes": []})"},
        ModesFile{"VersionMissing", R"({"displayName": "Old", "modes": []})"},
        ModesFile{"VersionAsText", R"({"configVersion": "8", "modes": []})"},
        ModesFile{"VersionAsFloat", R"({"configVersion": 8.0, "modes": []})"},
        ModesFile{"VersionNegative", R"({"configVersion": -8, "modes": []})"},
        ModesFile{"VersionNull", R"({"configVersion": null, "modes": []})"},
        // Beyond 32 bits: reset, never taken for its low bits (8) and failing on every load.
        ModesFile{"VersionWrapsTo8", R"({"configVersion": 4294967304, "modes": []})"},
        ModesFile{"VersionWrapsTo0", R"({"configVersion": 4294967296, "modes": []})"},
        ModesFile{"LastVersionCounts", R"({"configVersion": 9, "configVersion": 7})"},
        ModesFile{"EmptyList", "[]"}, ModesFile{"Null", "null"}, ModesFile{"Empty", ""},
        ModesFile{"NotJson", R"({"configVersion": 9, )"},
        ModesFile{"TrailingText", R"({"configVersion": 9} x)"},
        ModesFile{"ByteOrderMark", "\xEF\xBB\xBF{\"configVersion\": 9, \"modes\": []}"},
        ModesFile{"NotUtf8", "{\"configVersion\": 9, \"displayName\": \"\xC3\x28\"}"}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

class KeptModesFile : public testing::TempHome, public ::testing::WithParamInterface<ModesFile> {};

// Versions 8, 12 and 4294967295 (2^32 - 1) are kept as written, even with unknown keys and no
// modes list, and the cache stays.
TEST_P(KeptModesFile, IsReadAsItStandsAndTheCacheStays) {
    write_file(modes_file(), GetParam().content);
    write_file(cache_file(), kCache);
    auto config = load_local_config();
    ASSERT_TRUE(config.ok()) << config.error();
    EXPECT_EQ(read_file(modes_file()), GetParam().content);
    EXPECT_TRUE(fs::exists(cache_file()));
    EXPECT_EQ(config->display_name, "Mine");
}

INSTANTIATE_TEST_SUITE_P(
    Contents, KeptModesFile,
    ::testing::Values(
        ModesFile{"Version8", R"({"configVersion": 8, "displayName": "Mine", "modes": []})"},
        ModesFile{"LargestVersion", R"({"displayName": "Mine", "configVersion": 4294967295})"},
        ModesFile{"UnknownKeys",
                  R"({"x": [1, {"y": null}], "configVersion": 12, "displayName": "Mine"})"}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

TEST_F(LocalConfig, ARecordErrorIsReportedWithItsPositionAndNothingIsReset) {
    const std::string content =
        "{\n  \"configVersion\": 9,\n  \"authServer\": {\"host\": \"h\", \"port\": \"443\", "
        "\"authPath\": \"/\"}\n}";
    write_file(modes_file(), content);
    write_file(cache_file(), kCache);
    auto config = load_local_config();
    ASSERT_FALSE(config.ok());
    EXPECT_EQ(config.error(), "invalid type: string \"443\", expected u16 at line 3 column 43");
    EXPECT_EQ(read_file(modes_file()), content);
    EXPECT_TRUE(fs::exists(cache_file()));
}

TEST_F(LocalConfig, AnUnreadableModesFileIsAnError) {
    fs::create_directories(modes_file());  // a folder in its place cannot be read as a file
    auto config = load_local_config();
    ASSERT_FALSE(config.ok());
    // The error names the file, and the folder is left in place.
    EXPECT_THAT(config.error(), HasSubstr("modes.json"));
    EXPECT_TRUE(fs::is_directory(modes_file()));
}

TEST_F(LocalConfig, ACacheWithModesWinsAndIsCompletedFromTheFirstLocalTwin) {
    write_file(modes_file(), R"({"configVersion": 8, "displayName": "Local", "modes": [
        {"id": "a", "label": "Local A", "minecraftVersion": "1.20.1"},
        {"id": "a", "label": "Second A", "minecraftVersion": "1.8.9", "maxPlayers": 20},
        {"id": "local-only", "label": "L"}]})");
    write_file(cache_file(), kCache);
    testing::CapturedLog::instance().clear();

    auto current = load_config_with_cache();
    ASSERT_TRUE(current.ok()) << current.error();
    EXPECT_EQ(current->display_name, "Cached");
    EXPECT_EQ(current->manifest_url, "https://m/x.json");
    ASSERT_EQ(current->modes.size(), 2u);
    // Mode a keeps the cached label but takes minecraftVersion from the first local a, not
    // maxPlayers from the second. local-only is dropped, and solo, which has no local twin, stays
    // without a version.
    EXPECT_EQ(current->modes[0].label, "A");
    EXPECT_EQ(current->modes[0].minecraft_version, "1.20.1");
    EXPECT_FALSE(current->modes[0].max_players.has_value());
    EXPECT_EQ(current->modes[1].id, "solo");
    EXPECT_FALSE(current->modes[1].minecraft_version.has_value());
    // Completing the modes changes only the returned configuration, not the cache file.
    EXPECT_EQ(read_file(cache_file()), kCache);

    auto marks = testing::CapturedLog::instance().lines_with("mark=manifest.loaded_cached");
    ASSERT_EQ(marks.size(), 1u);
    // items counts the modes of the returned configuration, here the two cached ones.
    EXPECT_THAT(marks[0], HasSubstr(" items=2 "));
    EXPECT_THAT(marks[0], HasSubstr(" phase_ms="));
}

struct CacheFile {
    const char* name;
    std::string content;
};

class UnusedCache : public testing::TempHome, public ::testing::WithParamInterface<CacheFile> {};

TEST_P(UnusedCache, LeavesTheLocalConfigurationCurrent) {
    write_file(
        modes_file(),
        R"({"configVersion": 8, "displayName": "Local", "modes": [{"id": "x", "label": "X"}]})");
    write_file(cache_file(), GetParam().content);
    testing::CapturedLog::instance().clear();
    // A cache with no modes, broken JSON, invalid UTF-8 or a wrongly typed record is ignored
    // without error. The local configuration is returned, the cache file is left as it was, and
    // the mark counts the one local mode.
    auto current = load_config_with_cache();
    ASSERT_TRUE(current.ok()) << current.error();
    EXPECT_EQ(current->display_name, "Local");
    EXPECT_EQ(read_file(cache_file()), GetParam().content);
    auto marks = testing::CapturedLog::instance().lines_with("mark=manifest.loaded_cached");
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_THAT(marks[0], HasSubstr(" items=1 "));
}

INSTANTIATE_TEST_SUITE_P(
    Contents, UnusedCache,
    ::testing::Values(
        CacheFile{"NoModes", R"({"displayName": "Cached", "modes": []})"},
        CacheFile{"Broken", R"({"displayName": "Cached", "modes": [)"},
        CacheFile{"NotUtf8",
                  "{\"displayName\": \"\xff\", \"modes\": [{\"id\": \"a\", \"label\": \"A\"}]}"},
        CacheFile{"WrongRecord", R"({"modes": [{"id": 1}]})"}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

TEST_F(LocalConfig, ALocalFailureIsPassedOnWithoutAPerfMark) {
    fs::create_directories(modes_file());
    testing::CapturedLog::instance().clear();
    // A failing local load is passed on as it is, before any mark is logged.
    auto current = load_config_with_cache();
    EXPECT_FALSE(current.ok());
    EXPECT_TRUE(testing::CapturedLog::instance().lines_with("mark=manifest.loaded_cached").empty());
}

TEST(LauncherConfigToJson, WritesEveryKeyWithNullsCompactly) {
    auto config = parse_launcher_config(DEFAULT_LAUNCHER_CONFIG);
    ASSERT_TRUE(config.ok()) << config.error();
    auto text = launcher_config_to_json(*config);
    ASSERT_TRUE(text.ok());
    // Every key is written in a fixed order, configVersion first and discordAppId last, and absent
    // optional values are written as null.
    EXPECT_THAT(*text, ::testing::StartsWith("{\"configVersion\":8,\"displayName\":\"Kelvaran\","
                                             "\"minecraftVersion\":null,\"authServer\":{"));
    EXPECT_THAT(*text, HasSubstr("\"modes\":[],\"manifestUrl\":\"https://"));
    EXPECT_THAT(*text,
                ::testing::EndsWith(
                    "\"registerUrl\":null,\"resetPasswordUrl\":null,\"discordAppId\":null}"));
    // No space appears anywhere, so the output is fully compact and none of the default's strings
    // contain a space.
    EXPECT_THAT(*text, ::testing::Not(HasSubstr(" ")));
}

}  // namespace
}  // namespace kelvaran
