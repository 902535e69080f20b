/*
 * Tests of kelvaran_login. The name is trimmed and checked locally before any request. Failures
 * are counted in the attempts file under the lower-cased name, and five of them lock that name for
 * 60 s. Each outcome except a second-factor request appends a JSON line to the audit log, while
 * lock refusals add none. A success writes auth.json and keeps the tokens only in the credential
 * store. With no authServer configured, the password is checked instead against an Argon2 PHC
 * string held in the credential store. Refusals come back as a successful Result carrying {"ok":
 * false, "error": ...}; only faults are Result errors.
 */
#include <gtest/gtest.h>

#include <argon2.h>

#include <cstring>

#include "auth/login.hpp"
#include "auth/profile_id.hpp"
#include "auth_test_support.hpp"

namespace kelvaran::testing {
namespace {

using namespace std::chrono_literals;

class Login : public AccountServerHome {
  protected:
    // Expects a Result success even for refusals. It returns an empty JSON value on a fault, so
    // any comparison against an expected answer then fails visibly.
    nlohmann::json login(const std::string& name, const std::string& password,
                         std::optional<std::string> mode_id = std::nullopt) {
        auto answer = kelvaran_login(context, name, password, mode_id);
        EXPECT_TRUE(answer.ok()) << answer.error();
        return answer.ok() ? *answer : nlohmann::json();
    }
    // Each line of the audit log is parsed as one JSON object; a missing file means no lines
    // rather than an error.
    std::vector<nlohmann::json> audit_lines() const {
        std::vector<nlohmann::json> lines;
        if (!fs::exists(audit_file())) {
            return lines;
        }
        std::istringstream text(read_file(audit_file()));
        for (std::string line; std::getline(text, line);) {
            lines.push_back(nlohmann::json::parse(line));
        }
        return lines;
    }
    // Answers 0 both when the attempts file cannot be read and when it has no entry for the key,
    // so a cleared counter and a removed file look the same.
    std::uint32_t failures_of(const std::string& key) const {
        auto attempts = read_login_attempts();
        if (!attempts || !attempts->contains(key)) {
            return 0;
        }
        return attempts->at(key).count;
    }
    std::string login_url() const {
        return "http://127.0.0.1:" + std::to_string(server.server().port()) + "/login";
    }
};

// The typed name is trimmed and sent as "alice", but the server's spelling "Alice" names the
// profile and the keyring entries. expiresAt is kStart + 3600 = 1,700,003,600. The audit line
// keeps the name as sent, with timestamp kStart.
TEST_F(Login, OpensTheSessionAsTheServerSpellsTheName) {
    auto answer = login("  alice ", "alice-pw");
    EXPECT_EQ(answer,
              (nlohmann::json{{"ok", true}, {"expiresIn", 3600}, {"expiresAt", kStart + 3600}}));
    const auto sent = nlohmann::json::parse(server.server().requests_to("/login").at(0).body);
    EXPECT_EQ(sent, (nlohmann::json{{"identifier", "alice"}, {"password", "alice-pw"}}));
    EXPECT_EQ(auth_content(), (nlohmann::json{{"kind", "kelvaran"},
                                              {"profileId", "3f1c1b2e-6d0a-4b8e-9a51-0c2d4e6f8a10"},
                                              {"profileName", "Alice"},
                                              {"reauthRequired", false},
                                              {"skinGender", "male"}}));
    const auto token = entry(KEYRING_SERVICE, "Alice");
    ASSERT_TRUE(token);
    EXPECT_TRUE(server.accounts().account_of_token(*token));
    EXPECT_TRUE(
        server.accounts().account_of_refresh_token(*entry(KEYRING_REFRESH_SERVICE, "Alice")));
    // The session token must not appear anywhere in auth.json.
    EXPECT_EQ(read_file(auth_file()).find(*token), std::string::npos);
    const auto lines = audit_lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].dump(),
              R"({"error_type":null,"success":true,"timestamp":1700000000,"username":"alice"})");
}

// audited is the error_type of the expected audit line, or empty when no line may be written;
// counted tells whether the outcome adds a failed attempt.
struct Branch {
    const char* what;
    ScriptedAnswer answer;
    nlohmann::json expected;  // the "{URL}" detail is filled in
    std::optional<std::string> audited;
    bool counted;
};

