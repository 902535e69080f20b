/*
 * Tests the files kept in the config folder: auth.json, the login-attempt record, the audit log
 * and the file-backed credential store. For auth.json this covers save, read, single-key update
 * under concurrent writers, and the derived stored profile and session. It also checks that
 * private files get mode 0600, that writers never create a missing config folder, and which cached
 * manifest files a save removes. AuthHome supplies the temporary config folder and credential
 * store that every test writes into.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <thread>

#include "auth/auth_store.hpp"
#include "auth/credentials.hpp"
#include "auth/profile_id.hpp"
#include "auth_test_support.hpp"

namespace kelvaran::testing {
namespace {

using AuthStore = AuthHome;

TEST_F(AuthStore, SaveWritesSortedPrettyJsonWithoutFinalLineEnd) {
    ASSERT_TRUE(
        save_auth_json("Alice", "3f1c1b2e-6d0a-4b8e-9a51-0c2d4e6f8a10", "female", false).ok());
    // Keys come out sorted with two-space indent and no final newline.
    EXPECT_EQ(read_file(auth_file()),
              "{\n"
              "  \"kind\": \"kelvaran\",\n"
              "  \"profileId\": \"3f1c1b2e-6d0a-4b8e-9a51-0c2d4e6f8a10\",\n"
              "  \"profileName\": \"Alice\",\n"
              "  \"reauthRequired\": false,\n"
              "  \"skinGender\": \"female\"\n"
              "}");
    ASSERT_TRUE(save_auth_json("Bob", "id", std::nullopt, true).ok());
    // A missing gender is saved as an explicit null.
    EXPECT_TRUE(auth_content()["skinGender"].is_null());
    EXPECT_EQ(auth_content()["reauthRequired"], true);
}

TEST_F(AuthStore, ReadGivesNoneWithoutFileAndTheReaderMessageForBadJson) {
    auto none = read_auth_json();
    ASSERT_TRUE(none.ok());
    // A missing file reads as ok with no content, not as an error.
    EXPECT_FALSE(*none);
    write_file(auth_file(), "{\n  \"kind\": ");
    auto bad = read_auth_json();
    ASSERT_FALSE(bad.ok());
    EXPECT_NE(bad.error().find("line 2"), std::string::npos) << bad.error();
}

TEST_F(AuthStore, UpdateReplacesOneKeyAndLeavesOtherContentAlone) {
    ASSERT_TRUE(save_auth_json("Alice", "id-1", std::nullopt, false).ok());
    ASSERT_TRUE(update_auth_json_field("reauthRequired", true).ok());
    auto content = auth_content();
    EXPECT_EQ(content["reauthRequired"], true);
    EXPECT_EQ(content["profileName"], "Alice");

    for (const char* odd : {"[]", "\"x\""}) {
        // For content that is not an object, update succeeds without touching the file. The
        // session and profile loaders then find no profileName.
        write_file(auth_file(), odd);
        ASSERT_TRUE(update_auth_json_field("profileId", "x").ok());
        EXPECT_EQ(read_file(auth_file()), odd);
        EXPECT_FALSE(load_stored_session(context));
        auto profile = load_stored_profile();
        ASSERT_FALSE(profile.ok());
        EXPECT_EQ(profile.error(), "Missing profileName in auth.json");
    }
    fs::remove(auth_file());
    ASSERT_TRUE(update_auth_json_field("profileId", "x").ok());
    // Updating a missing file succeeds but does not create it.
    EXPECT_FALSE(fs::exists(auth_file()));
}

// Concurrent updates of different keys all survive: writers are serialised.
TEST_F(AuthStore, ConcurrentUpdatesAreNotLost) {
    ASSERT_TRUE(save_auth_json("Alice", "id-1", std::nullopt, false).ok());
    std::vector<std::thread> writers;
    for (int i = 0; i < 16; ++i) {
        // 16 threads each add their own key. All 16 must survive, and the result of each update is
        // ignored because the final content is checked instead.
        writers.emplace_back([i] { (void)update_auth_json_field("k" + std::to_string(i), i); });
    }
    for (auto& writer : writers) {
        writer.join();
    }
    auto content = auth_content();
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(content["k" + std::to_string(i)], i);
    }
    // No leftover file with ".tmp" in its name may remain after the writers finish.
    for (const auto& item : fs::directory_iterator(config_dir())) {
        EXPECT_EQ(item.path().filename().string().find(".tmp"), std::string::npos);
    }
}

TEST_F(AuthStore, StoredProfileNormalisesTheId) {
    write_file(
        auth_file(),
        R"({"profileName": "alice", "profileId": " 3F1C1B2E-6D0A-4B8E-9A51-0C2D4E6F8A10 "})");
    auto profile = load_stored_profile();
    ASSERT_TRUE(profile.ok() && *profile);
    // Surrounding spaces are trimmed but letter case is kept.
    EXPECT_EQ((*profile)->profile_id, "3F1C1B2E-6D0A-4B8E-9A51-0C2D4E6F8A10");
    write_file(auth_file(), R"({"profileName": "alice", "profileId": 7})");
    // A non-string id falls back to the offline id derived from the profile name.
    EXPECT_EQ((*load_stored_profile())->profile_id, offline_profile_id("alice"));
    EXPECT_EQ(stored_profile_name(), "alice");
}

TEST_F(AuthStore, StoredSessionSkipsPlaceholdersAndHashes) {
    ASSERT_TRUE(save_auth_json("alice", "id", std::nullopt, false).ok());
    EXPECT_FALSE(load_stored_session(context));  // no credential entry
    struct Case {
        std::string value;
        bool usable;
    };
    // Values starting with the exact, case-sensitive prefix "server:" and values in argon2id hash
    // form are not usable sessions. "server" without a colon and "Server:x" count as tokens.
    const std::vector<Case> cases = {
        {"server:3f1c", false},
        {"server:", false},
        {"$argon2id$v=19$m=8,t=1,p=1$c2FsdA$aGFzaA", false},
        {"server", true},
        {"Server:x", true},
        {"tok-1", true},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(store_session_token(context, "alice", c.value).ok());
        auto session = load_stored_session(context);
        EXPECT_EQ(session.has_value(), c.usable) << c.value;
        if (session) {
            EXPECT_EQ(session->profile_name, "alice");
            EXPECT_EQ(session->token, c.value);
        }
    }
}

TEST_F(AuthStore, AttemptsRoundTripInFieldOrderWithPrivateMode) {
    // Each name maps to count, last_attempt and locked_until. kStart appears in the file as
    // 1700000000.
    LoginAttempts attempts{{"alice", {3, kStart, std::nullopt}}, {"bob", {5, kStart, kStart + 60}}};
    ASSERT_TRUE(write_login_attempts(attempts).ok());
    const std::string text = read_file(attempts_file());
    // Fields are written in declaration order, not sorted, with an absent lock written as null.
    EXPECT_NE(text.find("\"alice\": {\n    \"count\": 3,\n    \"last_attempt\": 1700000000,\n"
                        "    \"locked_until\": null\n  }"),
              std::string::npos)
        << text;
    struct stat info {};
    ASSERT_EQ(::stat(attempts_file().c_str(), &info), 0);
    // The attempts file is readable and writable only by its owner.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    auto read = read_login_attempts();
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(*read, attempts);
}

TEST_F(AuthStore, AttemptsFieldRules) {
    struct Case {
        std::string text;
        bool readable;
    };
    // count is required and must be a non-negative integer below 4294967296. last_attempt is
    // required. locked_until may be null or absent but not a string. Extra fields are allowed, and
    // the top level must be an object.
    const std::vector<Case> cases = {
        {R"({"a": {"count": 1, "last_attempt": 5}})", true},
        {R"({"a": {"count": 1, "last_attempt": 5, "locked_until": null, "other": "x"}})", true},
        {R"({"a": {"count": 1}})", false},
        {R"({"a": {"last_attempt": 5}})", false},
        {R"({"a": {"count": -1, "last_attempt": 5}})", false},
        {R"({"a": {"count": 4294967296, "last_attempt": 5}})", false},
        {R"({"a": {"count": 1.5, "last_attempt": 5}})", false},
        {R"({"a": {"count": 1, "last_attempt": 5, "locked_until": "soon"}})", false},
        {R"([])", false},
        {R"({)", false},
    };
    for (const auto& c : cases) {
        write_file(attempts_file(), c.text);
        auto read = read_login_attempts();
        EXPECT_EQ(read.ok(), c.readable) << c.text;
        if (read.ok()) {
            EXPECT_FALSE(read->at("a").locked_until);
        }
    }
    fs::remove(attempts_file());
    // A missing attempts file reads as an empty record.
    EXPECT_TRUE(read_login_attempts()->empty());
}

TEST_F(AuthStore, AuditLinesAreAppendedCompactInKeyOrder) {
    ASSERT_TRUE(append_auth_audit("Alice", false, "INVALID_CREDENTIALS", kStart).ok());
    ASSERT_TRUE(append_auth_audit("Alice", true, std::nullopt, kStart + 1).ok());
    // Each call appends one compact line with fields in the order timestamp, username, success,
    // error_type, and error_type is null on success.
    EXPECT_EQ(read_file(audit_file()),
              "{\"timestamp\":1700000000,\"username\":\"Alice\",\"success\":false,"
              "\"error_type\":\"INVALID_CREDENTIALS\"}\n"
              "{\"timestamp\":1700000001,\"username\":\"Alice\",\"success\":true,"
              "\"error_type\":null}\n");
    struct stat info {};
    ASSERT_EQ(::stat(audit_file().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(AuthStore, WritersNeverCreateTheConfigFolder) {
    fs::remove_all(config_dir());
    // Every writer fails and none recreates the removed folder.
    EXPECT_FALSE(write_login_attempts({}).ok());
    EXPECT_FALSE(append_auth_audit("a", true, std::nullopt, 1).ok());
    EXPECT_FALSE(save_auth_json("a", "b", std::nullopt, false).ok());
    EXPECT_FALSE(fs::exists(config_dir()));
}

TEST_F(AuthStore, SavingForgetsOnlyAnotherPlayersManifest) {
    const auto owner = config_dir() / "manifest_owner.txt";
    const std::vector<fs::path> copies = {cache_file(), config_dir() / "manifest_verified.json",
                                          config_dir() / "manifest_verified.json.sig", owner};
    const auto floor = config_dir() / "manifest_floor.json";
    auto make_copies = [&](const std::string& name) {
        for (const auto& file : copies) {
            write_file(file, "x");
        }
        write_file(owner, name);
        write_file(floor, "{}");
    };
    make_copies("Alice");
    // An owner file naming the same player keeps the cached and verified manifest copies.
    ASSERT_TRUE(save_auth_json("Alice", "id", std::nullopt, false).ok());
    for (const auto& file : copies) {
        EXPECT_TRUE(fs::exists(file)) << file;
    }
    make_copies("Alice\n");
    // The owner text is compared exactly, so "Alice\n" counts as another player. The cache, the
    // verified manifest, its signature and the owner file are removed, while manifest_floor.json
    // is kept.
    ASSERT_TRUE(save_auth_json("Alice", "id", std::nullopt, false).ok());
    for (const auto& file : copies) {
        EXPECT_FALSE(fs::exists(file)) << file;
    }
    EXPECT_TRUE(fs::exists(floor));
}

TEST(CredentialFileStore, IsPrivateToItsOwner) {
    TempDir dir;
    const auto file = dir / "app" / "credentials.json";
    // The store file sits in a subfolder that does not exist yet, and the stat below shows that it
    // gets created.
    auto store = platform::make_file_credential_store(file);
    AuthContext context{store};
    ASSERT_TRUE(store_session_token(context, "alice", "tok-1").ok());
    ASSERT_TRUE(store_refresh_token(context, "alice", "ref-1").ok());
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(*read_refresh_token(context, "alice"), "ref-1");
    // Deleting the session credentials removes both the session and refresh tokens, so later reads
    // return errors.
    delete_session_credentials(context, "alice");
    EXPECT_FALSE(read_session_token(context, "alice").ok());
    EXPECT_FALSE(read_refresh_token(context, "alice").ok());
}

}  // namespace
}  // namespace kelvaran::testing
