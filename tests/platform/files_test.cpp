/*
 * Tests two file helpers. write_file_atomic creates or replaces a file with a given mode, and on
 * failure leaves the old file in place with no temporary behind. restrict_to_owner tightens a file
 * to 0600 and a folder to 0700, but leaves a symbolic link's target alone. Local helpers read a
 * path's permission bits, count a folder's entries to spot leftover temporaries, and pin the umask
 * for a scope.
 */
#include "platform/files.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include "support/test_dirs.hpp"

namespace kelvaran::platform {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

mode_t mode_of(const std::filesystem::path& path) {
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info.st_mode & 07777;
}

std::size_t entries_in(const std::filesystem::path& folder) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) {
        ++count;
    }
    return count;
}

// Sets the umask for the scope, so that modes are seen as the code asks for them.
class ScopedUmask {
  public:
    // umask returns the previous mask, which the destructor puts back.
    explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(previous_); }

  private:
    mode_t previous_;
};

TEST(WriteFileAtomic, CreatesWithTheModeAndReplaces) {
    TempDir dir;
    // Umask 0, so the mode seen is exactly the one passed in.
    ScopedUmask open_umask(0);
    for (mode_t mode : {mode_t{0600}, mode_t{0640}}) {
        const auto path = dir / ("file-" + std::to_string(mode));
        ASSERT_TRUE(write_file_atomic(path, "first", mode));
        EXPECT_EQ(mode_of(path), mode);
        // The 13-byte content holds a NUL, so the write must go by length and not stop at the NUL;
        // replacing the file keeps the mode.
        ASSERT_TRUE(write_file_atomic(path, std::string("second\0binary", 13), mode));
        EXPECT_EQ(read_file(path), std::string("second\0binary", 13));
        EXPECT_EQ(mode_of(path), mode);
    }
    EXPECT_EQ(entries_in(dir.path()), 2u);  // no temporary file left behind
}

TEST(WriteFileAtomic, AFailedWriteLeavesTheOldFileAndNoTemporary) {
    TempDir dir;
    const auto path = dir / "state.json";
    write_file(path, "old content");

    // A file-size limit makes the write itself fail part-way.
    struct sigaction ignore {};
    struct sigaction previous_action {};
    ignore.sa_handler = SIG_IGN;
    // SIGXFSZ is ignored so that going past the limit makes the write fail with an error instead
    // of killing the process; the limit and the handler are put back right after the call.
    sigaction(SIGXFSZ, &ignore, &previous_action);
    rlimit previous_limit{};
    getrlimit(RLIMIT_FSIZE, &previous_limit);
    rlimit small = previous_limit;
    // A 4096-byte limit against a 100000-byte write.
    small.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &small);
    Status too_big = write_file_atomic(path, std::string(100'000, 'n'), 0600);
    setrlimit(RLIMIT_FSIZE, &previous_limit);
    sigaction(SIGXFSZ, &previous_action, nullptr);

    ASSERT_FALSE(too_big);
    EXPECT_THAT(too_big.error(), ::testing::HasSubstr(path.string()));
    EXPECT_EQ(read_file(path), "old content");
    EXPECT_EQ(entries_in(dir.path()), 1u);
}

TEST(WriteFileAtomic, ARenameThatCannotHappenLeavesWhatWasThere) {
    TempDir dir;
    const auto target = dir / "taken";
    // target is a non-empty folder, so the final rename onto it fails.
    write_file(target / "inside", "kept");
    Status over_folder = write_file_atomic(target, "new", 0600);
    ASSERT_FALSE(over_folder);
    EXPECT_THAT(over_folder.error(), ::testing::HasSubstr("rename"));
    EXPECT_EQ(read_file(target / "inside"), "kept");
    EXPECT_EQ(entries_in(dir.path()), 1u);

    // A missing parent folder is an error, and the helper does not create it.
    EXPECT_FALSE(write_file_atomic(dir / "missing" / "file", "x", 0600));
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

TEST(RestrictToOwner, TightensFilesAndFoldersAndLeavesLinksAlone) {
    TempDir dir;
    write_file(dir / "secret", "s");
    std::filesystem::create_directory(dir / "folder");
    write_file(dir / "target", "t");
    ::chmod((dir / "secret").c_str(), 0644);
    ::chmod((dir / "folder").c_str(), 0755);
    ::chmod((dir / "target").c_str(), 0644);
    std::filesystem::create_symlink(dir / "target", dir / "link");

    restrict_to_owner(dir / "secret");
    restrict_to_owner(dir / "folder");
    // Tightening through the link would have changed target, so its unchanged 0644 shows the link
    // was left alone; the missing path is passed without any result being checked.
    restrict_to_owner(dir / "link");
    restrict_to_owner(dir / "missing");
    EXPECT_EQ(mode_of(dir / "secret"), 0600u);
    EXPECT_EQ(mode_of(dir / "folder"), 0700u);
    EXPECT_EQ(mode_of(dir / "target"), 0644u);
}

}  // namespace
}  // namespace kelvaran::platform