TEST_F(Login, StatusBranches) {
    const auto closed = nlohmann::json{{"error", "ACCOUNT_CLOSED"}};
    auto refused = [](const char* code) { return nlohmann::json{{"ok", false}, {"error", code}}; };
    auto with_detail = [&](const char* code, std::string detail) {
        auto answer = refused(code);
        answer["detail"] = std::move(detail);
        return answer;
    };
    // Only INVALID_CREDENTIALS adds a failed attempt, whether it comes from a 200 with ok false or
    // from a 401. TOTP_REQUIRED is neither audited nor counted, and its totpSession is empty when
    // the answer carries none. No branch leaves an auth.json behind.
    const std::vector<Branch> branches = {
        {"200 not JSON", ScriptedAnswer::text(200, "<html>"),
         with_detail("SERVER_ERROR", "invalid JSON in 200 response"), "SERVER_ERROR", false},
        {"200 ok false", ScriptedAnswer::json(200, {{"ok", false}}), refused("INVALID_CREDENTIALS"),
         "INVALID_CREDENTIALS", true},
        {"200 without username", ScriptedAnswer::json(200, {{"ok", true}, {"user", {{"id", 1}}}}),
         refused("SERVER_ERROR"), "SERVER_ERROR", false},
        {"200 ok not boolean",
         ScriptedAnswer::json(200, {{"ok", 1}, {"user", {{"username", "x"}}}}),
         refused("SERVER_ERROR"), "SERVER_ERROR", false},
        {"200 array", ScriptedAnswer::json(200, nlohmann::json::array()), refused("SERVER_ERROR"),
         "SERVER_ERROR", false},
        {"202 not JSON", ScriptedAnswer::text(202, "later"),
         with_detail("SERVER_ERROR", "invalid JSON in 202 response"), "SERVER_ERROR", false},
        {"202 second factor",
         ScriptedAnswer::json(202, {{"error", "TOTP_REQUIRED"}}),
         {{"ok", false}, {"error", "TOTP_REQUIRED"}, {"totpSession", ""}},
         std::nullopt,
         false},
        {"202 other", ScriptedAnswer::json(202, {{"error", "WAIT"}}), refused("SERVER_ERROR"),
         "SERVER_ERROR", false},
        {"401 empty", ScriptedAnswer::text(401, ""), with_detail("INVALID_CREDENTIALS", ""),
         "INVALID_CREDENTIALS", true},
        {"500 text", ScriptedAnswer::text(500, "oops"), with_detail("SERVER_ERROR", "500: oops"),
         "SERVER_ERROR", false},
        {"403 closed", ScriptedAnswer::json(403, closed), refused("ACCOUNT_CLOSED"),
         "ACCOUNT_CLOSED", false},
        {"404", ScriptedAnswer::text(404, "no"), with_detail("SERVER_ERROR", "{URL} -> 404"),
         "SERVER_ERROR", false},
    };
    for (const auto& branch : branches) {
        // Both files are removed per branch, so each audit and attempt count covers that branch
        // alone and the failures never add up to a lock.
        fs::remove(audit_file());
        fs::remove(attempts_file());
        server.answer_next("POST", "/login", {branch.answer});
        auto expected = branch.expected;
        // The server's port is known only at run time, so the placeholder is replaced with the
        // real login URL before comparing.
        if (expected.contains("detail") && expected["detail"] == "{URL} -> 404") {
            expected["detail"] = login_url() + " -> 404";
        }
        EXPECT_EQ(login("Alice", "whatever"), expected) << branch.what;
        const auto lines = audit_lines();
        if (branch.audited) {
            ASSERT_EQ(lines.size(), 1u) << branch.what;
            EXPECT_EQ(lines[0]["error_type"], *branch.audited) << branch.what;
            EXPECT_EQ(lines[0]["success"], false);
            EXPECT_EQ(lines[0]["username"], "Alice");
        } else {
            EXPECT_TRUE(lines.empty()) << branch.what;
        }
        EXPECT_EQ(failures_of("alice"), branch.counted ? 1u : 0u) << branch.what;
        EXPECT_FALSE(fs::exists(auth_file())) << branch.what;
    }
}

TEST_F(Login, TheRealServersRefusalsAndSecondFactor) {
    // These answers come from the fake server's own accounts: the closed account is refused, and
    // the second-factor account gets a non-empty session id and no auth.json.
    EXPECT_EQ(login("carol", "carol-pw")["error"], "ACCOUNT_CLOSED");
    auto second = login("bob2fa", "bob-pw");
    EXPECT_EQ(second["error"], "TOTP_REQUIRED");
    EXPECT_FALSE(second["totpSession"].get<std::string>().empty());
    EXPECT_FALSE(fs::exists(auth_file()));
}

