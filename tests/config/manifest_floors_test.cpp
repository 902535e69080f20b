// Anti-rollback floors: the comparison rules, the file's read and written forms, and records
// that keep the other environment's floor, also when they run at the same time.
#include "config/manifest_floors.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "config_test_support.hpp"

namespace kelvaran {
namespace {

using testing::read_file;
using testing::write_file;
using Kind = ManifestErrorKind;
using Text = std::optional<std::string>;
namespace fs = std::filesystem;

// One row of the comparison table: the floor file's text, the manifest's pair, which environment
// is checked, and whether the manifest must be accepted.
struct FloorCase {
    const char* name;
    std::string file;  // "" : no floor file
    ManifestFloor manifest;
    // Selects the nested development floor instead of the top-level one, as the
    // DevelopmentFloorIsNested and ProductionIgnoresTheDevelopmentFloor rows show.
    bool development;
    bool accepted;
    const char* refusal_values = "";  // the placeholders of the refusal, when refused
};

// Builds the floor file's JSON text. A present value is quoted without escaping, so callers pass
// text already escaped for JSON, and an absent one becomes null. For example, floor_file("9", "z")
// gives {"manifestVersion": "9", "updatedAt": "z"}. The development argument is raw JSON that is
// added as a third key only when it is non-empty.
std::string floor_file(Text version, Text updated_at, const std::string& development = "") {
    const auto value = [](const Text& text) { return text ? "\"" + *text + "\"" : "null"; };
    std::string file =
        "{\"manifestVersion\": " + value(version) + ", \"updatedAt\": " + value(updated_at);
    if (!development.empty()) {
        file += ", \"development\": " + development;
    }
    return file + "}";
}

// Each parameterised run gets its own temporary directory, so no row sees a floor file left by
// another row.
class FloorCheck : public ::testing::TestWithParam<FloorCase> {
  protected:
    testing::TempDir dir;
    fs::path path = dir / "manifest_floor.json";
};

TEST_P(FloorCheck, FollowsTheComparisonRules) {
    const FloorCase& c = GetParam();
    // An empty file text stands for a missing floor file, which must leave the manifest accepted.
    if (!c.file.empty()) {
        write_file(path, c.file);
    }
    auto checked = check_manifest_floor(c.manifest, path, c.development);
    if (c.accepted) {
        // The streamed message is evaluated only when the check fails, so an unexpected refusal
        // shows the text that names the floor values.
        EXPECT_TRUE(checked.ok()) << checked.error().message;
        return;
    }
    ASSERT_FALSE(checked.ok());
    EXPECT_EQ(checked.error().kind, Kind::Refused);
    // The refusal text embeds the stored floor values in a debug form: Some("...") for a present
    // value and None for an absent one. Each refused row supplies this text as refusal_values.
    EXPECT_EQ(checked.error().message,
              std::string("Manifest is older than the one already accepted (") + c.refusal_values +
                  ") \xE2\x80\x94 refusing a replayed manifest");
}

// The top-level pair is all null, while the nested development record holds version "10". This
// shows that each environment reads only its own floor.
const std::string kDevOnly10 =
    floor_file(std::nullopt, std::nullopt, R"({"manifestVersion": "10", "updatedAt": null})");

// Versions that both parse as unsigned 64-bit numbers compare numerically, so "007" equals "7" and
// "+5" equals "5". Otherwise they compare bytewise, so "9a" ranks above "10" because '9' sorts
// after '1'. For the same reason 2^64 falls back to bytewise while 2^64 − 1 stays numeric. Equal
// versions accept whatever the time stamps say. A floor with only a time stamp judges on time
// alone. A pair with neither value is refused only when a floor exists.
INSTANTIATE_TEST_SUITE_P(
    Table, FloorCheck,
    ::testing::Values(
        FloorCase{"NoFile", "", {"1", std::nullopt}, false, true},
        FloorCase{"NumericNewer", floor_file("9", "z"), {"10", "a"}, false, true},
        FloorCase{"NumericOlder",
                  floor_file("10", "a"),
                  {"9", "z"},
                  false,
                  false,
                  R"(manifestVersion Some("10"), updatedAt Some("a"))"},
        FloorCase{"LeadingZerosAreEqual", floor_file("007", "t"), {"7", "t"}, false, true},
        FloorCase{"PlusSignIsEqual", floor_file("+5", "t"), {"5", "t"}, false, true},
        FloorCase{"NotANumberIsComparedBytewise", floor_file("10", "t"), {"9a", "t"}, false, true},
        FloorCase{"BytewiseOlder",
                  floor_file("9a", "t"),
                  {"10", "t"},
                  false,
                  false,
                  R"(manifestVersion Some("9a"), updatedAt Some("t"))"},
        FloorCase{"TooLargeForSixtyFourBits",
                  floor_file("18446744073709551616", "t"),
                  {"9", "t"},
                  false,
                  true},
        FloorCase{"LargestNumberStaysNumeric",
                  floor_file("18446744073709551615", "t"),
                  {"9", "t"},
                  false,
                  false,
                  R"(manifestVersion Some("18446744073709551615"), updatedAt Some("t"))"},
        FloorCase{
            "SameVersionOlderTime", floor_file("4", "2026-02"), {"4", "2026-01"}, false, true},
        FloorCase{"FloorVersionOnlyManifestTimeOnly",
                  floor_file("4", std::nullopt),
                  {std::nullopt, "2026-01"},
                  false,
                  false,
                  R"(manifestVersion Some("4"), updatedAt None)"},
        FloorCase{"FloorTimeOnlyJudgesOnTime",
                  floor_file(std::nullopt, "2026-02"),
                  {"1", "2026-03"},
                  false,
                  true},
        FloorCase{"FloorTimeOnlyOlderTime",
                  floor_file(std::nullopt, "2026-02"),
                  {"99", "2026-01"},
                  false,
                  false,
                  R"(manifestVersion None, updatedAt Some("2026-02"))"},
        FloorCase{"NeitherValueRefusedAgainstAFloor",
                  floor_file("1", std::nullopt),
                  {std::nullopt, std::nullopt},
                  false,
                  false,
                  R"(manifestVersion Some("1"), updatedAt None)"},
        FloorCase{"NeitherValueAcceptedWithoutFloor",
                  floor_file(std::nullopt, std::nullopt),
                  {std::nullopt, std::nullopt},
                  false,
                  true},
        FloorCase{"DevelopmentWithoutItsFloor", floor_file("50", "t"), {"1", "t"}, true, true},
        FloorCase{"DevelopmentFloorIsNested",
                  kDevOnly10,
                  {"9", std::nullopt},
                  true,
                  false,
                  R"(manifestVersion Some("10"), updatedAt None)"},
        FloorCase{"ProductionIgnoresTheDevelopmentFloor", kDevOnly10, {"9", "t"}, false, true},
        FloorCase{"DebugFormEscapes",
                  floor_file(R"(\"q\"\\)", "t\\n"),
                  {"", "t"},
                  false,
                  false,
                  R"(manifestVersion Some("\"q\"\\"), updatedAt Some("t\n"))"},
        FloorCase{
            "ANumberInTheFileDisablesIt", R"({"manifestVersion": 12})", {"1", "t"}, false, true}),
    [](const auto& p) { return std::string(p.param.name); });

// Every file below also carries a usable development record. The expected empty result therefore
// shows that one flaw anywhere discards both environments' floors, not just the damaged part.
TEST(FloorFile, AnythingButAValidRecordCountsAsNoFloorForBothEnvironments) {
    testing::TempDir dir;
    const auto path = dir / "manifest_floor.json";
    const ManifestFloors none{};
    const std::string dev = R"(, "development": {"manifestVersion": "3", "updatedAt": null})";
    // The cases are trailing text after the object, a repeated key, a non-string time stamp, a
    // development value that is not an object, a raw non-ASCII byte inside a string, and text that
    // is not JSON at all.
    for (const std::string& file :
         {R"({"manifestVersion": "5", "updatedAt": "t")" + dev + "} x",
          R"({"manifestVersion": "5", "manifestVersion": "6")" + dev + "}",
          R"({"manifestVersion": "5", "updatedAt": true)" + dev + "}",
          std::string(R"({"manifestVersion": "5", "development": "3"})"),
          std::string("{\"manifestVersion\": \"\xFF\"") + dev + "}", std::string("not json")}) {
        write_file(path, file);
        EXPECT_EQ(read_manifest_floors(path), none) << file;
    }
    // A missing file reads the same as a broken one.
    EXPECT_EQ(read_manifest_floors(dir / "absent.json"), none);

    // Unknown keys, and keys that only differ in case, are passed over.
    write_file(path, R"({"ManifestVersion": "9", "extra": {"deep": [1, 2]}, "updatedAt": "t",
                        "development": null})");
    // The differently cased key is not taken as manifestVersion, and a null development value
    // reads as no development floor.
    EXPECT_EQ(read_manifest_floors(path), (ManifestFloors{std::nullopt, "t", std::nullopt}));
}

