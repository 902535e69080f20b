/*
 * Checks that restricting a file's permissions leaves only owner read and write without touching
 * the contents, and that missing or empty paths are tolerated.
 */
#include "utils/file_acl.hpp"

#include <gtest/gtest.h>

#include "support/test_dirs.hpp"

namespace kelvaran {
namespace {

namespace fs = std::filesystem;

TEST(RestrictFileAcl, LeavesOnlyTheOwnerReadingAndWriting) {
    testing::TempDir dir;
    const auto file = dir / "auth.json";
    testing::write_file(file, "{}");
    // Every permission bit is set first, so the check shows that group and other access are
    // actually removed.
    fs::permissions(file, fs::perms::all, fs::perm_options::replace);

    restrict_file_acl(file);
    EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(testing::read_file(file), "{}");
}

TEST(RestrictFileAcl, NeverFails) {
    testing::TempDir dir;
    restrict_file_acl(dir / "missing");
    // An empty path must also return without throwing or creating anything.
    restrict_file_acl("");
    EXPECT_FALSE(fs::exists(dir / "missing"));
}

}  // namespace
}  // namespace kelvaran
