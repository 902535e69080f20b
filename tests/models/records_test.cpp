// Reading every record: defaults, null versus absent, required keys in declared order,
// repeated keys, the array form's lengths and the kinds each field takes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "models/installation_config.hpp"
#include "models/json_value.hpp"
#include "models/launcher_config.hpp"
#include "models/loader.hpp"
#include "models/mod_entry.hpp"
#include "models/mode.hpp"
#include "models/remote_manifest.hpp"
#include "models/server.hpp"
#include "test_helpers.hpp"

namespace kelvaran {
namespace {

using testing_models::make_mode;
using testing_models::read_bytes;
using testing_models::read_text;
using testing_models::refusal;

// One table row: the document handed to the reader for T, and the text that refusal<T> must return
// for it.
struct Case {
    std::string input;
    std::string expected;  // "ok", or the refusal without its position suffix
};

// Every row runs even after a mismatch, since EXPECT_EQ does not stop the loop, and the input is
// streamed into the failure message so a failing row names its own document.
template <class T>
void check_cases(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        EXPECT_EQ(refusal<T>(c.input), c.expected) << c.input;
    }
}

TEST(ServerConfigReading, Cases) {
    // Port is read as a u16: 0 and 65535 pass, 65536 and -1 are invalid values, while strings,
    // nulls, booleans and floats are invalid types, even whole floats such as 2.5e4, which is
    // shown as 25000.0. Keys match by exact case, so "Host" leaves host missing. An unknown key
    // may repeat, but a known optional key given twice is refused even when its first value was
    // null. The array form takes two to four values, and a fifth is trailing characters.
    check_cases<ServerConfig>({
        {R"({"host":"a","port":0})", "ok"},
        {R"({"host":"a","port":65535})", "ok"},
        {R"({"host":"a","port":65536})", "invalid value: integer `65536`, expected u16"},
        {R"({"host":"a","port":-1})", "invalid value: integer `-1`, expected u16"},
        {R"({"host":"a","port":"25565"})", R"(invalid type: string "25565", expected u16)"},
        {R"({"host":"a","port":25565.0})", "invalid type: floating point `25565.0`, expected u16"},
        {R"({"host":"a","port":2.5e4})", "invalid type: floating point `25000.0`, expected u16"},
        {R"({"host":"a","port":null})", "invalid type: null, expected u16"},
        {R"({"host":"a","port":true})", "invalid type: boolean `true`, expected u16"},
        {R"({"port":1})", "missing field `host`"},
        {R"({})", "missing field `host`"},
        {R"({"host":"a"})", "missing field `port`"},
        {R"({"Host":"a","port":1})", "missing field `host`"},
        {R"({"host":null,"port":1})", "invalid type: null, expected a string"},
        {R"({"host":1,"port":1})", "invalid type: integer `1`, expected a string"},
        {R"({"host":"","port":1})", "ok"},
        {R"({"host":"a","port":1,"name":null,"name":"x"})", "duplicate field `name`"},
        {R"({"host":"a","port":1,"authPath":5})", "invalid type: integer `5`, expected a string"},
        {R"({"x":{"n":[1,{"y":null}]},"host":"a","x":2.5,"port":1})", "ok"},
        {R"(["a",1])", "ok"},
        {R"(["a",1,"n"])", "ok"},
        {R"(["a"])", "invalid length 1, expected struct ServerConfig with 4 elements"},
        {R"([])", "invalid length 0, expected struct ServerConfig with 4 elements"},
        {R"(["a",1,null,null,null])", "trailing characters"},
        {R"(["a",1,])", "trailing comma"},
        {R"("play.example:25565")",
         R"(invalid type: string "play.example:25565", expected struct ServerConfig)"},
    });
    // Two values fill host and port by position, and the two optional positions stay empty.
    auto server = read_text<ServerConfig>(R"(["a",25565])");
    ASSERT_TRUE(server.ok());
    EXPECT_EQ(*server, (ServerConfig{"a", 25565, std::nullopt, std::nullopt}));
}

TEST(DevEnvironmentReading, Cases) {
    // Every field is optional, so {} and [] both read. The array form holds version, server and
    // responsibility, and a fourth value is trailing characters. Version is a u32: 4294967295
    // (2^32 - 1) passes and 4294967296 is refused. Null is refused for version but accepted for
    // server. A faulty nested server reports its own error, such as its missing host.
    check_cases<DevEnvironment>({
        {R"({})", "ok"},
        {R"([])", "ok"},
        {R"([1,null,"partner"])", "ok"},
        {R"([1,null,"partner",4])", "trailing characters"},
        {R"({"server":null,"server":{"host":"a","port":1}})", "duplicate field `server`"},
        {R"({"version":4294967295})", "ok"},
        {R"({"version":4294967296})", "invalid value: integer `4294967296`, expected u32"},
        {R"({"version":null})", "invalid type: null, expected u32"},
        {R"({"server":{"port":1}})", "missing field `host`"},
        {R"({"server":"a"})", R"(invalid type: string "a", expected struct ServerConfig)"},
        {R"({"responsibility":true})", "invalid type: boolean `true`, expected a string"},
        {R"("dev")", R"(invalid type: string "dev", expected struct DevEnvironment)"},
    });
    // An explicit null server stays empty, an absent version reads as 0, and responsibility keeps
    // its case as written.
    auto dev = read_text<DevEnvironment>(R"({"responsibility":"Partner","server":null})");
    ASSERT_TRUE(dev.ok());
    EXPECT_EQ(*dev, (DevEnvironment{0, std::nullopt, "Partner"}));
}

TEST(LoaderAndNewsReading, Cases) {
    // Type is required and may not be null, and version is optional. The array form takes one or
    // two values, and a third is trailing characters.
    check_cases<LoaderConfig>({
        {R"({"type":"forge"})", "ok"},
        {R"({"version":"47.2.0"})", "missing field `type`"},
        {R"({"type":null})", "invalid type: null, expected a string"},
        {R"({"type":"forge","type":"fabric"})", "duplicate field `type`"},
        {R"({"type":"a","version":null,"version":"1"})", "duplicate field `version`"},
        {R"(["fabric"])", "ok"},
        {R"(["fabric",null])", "ok"},
        {R"([])", "invalid length 0, expected struct LoaderConfig with 2 elements"},
        {R"(["a","b","c"])", "trailing characters"},
        {R"([null])", "invalid type: null, expected a string"},
    });
    // Title, url and image are required, and a refusal names the first one missing in declared
    // order, so a document with title and image but no url reports url. In the array form the
    // second position sits between title and url, so all four positions are needed, and a fifth is
    // trailing characters. Unknown object keys are skipped.
    check_cases<NewsConfig>({
        {R"({"title":"t","url":"u","image":"i"})", "ok"},
        {R"({})", "missing field `title`"},
        {R"({"title":"t","image":"i"})", "missing field `url`"},
        {R"({"title":"t"})", "missing field `url`"},
        {R"({"title":"t","url":"u"})", "missing field `image`"},
        {R"({"title":"t","url":"u","image":"i","extra":1})", "ok"},
        {R"([])", "invalid length 0, expected struct NewsConfig with 4 elements"},
        {R"(["t"])", "invalid length 2, expected struct NewsConfig with 4 elements"},
        {R"(["t",null])", "invalid length 2, expected struct NewsConfig with 4 elements"},
        {R"(["t",null,"u"])", "invalid length 3, expected struct NewsConfig with 4 elements"},
        {R"(["t",null,"u","i"])", "ok"},
        {R"(["t",null,"u","i",5])", "trailing characters"},
    });
    // A one-value array sets type and leaves version empty.
    auto loader = read_text<LoaderConfig>(R"(["forge"])");
    ASSERT_TRUE(loader.ok());
    EXPECT_EQ(*loader, (LoaderConfig{"forge", std::nullopt}));
}

TEST(ModAndPackEntryReading, Cases) {
    // Name and url are required, and sha256 may be absent or null. The array form takes two or
    // three values. A bare string is refused as the wrong type, not read as a name.
    check_cases<ModEntry>({
        {R"({"name":"a.jar","url":"https://x/a.jar"})", "ok"},
        {R"({"name":"a","url":"u","sha256":null})", "ok"},
        {R"(["a","u"])", "ok"},
        {R"({"name":"a"})", "missing field `url`"},
        {R"({})", "missing field `name`"},
        {R"({"name":"a","url":null})", "invalid type: null, expected a string"},
        {R"({"Name":"a","url":"u"})", "missing field `name`"},
        {R"({"name":"a","url":"u","sha256":"h","sha256":"h"})", "duplicate field `sha256`"},
        {R"(["a","u","h","x"])", "trailing characters"},
        {R"(["a","u",])", "trailing comma"},
        {R"(["a"])", "invalid length 1, expected struct ModEntry with 3 elements"},
        {R"([])", "invalid length 0, expected struct ModEntry with 3 elements"},
        {R"("a.jar")", R"(invalid type: string "a.jar", expected struct ModEntry)"},
    });
    // Name is required and the hash is optional, so the array form takes one or two values.
    check_cases<ResourcePackEntry>({
        {R"(["p"])", "ok"},
        {R"(["p","h"])", "ok"},
        {R"([])", "invalid length 0, expected struct ResourcePackEntry with 2 elements"},
        {R"(["p","h","x"])", "trailing characters"},
        {R"({"sha256":"h"})", "missing field `name`"},
    });
    // Object keys may come in any order, unknown keys are skipped, and the hash keeps the case it
    // was given.
    auto mod = read_text<ModEntry>(R"({"sha256":"ABC","url":"u","name":"a.jar","x":[]})");
    ASSERT_TRUE(mod.ok());
    EXPECT_EQ(*mod, (ModEntry{"a.jar", "u", "ABC"}));
}

// Appends the members text unchanged after the two required keys, so it must begin with a comma:
// ",\"x\":1" gives {"id":"a","label":"b","x":1}.
std::string mode_with(const std::string& members) {
    return R"({"id":"a","label":"b")" + members + "}";
}

TEST(ModeReading, Cases) {
    // The array form has 42 positions, of which only the first two are required. "ID" is an
    // unknown key, not a second id, so it is skipped. List fields refuse null, maps and wrongly
    // typed items. Errors from nested mods, loader, server and news come through unchanged. The
    // keys resourcepacks and resourcePacks are two separate fields, so giving both is not a
    // duplicate.
    check_cases<ModeConfig>({
        {R"({"id":"elvarin","label":"New Elvarin"})", "ok"},
        {R"(["elvarin","New Elvarin"])", "ok"},
        {R"(["elvarin"])", "invalid length 1, expected struct ModeConfig with 42 elements"},
        {R"([])", "invalid length 0, expected struct ModeConfig with 42 elements"},
        {R"({"label":"b"})", "missing field `id`"},
        {R"({})", "missing field `id`"},
        {R"({"id":"a"})", "missing field `label`"},
        {R"({"ID":"a","label":"b"})", "missing field `id`"},
        {R"({"id":"a","id":"a","label":"b"})", "duplicate field `id`"},
        {mode_with(R"(,"featured":null,"featured":true)"), "duplicate field `featured`"},
        {mode_with(R"(,"x":1,"x":2,"ID":"c")"), "ok"},
        {mode_with(R"(,"tags":null)"), "invalid type: null, expected a sequence"},
        {mode_with(R"(,"tags":[null])"), "invalid type: null, expected a string"},
        {mode_with(R"(,"tags":"pvp")"), R"(invalid type: string "pvp", expected a sequence)"},
        {mode_with(R"(,"aiFree":null)"), "invalid type: null, expected a boolean"},
        {mode_with(R"(,"allowPlayerShaderPacks":1)"),
         "invalid type: integer `1`, expected a boolean"},
        {mode_with(R"(,"maxMemoryMb":-1)"), "invalid value: integer `-1`, expected u32"},
        {mode_with(R"(,"maxMemoryMb":4294967296)"),
         "invalid value: integer `4294967296`, expected u32"},
        {mode_with(R"(,"maxMemoryMb":4294967295)"), "ok"},
        {mode_with(R"(,"maxPlayers":1.5)"), "invalid type: floating point `1.5`, expected u32"},
        {mode_with(R"(,"mods":null)"), "invalid type: null, expected a sequence"},
        {mode_with(R"(,"mods":{})"), "invalid type: map, expected a sequence"},
        {mode_with(R"(,"mods":["a.jar"])"),
         R"(invalid type: string "a.jar", expected struct ModEntry)"},
        {mode_with(R"(,"mods":[5])"), "invalid type: integer `5`, expected struct ModEntry"},
        {mode_with(R"(,"mods":[{"name":"a"}])"), "missing field `url`"},
        {mode_with(R"(,"loader":"forge")"),
         R"(invalid type: string "forge", expected struct LoaderConfig)"},
        {mode_with(R"(,"server":{"host":"h","port":70000})"),
         "invalid value: integer `70000`, expected u16"},
        {mode_with(R"(,"news":{"title":"t"})"), "missing field `url`"},
        {mode_with(R"(,"resourcepacks":["p.zip"],"resourcePacks":[["p.zip"]])"), "ok"},
    });
}

TEST(ModeReading, DefaultsNullAndThreeStateFlags) {
    // Featured is given as null, tier as an empty string, and both pack lists are given, each in
    // its own shape.
    auto mode = read_text<ModeConfig>(
        mode_with(R"(,"featured":null,"disabled":false,"maintenance":true,"tier":"",)"
                  R"("resourcepacks":["p.zip"],"resourcePacks":[["p.zip","h"]])"));
    ASSERT_TRUE(mode.ok()) << mode.error();
    // An explicit null leaves featured empty, the same as an absent key.
    EXPECT_FALSE(mode->featured.has_value());
    EXPECT_EQ(mode->disabled, false);
    EXPECT_EQ(mode->maintenance, true);
    EXPECT_FALSE(mode->development.has_value());
    // An empty string is kept as given rather than treated as absent.
    EXPECT_EQ(mode->tier, "");
    EXPECT_EQ(mode->resourcepacks, std::vector<std::string>{"p.zip"});
    EXPECT_EQ(mode->resource_packs, (std::vector<ResourcePackEntry>{{"p.zip", "h"}}));
    // Flags left out read as false.
    EXPECT_FALSE(mode->allow_player_resource_packs);
    EXPECT_FALSE(mode->ai_free);

    // The two-value array reads exactly like the object holding the same two keys.
    auto object = read_text<ModeConfig>(R"({"id":"elvarin","label":"New Elvarin"})");
    auto array = read_text<ModeConfig>(R"(["elvarin","New Elvarin"])");
    ASSERT_TRUE(object.ok() && array.ok());
    EXPECT_EQ(*object, *array);
    // make_mode yields this same record, so the reader's defaults match the ones that helper fills
    // in.
    EXPECT_EQ(*object, make_mode("elvarin", "New Elvarin"));
}

TEST(ModeReading, FullArrayFormAndOneValueTooMany) {
    // Builds a mode with nested records and lists set, so that every kind of position is
    // exercised.
    ModeConfig full = make_mode("a", "b");
    full.tags = {"pvp"};
    full.server = ServerConfig{"h", 1, "n", "/p"};
    full.mods = {{"m.jar", "https://x/m.jar", std::nullopt}};
    full.max_players = 100;
    full.ai_free = true;
    // The second news position is left empty; it sits between title and url.
    full.news = NewsConfig{"t", std::nullopt, "u", "i"};
    // The ordered JSON keeps the key order it was written in, so its values in sequence form the
    // positional document. The size check links the count of written fields to the 42 positions.
    nlohmann::ordered_json values = nlohmann::ordered_json::array();
    const auto object = to_ordered_json(full);
    for (const auto& [key, value] : object.items()) {
        values.push_back(value);
    }
    ASSERT_EQ(values.size(), 42u);
    auto read = read_text<ModeConfig>(values.dump());
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(*read, full);

    // A 43rd value is trailing characters.
    values.push_back(1);
    EXPECT_EQ(refusal<ModeConfig>(values.dump()), "trailing characters");
}

TEST(ModeListReading, ListsOfModes) {
    // Each item in modes may use the object or the array form. A null item is refused, and an
    // empty list is accepted.
    check_cases<LauncherConfig>({
        {R"({"modes":[{"id":"a","label":"b"},["c","d"]]})", "ok"},
        {R"({"modes":[{"id":"a","label":"b"},"x"]})",
         R"(invalid type: string "x", expected struct ModeConfig)"},
        {R"({"modes":[null]})", "invalid type: null, expected struct ModeConfig"},
        {R"({"modes":[{"id":"a","label":"b"},]})", "trailing comma"},
        {R"({"modes":[]})", "ok"},
    });
    // Two modes share id "a", and the reader keeps both in document order without merging them.
    auto config = read_text<LauncherConfig>(
        R"({"modes":[{"id":"a","label":"one"},["a","two"],{"id":"c","label":"three"}]})");
    ASSERT_TRUE(config.ok());
    ASSERT_EQ(config->modes.size(), 3u);
    EXPECT_EQ(config->modes[0].label, "one");
    EXPECT_EQ(config->modes[1].label, "two");  // same id, both kept in order
    EXPECT_EQ(config->modes[2].id, "c");

    // The reader called on its own leaves nothing of a refused list.
    strict_json::Reader reader(R"([{"id":"a","label":"b"},{"id":"c"}])", strict_json::Input::text);
    std::vector<ModeConfig> modes;
    EXPECT_FALSE(read_mode_list(reader, modes));
    // The first mode, which was valid, is not left behind either.
    EXPECT_TRUE(modes.empty());
    EXPECT_EQ(reader.error_text(), "missing field `label` at line 1 column 34");
}

TEST(LauncherConfigReading, Cases) {
    // Every field is optional, but modes may not be null: it must be a sequence. The array form
    // holds configVersion, then displayName, and modes is fifth. Ten values are trailing
    // characters, so there are nine positions at most. A nested authServer reports its own length
    // error. Input made only of blanks stops at end of file.
    check_cases<LauncherConfig>({
        {R"({})", "ok"},
        {R"([])", "ok"},
        {R"({"modes":null})", "invalid type: null, expected a sequence"},
        {R"({"modes":{}})", "invalid type: map, expected a sequence"},
        {R"({"configVersion":8,"configVersion":8})", "duplicate field `configVersion`"},
        {R"({"displayName":null,"displayName":"K"})", "duplicate field `displayName`"},
        {R"({"modes":[],"modes":[]})", "duplicate field `modes`"},
        {R"({"configVersion":4294967295})", "ok"},
        {R"({"configVersion":4294967296})", "invalid value: integer `4294967296`, expected u32"},
        {R"({"configVersion":-1})", "invalid value: integer `-1`, expected u32"},
        {R"({"configVersion":8.0})", "invalid type: floating point `8.0`, expected u32"},
        {R"({"authServer":["h"]})",
         "invalid length 1, expected struct ServerConfig with 4 elements"},
        {R"([8,"K"])", "ok"},
        {R"([null,null,null,null,null])", "invalid type: null, expected a sequence"},
        {R"([null,null,null,null,[],null,null,null,null,null])", "trailing characters"},
        {R"("Kelvaran")", R"(invalid type: string "Kelvaran", expected struct LauncherConfig)"},
        {R"(   )", "EOF while parsing a value"},
    });
    // An empty object and a blank-padded empty array both give the default record.
    auto empty_object = read_text<LauncherConfig>("{}");
    auto empty_array = read_text<LauncherConfig>(" [ ] ");
    ASSERT_TRUE(empty_object.ok() && empty_array.ok());
    EXPECT_EQ(*empty_object, LauncherConfig{});
    EXPECT_EQ(*empty_array, LauncherConfig{});

    // "ConfigVersion" is another key because case matters, so it is skipped. Null is accepted for
    // the optional authServer but, as above, not for modes.
    auto config = read_text<LauncherConfig>(
        R"({"ConfigVersion":9,"displayName":"","authServer":null,"configVersion":7})");
    ASSERT_TRUE(config.ok());
    EXPECT_EQ(config->config_version, 7u);  // no version gate in the reader
    EXPECT_EQ(config->display_name, "");
    EXPECT_FALSE(config->auth_server.has_value());

    // Positions past the second keep their defaults.
    auto positional = read_text<LauncherConfig>(R"([8,"K"])");
    ASSERT_TRUE(positional.ok());
    EXPECT_EQ(positional->config_version, 8u);
    EXPECT_EQ(positional->display_name, "K");
    EXPECT_FALSE(positional->minecraft_version.has_value());

    // The fifth null ends at byte 25 of "[null,null,null,null,null]", so the column is 25.
    auto fifth = read_text<LauncherConfig>("[null,null,null,null,null]");
    ASSERT_FALSE(fifth.ok());
    EXPECT_EQ(fifth.error(), "invalid type: null, expected a sequence at line 1 column 25");
}

TEST(RemoteManifestReading, Cases) {
    // Read as bytes, not text. The array form is four values, the last one the servers list, and a
    // fifth is trailing characters. Servers are mode records, and manifestVersion must be a
    // string, not a number. Unknown values are skipped however deeply they nest.
    const std::vector<Case> cases = {
        {R"({})", "ok"},
        {R"([])", "ok"},
        {R"(["7","2026-01-01","production",[]])", "ok"},
        {R"({"manifestVersion":null,"manifestVersion":"2"})", "duplicate field `manifestVersion`"},
        {R"({"manifestVersion":3})", "invalid type: integer `3`, expected a string"},
        {R"({"manifestVersion":"3"})", "ok"},
        {R"({"servers":null})", "invalid type: null, expected a sequence"},
        {R"({"servers":[]})", "ok"},
        {R"({"servers":[1]})", "invalid type: integer `1`, expected struct ModeConfig"},
        {R"({"x":{"a":{"b":{"c":[[[{"d":[]}]]]}}}})", "ok"},
        {R"({} {})", "trailing characters"},
        {R"({}x)", "trailing characters"},
        {R"(null)", "invalid type: null, expected struct RemoteManifest"},
        {R"(3)", "invalid type: integer `3`, expected struct RemoteManifest"},
        {R"(["1","2","3",[],5])", "trailing characters"},
    };
    // The position suffix is cut at the last " at line ", so any earlier text of the refusal stays
    // whole.
    for (const auto& c : cases) {
        auto result = read_bytes<RemoteManifest>(c.input);
        std::string got =
            result.ok() ? "ok" : result.error().substr(0, result.error().rfind(" at line "));
        EXPECT_EQ(got, c.expected) << c.input;
    }
    // Keys come in an order other than the declared one. manifestVersion is absent and stays
    // empty.
    auto manifest = parse_remote_manifest(
        R"({"environment":"Production","servers":[{"id":"a","label":"b"}],"updatedAt":"t"})");
    ASSERT_TRUE(manifest.ok());
    EXPECT_EQ(manifest->environment, "Production");
    EXPECT_EQ(manifest->updated_at, "t");
    EXPECT_FALSE(manifest->manifest_version.has_value());
    ASSERT_EQ(manifest->servers.size(), 1u);

    // Only the exact, case-sensitive spellings map to their FloorKey values. Every other key,
    // including different case, gives other.
    EXPECT_EQ(floor_key("manifestVersion"), FloorKey::manifest_version);
    EXPECT_EQ(floor_key("updatedAt"), FloorKey::updated_at);
    EXPECT_EQ(floor_key("updatedat"), FloorKey::other);
    EXPECT_EQ(floor_key("ManifestVersion"), FloorKey::other);
    EXPECT_EQ(floor_key("development"), FloorKey::other);
}

TEST(InstallationConfigReading, Cases) {
    // installPath is required and may not be null. ramMb is a u32, fullscreen takes only a real
    // boolean and not the string "true", and jvmArgs is a single string, not a list. "Fullscreen"
    // is an unknown key because case matters. The array form needs at least six of its seven
    // positions, nulls allowed in them, and an eighth is trailing characters.
    check_cases<InstallationConfig>({
        {R"({})", "missing field `installPath`"},
        {R"({"ramMb":4096})", "missing field `installPath`"},
        {R"({"installPath":null})", "invalid type: null, expected a string"},
        {R"({"installPath":"a","installPath":"b"})", "duplicate field `installPath`"},
        {R"({"installPath":"a","ramMb":null,"ramMb":1})", "duplicate field `ramMb`"},
        {R"({"installPath":"a","ramMb":-1})", "invalid value: integer `-1`, expected u32"},
        {R"({"installPath":"a","ramMb":4294967295})", "ok"},
        {R"({"installPath":"a","fullscreen":"true"})",
         R"(invalid type: string "true", expected a boolean)"},
        {R"({"installPath":"a","jvmArgs":["-Xmx"]})", "invalid type: sequence, expected a string"},
        {R"({"installPath":"","Fullscreen":true})", "ok"},
        {R"([])", "invalid length 0, expected struct InstallationConfig with 7 elements"},
        {R"(["p",4096])", "invalid length 2, expected struct InstallationConfig with 7 elements"},
        {R"(["p",null,null,null,null])",
         "invalid length 5, expected struct InstallationConfig with 7 elements"},
        {R"(["p",null,null,null,null,null])", "ok"},
        {R"(["p",1,"a",2,3,true,false])", "ok"},
        {R"(["p",1,"a",2,3,true,false,null])", "trailing characters"},
        {R"(true)", "invalid type: boolean `true`, expected struct InstallationConfig"},
    });
    // Explicit nulls for the optional fields read the same as leaving those fields out.
    auto nulls = parse_installation_config(R"({"installPath":"p","ramMb":null,"fullscreen":null})");
    auto bare = parse_installation_config(R"({"installPath":"p"})");
    ASSERT_TRUE(nulls.ok() && bare.ok());
    EXPECT_EQ(*nulls, *bare);
    // Values fill the fields in declared order.
    auto positional = parse_installation_config(R"(["p",1,"a",2,3,true,false])");
    ASSERT_TRUE(positional.ok());
    EXPECT_EQ(*positional, (InstallationConfig{"p", 1, "a", 2, 3, true, false}));
}

}  // namespace
}  // namespace kelvaran