// A record rewrites only the environment it is for. The expected texts fix the written form:
// two-space indentation, manifestVersion before updatedAt, development nested last, and null for
// an absent value.
TEST(FloorFile, ARecordReplacesItsEnvironmentAndKeepsTheOther) {
    testing::TempDir dir;
    const auto path = dir / "manifest_floor.json";
    record_manifest_floor({std::nullopt, std::nullopt}, path, false);
    EXPECT_FALSE(fs::exists(path)) << "a pair with neither value is never recorded";

    record_manifest_floor({"7", "2026-01-01T00:00:00Z"}, path, false);
    EXPECT_EQ(read_file(path),
              "{\n  \"manifestVersion\": \"7\",\n  \"updatedAt\": \"2026-01-01T00:00:00Z\"\n}");

    // A development record nests under its own key and leaves the top-level pair untouched.
    record_manifest_floor({std::nullopt, "d1"}, path, true);
    EXPECT_EQ(read_file(path),
              "{\n  \"manifestVersion\": \"7\",\n  \"updatedAt\": \"2026-01-01T00:00:00Z\",\n"
              "  \"development\": {\n    \"manifestVersion\": null,\n    \"updatedAt\": \"d1\"\n"
              "  }\n}");

    // Replaced, not merged: a floor accepted on its time stamp alone has no version.
    record_manifest_floor({std::nullopt, "2026-02-01T00:00:00Z"}, path, false);
    // The top-level version 7 is gone because the new pair had none, while the development floor
    // survives.
    EXPECT_EQ(read_manifest_floors(path), (ManifestFloors{std::nullopt, "2026-02-01T00:00:00Z",
                                                          ManifestFloor{std::nullopt, "d1"}}));

    // An unusable file is rewritten fresh, losing what it held.
    write_file(path, R"({"manifestVersion": 12, "development": {"manifestVersion": "3"}})");
    // The numeric version makes the old file count as no floor, so the record starts from empty
    // and the old development floor is not carried over.
    record_manifest_floor({"1", std::nullopt}, path, false);
    EXPECT_EQ(read_manifest_floors(path), (ManifestFloors{"1", std::nullopt, std::nullopt}));

    // A write that cannot happen is silent and leaves the file as it was.
    const auto blocked = dir / "blocked";
    // A directory standing at the floor file's path makes the write impossible.
    fs::create_directories(blocked / "manifest_floor.json");
    record_manifest_floor({"2", std::nullopt}, blocked / "manifest_floor.json", false);
    // Reaching this check shows that the failed record raised nothing, and the path is still the
    // directory.
    EXPECT_TRUE(fs::is_directory(blocked / "manifest_floor.json"));
}

// Each thread records rising versions from 1 to 40 for its own environment. Suppose one record's
// read and rewrite interleaved with the other thread's. Then it could write back a stale copy of
// the other environment's floor. The expected 40 on both sides rules that out.
TEST(FloorFile, ConcurrentRecordsOfBothEnvironmentsKeepEachOthersFloor) {
    testing::TempDir dir;
    const auto path = dir / "manifest_floor.json";
    constexpr int kRounds = 40;
    std::thread production([&] {
        for (int i = 1; i <= kRounds; ++i) {
            record_manifest_floor({std::to_string(i), std::nullopt}, path, false);
        }
    });
    std::thread development([&] {
        for (int i = 1; i <= kRounds; ++i) {
            record_manifest_floor({std::to_string(i), std::nullopt}, path, true);
        }
    });
    production.join();
    development.join();
    // Both threads are joined, so the file holds each environment's last record.
    const auto floors = read_manifest_floors(path);
    EXPECT_EQ(floors.manifest_version, std::to_string(kRounds));
    ASSERT_TRUE(floors.development.has_value());
    EXPECT_EQ(floors.development->manifest_version, std::to_string(kRounds));
    // Nothing but the floor file is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace kelvaran
