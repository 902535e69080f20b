// Where the data root lies and how every path is built from it.
#include "config/paths.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "config_test_support.hpp"
#include "platform/known_folders.hpp"

namespace kelvaran {
namespace {

using testing::read_file;
using testing::write_file;
namespace fs = std::filesystem;

// Tests how the data root is chosen and how paths are built from it, on a temporary home. The
// order is: the installPath in installation.json if it is usable, then a legacy ".Kelvaran" folder
// under app_dir, which is then recorded into installation.json, and otherwise the default root.
// Resolving the root on a fresh machine creates nothing. Paths under the root follow a moved root,
// while installation.json, player-settings and the logs folder stay where they are. Further tests
// cover the failure when no roaming folder can be found, the names of instance folders, and
// path_to_text's replacement of invalid byte sequences.
class DataRoot : public testing::TempHome {};

// The exact text written when a root is recorded: a pretty-printed object with two-space
// indentation and no trailing newline.
std::string recorded_text(const fs::path& root) {
    return "{\n  \"installPath\": \"" + root.string() + "\"\n}";
}

// Resolving only reads. Neither installation.json, the default root nor app_dir is created.
TEST_F(DataRoot, FreshMachineUsesTheDefaultAndCreatesNothing) {
    auto root = resolve_data_root();
    ASSERT_TRUE(root.ok()) << root.error();
    EXPECT_EQ(*root, default_root());
    EXPECT_FALSE(fs::exists(installation_file()));
    EXPECT_FALSE(fs::exists(default_root()));
    EXPECT_FALSE(fs::exists(app_dir()));
}

// Finding the legacy folder writes installation.json. The next assertion shows that the recorded
// file, not the folder, decides later lookups.
TEST_F(DataRoot, LegacyFolderIsAdoptedAndRecordedOnce) {
    const auto legacy = app_dir() / ".Kelvaran";
    fs::create_directories(legacy);
    auto root = resolve_data_root();
    ASSERT_TRUE(root.ok()) << root.error();
    EXPECT_EQ(*root, legacy);
    EXPECT_EQ(read_file(installation_file()), recorded_text(legacy));

    // From now on the file answers, even once the folder is gone.
    fs::remove_all(legacy);
    EXPECT_EQ(resolve_data_root().value(), legacy);
}

// A recorded path beats an existing legacy folder, even when the recorded path does not exist.
// Other keys such as ramMb are ignored, and the path is not created.
TEST_F(DataRoot, RecordedInstallPathWinsOverTheLegacyFolderAndIsUsedAsItStands) {
    fs::create_directories(app_dir() / ".Kelvaran");
    const auto chosen = home / "games" / "not-there-yet";
    write_file(installation_file(),
               "{\"installPath\": \"" + chosen.string() + "\", \"ramMb\": 4096}");
    EXPECT_EQ(resolve_data_root().value(), chosen);
    EXPECT_FALSE(fs::exists(chosen));
}

// installation.json contents that name no data root.
struct UnusableFile {
    const char* name;
    std::string content;
};

class UnusableInstallationFile : public testing::TempHome,
                                 public ::testing::WithParamInterface<UnusableFile> {};

// With no legacy folder to record, an unusable installation.json is left exactly as it was, and
// the default root answers.
TEST_P(UnusableInstallationFile, FallsThroughAndIsKeptWithoutLegacyFolder) {
    write_file(installation_file(), GetParam().content);
    EXPECT_EQ(resolve_data_root().value(), default_root());
    EXPECT_EQ(read_file(installation_file()), GetParam().content);
}

// With a legacy folder present, the unusable file is overwritten with that folder's record.
TEST_P(UnusableInstallationFile, IsReplacedByTheRecordedLegacyFolder) {
    write_file(installation_file(), GetParam().content);
    const auto legacy = app_dir() / ".Kelvaran";
    fs::create_directories(legacy);
    EXPECT_EQ(resolve_data_root().value(), legacy);
    EXPECT_EQ(read_file(installation_file()), recorded_text(legacy));
}

// The cases are truncated JSON, a missing key, a number, an empty string, and a path containing an
// invalid UTF-8 byte. None of them names a root.
INSTANTIATE_TEST_SUITE_P(Contents, UnusableInstallationFile,
                         ::testing::Values(UnusableFile{"NotJson", "{\"installPath\": "},
                                           UnusableFile{"EmptyObject", "{}"},
                                           UnusableFile{"WrongType", "{\"installPath\": 5}"},
                                           UnusableFile{"EmptyPath", "{\"installPath\": \"\"}"},
                                           UnusableFile{"NotUtf8",
                                                        "{\"installPath\": \"/games/\xff\"}"}),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

// before_logs is read before installation.json names a new root, so comparing it afterwards shows
// that logs_dir does not depend on the root. Nothing under the moved root is created.
TEST_F(DataRoot, PathsFollowAMovedRootWhileTheFixedFoldersStay) {
    const auto before_logs = logs_dir();
    const auto moved = home / "elsewhere";
    write_file(installation_file(), "{\"installPath\": \"" + moved.string() + "\"}");

    EXPECT_EQ(auth_json_path().value(), moved / "config" / "auth.json");
    EXPECT_EQ(auth_attempts_path().value(), moved / "config" / "auth_attempts.json");
    EXPECT_EQ(manifest_cache_path().value(), moved / "config" / "manifest_cache.json");
    EXPECT_EQ(modes_config_path().value(), moved / "config" / "modes.json");
    EXPECT_EQ(music_dir().value(), moved / "config" / "music");
    EXPECT_EQ(installation_config_path().value(), app_dir() / "installation.json");
    EXPECT_EQ(player_settings_dir().value(), app_dir() / "player-settings");
    EXPECT_EQ(logs_dir(), before_logs);
    EXPECT_EQ(logs_dir(), roaming() / ".Kelvaran" / "logs");
    EXPECT_FALSE(fs::exists(moved));
}

// A root of "/" is joined without a doubled separator, giving "/config/modes.json".
TEST_F(DataRoot, ARootEndingWithASeparatorIsNotDoubled) {
    write_file(installation_file(), "{\"installPath\": \"/\"}");
    EXPECT_EQ(modes_config_path().value().string(), "/config/modes.json");
    EXPECT_EQ(music_dir().value().string(), "/config/music");
}

// With XDG_DATA_HOME and HOME unset, the roaming folder lookup fails. Every lookup that depends on
// it, installation_config_path included, fails with that same error, while logs_dir falls back to
// the user temp directory.
TEST_F(DataRoot, WithoutARoamingFolderLookupsFailButLogsFallBack) {
    testing::ScopedEnv no_data("XDG_DATA_HOME", std::nullopt);
    testing::ScopedEnv no_home("HOME", std::nullopt);
    auto expected = platform::roaming_app_data_dir();
    ASSERT_FALSE(expected.ok());
    for (const auto& lookup : {resolve_data_root(), modes_config_path(), manifest_cache_path(),
                               music_dir(), installation_config_path()}) {
        ASSERT_FALSE(lookup.ok());
        EXPECT_EQ(lookup.error(), expected.error());
    }
    EXPECT_EQ(logs_dir(), platform::user_temp_dir() / ".Kelvaran" / "logs");
}

// An instance folder is the mode id with a leading dot, placed under "instances", or under
// "instances-dev" for development.
TEST(InstanceDirs, JoinTheBaseWithADotAndTheModeId) {
    EXPECT_EQ(instance_dir("/data", "abc"), fs::path("/data/instances/.abc"));
    EXPECT_EQ(dev_instance_dir("/data", "abc"), fs::path("/data/instances-dev/.abc"));
}

// Valid UTF-8 such as "ë" is kept. A stray byte and a truncated multi-byte sequence each become
// one U+FFFD replacement character, which is EF BF BD in UTF-8.
TEST(PathToText, ReplacesEveryInvalidSequence) {
    EXPECT_EQ(path_to_text("/home/zoë"), "/home/zoë");
    EXPECT_EQ(path_to_text(fs::path(std::string("/a\xff") + "b")),
              "/a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(path_to_text(fs::path(std::string("/\xE2\x82") + "x")),
              "/\xEF\xBF\xBD"
              "x");
}

}  // namespace
}  // namespace kelvaran
