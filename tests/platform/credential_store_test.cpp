/*
 * Tests the credential stores: behaviour shared by the in-memory and file stores, run on both
 * through one parameterised suite, then what only the file store does, and how the default store
 * is chosen. Entries are keyed by service and user, reading a missing entry succeeds with no
 * value, and an error must never carry a secret. The file store tests cover permissions, restarts,
 * damaged files set aside, concurrent writers and a folder that cannot be made. The store-choosing
 * tests start a private D-Bus daemon or a silent socket, so the Secret Service probe fails and the
 * default falls back to the file.
 */
#include "platform/credential_store.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <functional>
#include <thread>

#include "platform/process.hpp"
#include "support/test_dirs.hpp"

namespace kelvaran::platform {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testing::read_file;
using testing::ScopedEnv;
using testing::TempDir;
using testing::write_file;

// Permission bits of the path itself, since lstat does not follow a link; a failed lstat leaves
// the zeroed struct, so the result is 0.
mode_t mode_of(const std::filesystem::path& path) {
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info.st_mode & 07777;
}

// The entry as read; a failing store fails the test.
std::optional<std::string> entry(CredentialStore& store, const std::string& service,
                                 const std::string& user) {
    // A failed read fails the test through EXPECT_TRUE and then counts as no entry, so callers
    // compare only the value.
    auto read = store.read(service, user);
    EXPECT_TRUE(read) << read.error();
    return read ? *read : std::nullopt;
}

// ---- what every store does ----

struct StoreKind {
    const char* name;
    // Builds a fresh store inside the test's own temporary folder.
    std::function<std::shared_ptr<CredentialStore>(const std::filesystem::path& dir)> make;
};

void PrintTo(const StoreKind& kind, std::ostream* out) {
    *out << kind.name;
}

class EveryStore : public ::testing::TestWithParam<StoreKind> {
  protected:
    TempDir dir_;
    // dir_ is declared first and members initialise in declaration order, so its folder exists
    // before the store is made in it.
    std::shared_ptr<CredentialStore> store_ = GetParam().make(dir_.path());
};

TEST_P(EveryStore, KeepsEntriesByServiceAndUser) {
    EXPECT_EQ(entry(*store_, "kelvaran", "alice"), std::nullopt);
    ASSERT_TRUE(store_->write("kelvaran", "alice", "token-a"));
    ASSERT_TRUE(store_->write("kelvaran_refresh", "alice", "refresh-a"));
    ASSERT_TRUE(store_->write("kelvaran", "bob", "token-b"));
    ASSERT_TRUE(store_->write("kelvaran", "alice", "token-a2"));  // replaces

    struct Expect {
        const char* service;
        const char* user;
        std::optional<std::string> secret;
    };
    // The entries are independent: a second service for the same user, a missing service for bob,
    // and user names compared case-sensitively, so "Alice" is not "alice".
    for (const Expect& e :
         {Expect{"kelvaran", "alice", "token-a2"}, Expect{"kelvaran_refresh", "alice", "refresh-a"},
          Expect{"kelvaran", "bob", "token-b"}, Expect{"kelvaran_refresh", "bob", std::nullopt},
          Expect{"kelvaran", "Alice", std::nullopt}}) {
        EXPECT_EQ(entry(*store_, e.service, e.user), e.secret) << e.service << " " << e.user;
    }
}

TEST_P(EveryStore, RemovesOneEntryAndReportsAMissingOne) {
    ASSERT_TRUE(store_->write("kelvaran", "alice", "token-a"));
    ASSERT_TRUE(store_->write("kelvaran", "bob", "token-b"));
    ASSERT_TRUE(store_->remove("kelvaran", "alice"));
    EXPECT_EQ(entry(*store_, "kelvaran", "alice"), std::nullopt);
    EXPECT_EQ(entry(*store_, "kelvaran", "bob"), "token-b");

    // Removing an entry that is gone is an error naming the user, unlike reading one, which
    // succeeds empty.
    Status again = store_->remove("kelvaran", "alice");
    ASSERT_FALSE(again);
    EXPECT_THAT(again.error(), HasSubstr("alice"));
    EXPECT_FALSE(store_->remove("kelvaran_refresh", "nobody"));
}

TEST_P(EveryStore, RefusesKeysAndSecretsItCannotHold) {
    // An empty service or user is refused, both on write and on read.
    EXPECT_FALSE(store_->write("kelvaran", "", "s"));
    EXPECT_FALSE(store_->write("", "alice", "s"));
    EXPECT_FALSE(store_->read("kelvaran", ""));
    // The 10-byte secret holds a NUL; the write is refused, the error must not echo any of it, and
    // nothing is stored.
    Status with_nul = store_->write("kelvaran", "alice", std::string("top\0secret", 10));
    ASSERT_FALSE(with_nul);
    EXPECT_THAT(with_nul.error(), Not(HasSubstr("top")));
    EXPECT_EQ(entry(*store_, "kelvaran", "alice"), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Stores, EveryStore,
    ::testing::Values(
        StoreKind{"memory",
                  [](const std::filesystem::path&) -> std::shared_ptr<CredentialStore> {
                      return std::make_shared<MemoryCredentialStore>();
                  }},
        StoreKind{"file",
                  [](const std::filesystem::path& dir) {
                      // The store folder does not exist yet, so the first write must create it.
                      return make_file_credential_store(dir / "store" / "credentials.json");
                  }}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// ---- the file store ----

class FileStore : public ::testing::Test {
  protected:
    TempDir dir_;
    std::filesystem::path folder_ = dir_ / "com.kelvaran.launcher";
    std::filesystem::path file_ = folder_ / "credentials.json";
};

TEST_F(FileStore, IsPrivateFromTheStartAndPersists) {
    const mode_t previous_umask = ::umask(0);  // modes must not depend on the umask
    // With umask 0, the 0700 folder and 0600 file can only come from the store asking for those
    // modes.
    Status written = make_file_credential_store(file_)->write("kelvaran", "alice", "token-a");
    ::umask(previous_umask);
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(mode_of(folder_), 0700u);
    EXPECT_EQ(mode_of(file_), 0600u);
    // Another store of the same file, as after a restart.
    EXPECT_EQ(entry(*make_file_credential_store(file_), "kelvaran", "alice"), "token-a");
    // Only the store's own file is in its folder: no temporary file is left.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_),
                            std::filesystem::directory_iterator()),
              1);
}

TEST_F(FileStore, AFileOthersCouldReadIsRestrictedWhenRead) {
    ASSERT_TRUE(make_file_credential_store(file_)->write("kelvaran", "alice", "token-a"));
    ::chmod(file_.c_str(), 0644);
    // Reading through a fresh store puts the loosened 0644 file back to 0600.
    EXPECT_EQ(entry(*make_file_credential_store(file_), "kelvaran", "alice"), "token-a");
    EXPECT_EQ(mode_of(file_), 0600u);
}

TEST_F(FileStore, ADamagedFileIsAClearErrorAndIsSetAsideNotLost) {
    // The cases are truncated JSON, plain text, the wrong top-level type, an unknown version and a
    // non-string secret; the first two hold a secret-like fragment that must not leak into the
    // error.
    for (const std::string& damaged :
         {std::string("{\"version\":1,\"credentials\":{\"kelvaran\":{\"alice\":\"hunter2-tok"),
          std::string("hunter2-token"), std::string("[]"),
          std::string("{\"version\":2,\"credentials\":{}}"),
          std::string("{\"version\":1,\"credentials\":{\"kelvaran\":{\"alice\":5}}}")}) {
        // Each case starts from an empty folder, so aside files from earlier cases are not
        // counted.
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        write_file(file_, damaged);
        auto store = make_file_credential_store(file_);

        auto read = store->read("kelvaran", "bob");
        ASSERT_FALSE(read) << damaged;
        EXPECT_THAT(read.error(), HasSubstr(file_.string()));
        EXPECT_THAT(read.error(), HasSubstr("damaged"));
        EXPECT_THAT(read.error(), Not(HasSubstr("hunter2")));
        // Removal fails too, rather than rewriting the damaged file.
        EXPECT_FALSE(store->remove("kelvaran", "alice"));
        EXPECT_EQ(read_file(file_), damaged);  // untouched by reads and removals

        // A new sign-in must still be able to store its token: the damaged file is kept aside.
        ASSERT_TRUE(store->write("kelvaran", "bob", "token-b"));
        EXPECT_EQ(entry(*store, "kelvaran", "bob"), "token-b");
        std::vector<std::filesystem::path> aside;
        for (const auto& found : std::filesystem::directory_iterator(folder_)) {
            // Aside files are matched by prefix, since the test does not fix the text after
            // "damaged-".
            if (found.path().filename().string().starts_with("credentials.json.damaged-")) {
                aside.push_back(found.path());
            }
        }
        // Exactly one aside copy, holding the damaged bytes and kept private.
        ASSERT_EQ(aside.size(), 1u) << damaged;
        EXPECT_EQ(read_file(aside[0]), damaged);
        EXPECT_EQ(mode_of(aside[0]), 0600u);
    }
}

TEST_F(FileStore, ConcurrentWritersLoseNothing) {
    // Two stores of one file, as two modules of the program might hold.
    auto first = make_file_credential_store(file_);
    // Two store objects over one file: 6 threads alternate between them and each writes 8 distinct
    // users, 48 entries in all, and every entry must be there afterwards, so no write may drop an
    // entry written through the other object.
    auto second = make_file_credential_store(file_);
    std::vector<std::thread> writers;
    for (int t = 0; t < 6; ++t) {
        writers.emplace_back([&, t] {
            auto& store = t % 2 == 0 ? first : second;
            for (int i = 0; i < 8; ++i) {
                const std::string user = "user" + std::to_string(t) + "-" + std::to_string(i);
                EXPECT_TRUE(store->write("kelvaran", user, "token-" + user));
            }
        });
    }
    for (auto& writer : writers) {
        writer.join();
    }
    for (int t = 0; t < 6; ++t) {
        for (int i = 0; i < 8; ++i) {
            const std::string user = "user" + std::to_string(t) + "-" + std::to_string(i);
            EXPECT_EQ(entry(*first, "kelvaran", user), "token-" + user);
        }
    }
}

TEST_F(FileStore, AFolderThatCannotBeMadeIsAnError) {
    // A plain file where the folder should be makes creating the folder fail, and the error must
    // not contain the secret.
    write_file(dir_ / "occupied", "a file where the folder should be");
    Status written = make_file_credential_store(dir_ / "occupied" / "credentials.json")
                         ->write("kelvaran", "alice", "token-a");
    ASSERT_FALSE(written);
    EXPECT_THAT(written.error(), Not(HasSubstr("token-a")));
}

// ---- choosing the store ----

TEST(DefaultCredentialStore, FallsBackToTheFileWithoutASessionBus) {
    TempDir dir;
    // With no bus address, no display, and the runtime folder pointed at the empty temp folder, no
    // session bus is found, and the default is the file store, which describe() names with its
    // path.
    ScopedEnv no_bus("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    ScopedEnv runtime("XDG_RUNTIME_DIR", dir.path().string());
    ScopedEnv no_display("DISPLAY", std::nullopt);
    auto store = make_default_credential_store(dir / "app" / "credentials.json");
    EXPECT_EQ(store->describe(), "file " + (dir / "app" / "credentials.json").string());
    ASSERT_TRUE(store->write("kelvaran", "alice", "token-a"));
    EXPECT_TRUE(std::filesystem::exists(dir / "app" / "credentials.json"));
}

TEST(DefaultCredentialStore, FallsBackToTheFileWhenTheBusHasNoSecretService) {
    TempDir dir;
    SpawnOptions options;
    // A private session daemon on a socket in the temp folder gives a bus that has no Secret
    // Service on it.
    options.program = "dbus-daemon";
    options.arguments = {"--session", "--nofork", "--print-address=1",
                         "--address=unix:path=" + (dir / "bus").string()};
    options.stdout_mode = Stdio::pipe;
    auto daemon = spawn(options);
    // The test is skipped, not failed, where dbus-daemon cannot be started.
    if (!daemon) {
        GTEST_SKIP() << "no dbus-daemon: " << daemon.error();
    }
    // The daemon prints its address once it accepts connections.
    std::string address;
    char c = 0;
    // Reads the address one byte at a time up to the newline, which is then dropped; end of file
    // or an error fails the test.
    while (c != '\n') {
        auto got = daemon->stdout_pipe().read_some(&c, 1);
        ASSERT_TRUE(got && *got == 1) << "dbus-daemon did not start";
        address += c;
    }
    address.pop_back();
    {
        // The address is set only while the two probes run.
        ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", address);
        auto probed = make_secret_service_credential_store();
        EXPECT_FALSE(probed);
        auto store = make_default_credential_store(dir / "credentials.json");
        EXPECT_EQ(store->describe(), "file " + (dir / "credentials.json").string());
    }
    // Kills the daemon, then waits for it to reap the child process.
    ASSERT_TRUE(daemon->kill());
    ASSERT_TRUE(daemon->wait());
}

TEST(DefaultCredentialStore, ABusThatNeverAnswersIsGivenUpOn) {
    // A socket that takes connections and never says a word: the probe must not wait on it.
    TempDir dir;
    const std::string socket_path = (dir / "bus").string();
    // A listening Unix socket that nothing ever accepts on or writes to; the listen backlog lets
    // the probe's connect complete anyway.
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // copy leaves the last byte of sun_path for the terminating NUL, which the zeroed struct
    // already holds.
    socket_path.copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 8), 0);
    {
        ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + socket_path);
        // With a 200 ms limit, the probe must return a failure rather than block on the silent
        // socket.
        auto probed = make_secret_service_credential_store(std::chrono::milliseconds(200));
        EXPECT_FALSE(probed);
    }
    ::close(listener);
}

TEST(SecretServiceStore, RoundTripWhenTheDesktopOffersOne) {
    auto store = make_secret_service_credential_store();
    if (!store) {
        GTEST_SKIP() << store.error();
    }
    // A user name per process, so runs on the same desktop keyring do not collide.
    const std::string user = "kelvaran-test-" + std::to_string(::getpid());
    ASSERT_TRUE((*store)->write("kelvaran_test", user, "token-x"));
    EXPECT_EQ(entry(**store, "kelvaran_test", user), "token-x");
    ASSERT_TRUE((*store)->remove("kelvaran_test", user));
    // A second removal of the same entry fails, as it does for the other stores.
    EXPECT_FALSE((*store)->remove("kelvaran_test", user));
}

}  // namespace
}  // namespace kelvaran::platform