// A success without ids falls back to offline_profile_id for the profile and stores "server:" plus
// that id as the token, with no refresh token. load_stored_session then finds no usable session.
TEST_F(Login, SessionWithoutTokenOrIds) {
    server.answer_next(
        "POST", "/login",
        {ScriptedAnswer::json(200, {{"ok", true}, {"user", {{"username", "Alice"}}}})});
    login("alice", "x");
    const std::string offline = offline_profile_id("Alice");
    EXPECT_EQ(auth_content()["profileId"], offline);
    EXPECT_TRUE(auth_content()["skinGender"].is_null());
    EXPECT_EQ(entry(KEYRING_SERVICE, "Alice"), "server:" + offline);
    EXPECT_FALSE(entry(KEYRING_REFRESH_SERVICE, "Alice"));
    EXPECT_FALSE(load_stored_session(context));

    server.answer_next(
        "POST", "/login",
        {ScriptedAnswer::json(200, {{"ok", true},
                                    {"profileId", "7a2b9c4d-1e3f-4a5b-8c6d-9e0f1a2b3c4d"},
                                    {"expiresIn", 60},
                                    {"user", {{"username", "Alice"}}}})});
    // A profileId and expiresIn in the answer are used as given: expiresAt = kStart + 60.
    EXPECT_EQ(login("alice", "x")["expiresAt"], kStart + 60);
    EXPECT_EQ(auth_content()["profileId"], "7a2b9c4d-1e3f-4a5b-8c6d-9e0f1a2b3c4d");
}

