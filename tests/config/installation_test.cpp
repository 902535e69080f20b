// installation.json: loading with its default, saving as a whole.
#include "config/installation.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "config/paths.hpp"
#include "config_test_support.hpp"

namespace kelvaran {
namespace {

using ::testing::HasSubstr;
using testing::read_file;
using testing::write_file;
namespace fs = std::filesystem;

// directory_iterator gives no fixed order. Every use here compares against a one-element vector,
// so the order never matters.
std::vector<fs::path> folder_entries(const fs::path& dir) {
    std::vector<fs::path> entries;
    for (const auto& entry : fs::directory_iterator(dir)) {
        entries.push_back(entry.path());
    }
    return entries;
}

class InstallationSettings : public testing::TempHome {
  protected:
    // The expected result whenever nothing usable is stored: a default record whose install_path
    // is the default data root inside the temporary home.
    InstallationConfig default_record() const {
        InstallationConfig record;
        record.install_path = default_root().string();
        return record;
    }
};

TEST_F(InstallationSettings, MissingFileGivesTheDataRootAndWritesNothing) {
    EXPECT_EQ(load_installation_config(), default_record());
    EXPECT_FALSE(fs::exists(installation_file()));
}

TEST_F(InstallationSettings, UnusableFilesGiveTheDefaultAndStayAsTheyAre) {
    // Each string is unusable in its own way: an object without installPath, JSON cut off after a
    // key, a string holding a raw 0xFF byte, and a negative ramMb. Each must give the default and
    // leave the file byte-for-byte as written.
    for (const std::string content : {"{}", "{\"installPath\": ", "{\"installPath\": \"\xff\"}",
                                      "{\"installPath\": \"/x\", \"ramMb\": -1}"}) {
        write_file(installation_file(), content);
        EXPECT_EQ(load_installation_config(), default_record()) << content;
        EXPECT_EQ(read_file(installation_file()), content);
    }
}

TEST_F(InstallationSettings, SaveThenLoadRoundTripsAndMovesTheDataRoot) {
    InstallationConfig record;
    record.install_path = (home / "games").string();
    record.ram_mb = 6144;
    record.jvm_args = "-XX:+UseG1GC \"quoted\"";
    record.window_width = 1280;
    record.window_height = 720;
    record.fullscreen = false;
    record.high_performance_gpu = true;
    ASSERT_TRUE(save_installation_config(record).ok());
    EXPECT_EQ(load_installation_config(), record);
    // The saved install_path also becomes the data root that resolve_data_root() reports.
    EXPECT_EQ(resolve_data_root().value(), home / "games");
    EXPECT_THAT(read_file(installation_file()), HasSubstr("\"fullscreen\": false"));
}

TEST_F(InstallationSettings, SaveCreatesTheFolderAndLeavesOnlyTheFile) {
    InstallationConfig record;
    record.install_path = "/data/root";
    ASSERT_FALSE(fs::exists(app_dir()));
    ASSERT_TRUE(save_installation_config(record).ok());
    // A record with only install_path set is written as exactly this text: one key, a two-space
    // indent and no trailing newline.
    EXPECT_EQ(read_file(installation_file()), "{\n  \"installPath\": \"/data/root\"\n}");
    // Only the final file remains in the folder, so any temporary file used while saving has been
    // removed.
    EXPECT_EQ(folder_entries(app_dir()), std::vector<fs::path>{installation_file()});
}

TEST_F(InstallationSettings, AReadOnlyFileIsRefusedAndKept) {
    write_file(installation_file(), "{\"installPath\": \"/old\"}");
    // Only read permissions remain, so replacing the file has to fail, and the old content must
    // survive untouched.
    fs::permissions(installation_file(), fs::perms::owner_read | fs::perms::group_read);
    InstallationConfig record;
    record.install_path = "/new";
    auto saved = save_installation_config(record);
    ASSERT_FALSE(saved.ok());
    EXPECT_THAT(saved.error(), ::testing::StartsWith("Failed to save settings: "));
    EXPECT_EQ(read_file(installation_file()), "{\"installPath\": \"/old\"}");
}

TEST_F(InstallationSettings, AFailedWriteNamesItselfAndLeavesNoTemporaryFile) {
    fs::create_directories(installation_file() / "inside");  // a folder cannot be replaced
    InstallationConfig record;
    record.install_path = "/new";
    auto saved = save_installation_config(record);
    ASSERT_FALSE(saved.ok());
    EXPECT_THAT(saved.error(), ::testing::StartsWith("Failed to save settings: "));
    EXPECT_TRUE(fs::exists(installation_file() / "inside"));
    // The blocking directory is the folder's only entry, so the failed save left no temporary file
    // beside it.
    EXPECT_EQ(folder_entries(app_dir()), std::vector<fs::path>{installation_file()});
}

}  // namespace
}  // namespace kelvaran