TEST_F(Login, NameAndPasswordChecks) {
    struct Case {
        std::string name;
        const char* error;
    };
    // From these cases the trimmed name must have 3 to 32 characters, only certain characters, and
    // no _ or - at either end. A name that passes gets PASSWORD_INVALID for the empty password.
    // All are refused before any request is sent and before any attempt is written.
    const std::vector<Case> cases = {
        {"", "USERNAME_REQUIRED"},
        {"   ", "USERNAME_REQUIRED"},
        {" ab ", "USERNAME_TOO_SHORT"},
        {std::string(33, 'a'), "USERNAME_TOO_LONG"},
        {"ali!ce", "USERNAME_INVALID_CHARS"},
        {"\xC3\xA9"
         "1",
         "USERNAME_INVALID_CHARS"},
        {"_alice", "USERNAME_INVALID_FORMAT"},
        {"alice-", "USERNAME_INVALID_FORMAT"},
        {"al_i-ce", "PASSWORD_INVALID"},
        {std::string(32, 'a'), "PASSWORD_INVALID"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(login(c.name, ""), (nlohmann::json{{"ok", false}, {"error", c.error}})) << c.name;
    }
    EXPECT_EQ(requests_to("/login"), 0u);
    EXPECT_FALSE(fs::exists(attempts_file()));

    // The password is not trimmed: a single space is sent as it is.
    server.answer_next("POST", "/login", {ScriptedAnswer::text(401, "")});
    login("Alice", " ");
    EXPECT_EQ(nlohmann::json::parse(server.server().requests_to("/login").at(0).body)["password"],
              " ");
}

TEST_F(Login, FiveFailuresLockTheAccountForAMinute) {
    // Four failures, 1 s apart, each reach the server. The fifth failure locks the name, so its
    // answer is TOO_MANY_ATTEMPTS carrying the server's refusal as detail.
    for (int i = 1; i <= 4; ++i) {
        EXPECT_EQ(login("Alice", "wrong")["error"], "INVALID_CREDENTIALS") << i;
        clock.advance(1s);
    }
    auto fifth = login("Alice", "wrong");
    EXPECT_EQ(fifth["error"], "TOO_MANY_ATTEMPTS");
    EXPECT_EQ(fifth["retryAfterMs"], 60000);
    EXPECT_EQ(fifth["detail"], R"({"error":"INVALID_CREDENTIALS","ok":false})");
    EXPECT_EQ(requests_to("/login"), 5u);

    clock.advance(20s);
    // 20 s later the lock has 60000 − 20000 = 40000 ms left; even the right password, or the name
    // in capitals, is refused without a request. Another name is unaffected.
    EXPECT_EQ(
        login("Alice", "alice-pw"),
        (nlohmann::json{{"ok", false}, {"error", "TOO_MANY_ATTEMPTS"}, {"retryAfterMs", 40000}}));
    EXPECT_EQ(login("ALICE", "alice-pw")["retryAfterMs"], 40000);
    EXPECT_EQ(requests_to("/login"), 5u);
    EXPECT_EQ(login("bob2fa", "wrong")["error"], "INVALID_CREDENTIALS");
    // Six lines: Alice's five failures and bob2fa's one; refusals under the lock write none.
    EXPECT_EQ(audit_lines().size(), 6u);

    // Once the lock is over, counting starts again at 1, and a success resets it to 0 without
    // touching other names.
    clock.advance(41s);  // 61 s after the fifth failure
    EXPECT_EQ(login("alice", "wrong")["error"], "INVALID_CREDENTIALS");
    EXPECT_EQ(failures_of("alice"), 1u);
    EXPECT_EQ(login("alice", "alice-pw")["ok"], true);
    EXPECT_EQ(failures_of("alice"), 0u);
    EXPECT_EQ(failures_of("bob2fa"), 1u);
}

TEST_F(Login, AnExpiredLockGoesEvenWhenTheConfigurationFails) {
    // locked_until equals kStart, the clock's current time, so the lock has already ended.
    // modes.json is replaced by a directory so loading the configuration fails, yet the expired
    // entry is still removed.
    write_file(attempts_file(), R"({"alice": {"count": 5, "last_attempt": 1, "locked_until": )" +
                                    std::to_string(kStart) + "}}");
    fs::remove(modes_file());
    fs::create_directories(modes_file());  // unreadable configuration
    auto answer = login("Alice", "pw");
    EXPECT_EQ(answer["error"], "CONFIG_ERROR");
    EXPECT_TRUE(answer["detail"].is_string());
    EXPECT_EQ(read_login_attempts()->count("alice"), 0u);
    EXPECT_EQ(CapturedLog::instance().lines_with("[AUTH] Error loading modes: ").size(), 1u);
}

TEST_F(Login, UnreadableAttemptsFileStopsTheSignIn) {
    // An entry without its other fields cannot be read; the sign-in ends as a fault before any
    // request.
    write_file(attempts_file(), R"({"alice": {"count": 1}})");
    auto answer = kelvaran_login(context, "alice", "alice-pw", std::nullopt);
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(requests_to("/login"), 0u);
}

TEST_F(Login, UnreachableServer) {
    // With the server stopped, the failure is audited as SERVER_UNREACHABLE but not counted as a
    // failed attempt.
    server.server().stop();
    auto answer = login("alice", "alice-pw");
    EXPECT_EQ(answer["error"], "SERVER_UNREACHABLE");
    EXPECT_TRUE(answer["detail"].is_string());
    EXPECT_EQ(audit_lines().at(0)["error_type"], "SERVER_UNREACHABLE");
    EXPECT_EQ(failures_of("alice"), 0u);
}

TEST_F(Login, ConfiguredAuthPathIsUsed) {
    // The fake server has no route at /v2/login, so the 404 detail proves the configured authPath
    // was used.
    write_modes(R"("authServer": {"host": "127.0.0.1", "port": )" +
                std::to_string(server.server().port()) + R"(, "authPath": "/v2/login"}, )");
    auto answer = login("alice", "alice-pw");
    EXPECT_EQ(answer["detail"],
              "http://127.0.0.1:" + std::to_string(server.server().port()) + "/v2/login -> 404");
}

// A local account: no server anywhere, the hash in the credential store.
class LocalLogin : public AuthHome {
  protected:
    // Empty members leave no authServer, which sends every login to the local hash check.
    LocalLogin() { write_modes(""); }

    // Cheap fixed parameters (t=1, m=64 KiB, p=1, a 16-byte salt and a 32-byte output) keep the
    // tests fast. The buffer from argon2_encodedlen may be longer than the string written, so it
    // is cut at the first NUL.
    static std::string hash(argon2_type type, std::uint32_t version, const std::string& password) {
        const std::string salt = "local-salt-16byt";
        const std::uint32_t t = 1, m = 64, p = 1, length = 32;
        std::string encoded(argon2_encodedlen(t, m, p, salt.size(), length, type), '\0');
        EXPECT_EQ(argon2_hash(t, m, p, password.data(), password.size(), salt.data(), salt.size(),
                              nullptr, length, encoded.data(), encoded.size(), type,
                              static_cast<argon2_version>(version)),
                  ARGON2_OK);
        encoded.resize(std::strlen(encoded.c_str()));
        return encoded;
    }
    // Removes the "$v=NN" segment up to the next $, turning "$argon2id$v=19$m=64,..." into
    // "$argon2id$m=64,...".
    static std::string without_version(std::string phc) {
        const auto at = phc.find("$v=");
        return phc.erase(at, phc.find('$', at + 1) - at);
    }
    void store_hash(const std::string& phc) {
        ASSERT_TRUE(store->write(KEYRING_SERVICE, "Dana", phc).ok());
    }
};

TEST_F(LocalLogin, ChecksPhcStrings) {
    struct Case {
        const char* what;
        std::string phc;
        bool accepted;
    };
    // ARGON2_VERSION_13 is written as v=19 and ARGON2_VERSION_10 as v=16, as the two asserts
    // check.
    const std::string id19 = hash(Argon2_id, ARGON2_VERSION_13, "dana-pw");
    const std::string i16 = hash(Argon2_i, ARGON2_VERSION_10, "dana-pw");
    ASSERT_NE(id19.find("$argon2id$v=19$m=64,t=1,p=1$"), std::string::npos) << id19;
    ASSERT_NE(i16.find("$argon2i$v=16$"), std::string::npos) << i16;
    // A PHC string without v= is read as version 19, so the version-16 hash then fails to verify.
    // Any malformed or unknown parameter, version 20, an unknown algorithm or a missing output is
    // refused as INVALID_CREDENTIALS and counted once.
    const std::vector<Case> cases = {
        {"argon2id v19", id19, true},
        {"argon2i v16", i16, true},
        {"argon2d v19", hash(Argon2_d, ARGON2_VERSION_13, "dana-pw"), true},
        {"no v= means 19", without_version(id19), true},
        {"no v= is not 16", without_version(i16), false},
        {"reference vector",
         "$argon2i$v=19$m=65536,t=2,p=1$c29tZXNhbHQ$wWKIMhR9lyDFvRz9YTZweHKfbftvj+qf+YFY4NeBbtA",
         false},  // another password
        {"bad parameter", std::string(id19).replace(id19.find("m=64"), 4, "m=6x"), false},
        {"unknown parameter", std::string(id19).replace(id19.find("m=64"), 4, "q=64"), false},
        {"version 20", std::string(id19).replace(id19.find("v=19"), 4, "v=20"), false},
        {"other algorithm", std::string(id19).replace(1, 8, "argon2xx"), false},
        {"no output", id19.substr(0, id19.rfind('$')), false},
    };
    for (const auto& c : cases) {
        // Fresh files per case keep the failure count at exactly 1 and keep eleven cases from
        // adding up to a lock.
        fs::remove(attempts_file());
        fs::remove(auth_file());
        store_hash(c.phc);
        // " Dana " is trimmed. A local success expires in 3600 s, takes the offline profile id and
        // leaves the stored hash unchanged.
        auto answer = kelvaran_login(context, " Dana ", "dana-pw", std::nullopt);
        ASSERT_TRUE(answer.ok()) << c.what << ": " << answer.error();
        EXPECT_EQ((*answer)["ok"], c.accepted) << c.what;
        if (c.accepted) {
            EXPECT_EQ((*answer)["expiresIn"], 3600);
            EXPECT_EQ(auth_content()["profileId"], offline_profile_id("Dana"));
            EXPECT_EQ(auth_content()["profileName"], "Dana");
            EXPECT_EQ(entry(KEYRING_SERVICE, "Dana"), c.phc);
        } else {
            EXPECT_EQ((*answer)["error"], "INVALID_CREDENTIALS") << c.what;
            EXPECT_EQ(read_login_attempts()->at("dana").count, 1u) << c.what;
        }
    }
    // The reference vector of the Argon2 authors, with its own password.
    store_hash(
        "$argon2i$v=19$m=65536,t=2,p=1$c29tZXNhbHQ$wWKIMhR9lyDFvRz9YTZweHKfbftvj+qf+YFY4NeBbtA");
    // With its own password the reference vector verifies even though its memory and time costs
    // differ from the test hashes.
    EXPECT_EQ((*kelvaran_login(context, "Dana", "password", std::nullopt))["ok"], true);
}

TEST_F(LocalLogin, WrongPasswordAndMissingAccount) {
    store_hash(hash(Argon2_id, ARGON2_VERSION_13, "dana-pw"));
    EXPECT_EQ((*kelvaran_login(context, "Dana", "nope", std::nullopt))["error"],
              "INVALID_CREDENTIALS");
    // An unknown local account is refused with NO_LOCAL_ACCOUNT and is not counted as a failed
    // attempt.
    EXPECT_EQ((*kelvaran_login(context, "Erin", "nope", std::nullopt)),
              (nlohmann::json{{"ok", false}, {"error", "NO_LOCAL_ACCOUNT"}}));
    EXPECT_EQ(read_login_attempts()->count("erin"), 0u);
}

TEST_F(LocalLogin, AValueThatIsNoPhcStringIsAFault) {
    store_hash("tok-123-secret");
    // A stored value that is no PHC string is a fault rather than a refusal, and the error text
    // must not repeat the stored value.
    auto answer = kelvaran_login(context, "Dana", "dana-pw", std::nullopt);
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error().find("tok-123-secret"), std::string::npos) << answer.error();
}

}  // namespace
}  // namespace kelvaran::testing
