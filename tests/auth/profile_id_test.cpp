/*
 * Tests the profile id helpers. offline_profile_id turns a player name into a version 3 UUID
 * string, and normalize_profile_id keeps a well-formed candidate after trimming or else falls back
 * to that offline id. trim_unicode strips whitespace of any script from both ends, and
 * is_safe_opaque_id accepts only short ids of letters, digits, dashes and underscores. One test
 * compiles a small Java program at run time and compares its output for the same names with the
 * C++ results. It skips when javac or java is missing.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "auth/profile_id.hpp"
#include "auth/text.hpp"
#include "support/test_dirs.hpp"
#include "utils/ascii_case.hpp"

namespace kelvaran::testing {
namespace {

// Values of Java's UUID.nameUUIDFromBytes("OfflinePlayer:" + name) (checked against a JDK).
TEST(OfflineProfileId, KnownValues) {
    EXPECT_EQ(offline_profile_id("Notch"), "b50ad385-829d-3141-a216-7e7d7539ba7f");
    EXPECT_EQ(offline_profile_id("demo"), "63f2f2ba-086b-3b53-8311-c772468d3755");
    EXPECT_EQ(offline_profile_id("\xC3\x89lodie"), "87614a57-cb27-3cd6-b072-2619bd6f369c");
    EXPECT_EQ(offline_profile_id(""), "fc5bc365-aedf-30a8-8b89-04e462e29bde");
}

// Index 14 holds the version digit '3', index 19 the variant digit, which must be 8, 9, a or b;
// the whole id must be lowercase.
TEST(OfflineProfileId, VersionThreeAndIetfVariant) {
    for (const char* name : {"a", "alice", "Bob_2", "x-y", "\xD0\x96"}) {
        const std::string id = offline_profile_id(name);
        ASSERT_TRUE(is_uuid_text(id)) << id;
        EXPECT_EQ(id[14], '3') << id;
        EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos) << id;
        EXPECT_EQ(id, ascii_lower(id));
    }
}

// Runs the command through the shell via popen and returns everything it writes to stdout. The
// unique_ptr calls pclose on every return path. A failed popen yields an empty string, so the
// comparison fails instead of crashing. Output is read in 256-byte chunks and appended in order,
// so a line longer than the buffer is still joined correctly.
std::string run_command(const std::string& command) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string output;
    if (!pipe) {
        return output;
    }
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe.get()) != nullptr) {
        output += buffer;
    }
    return output;
}

// The same names through the JDK, when one is installed.
TEST(OfflineProfileId, MatchesJavaNameUuidFromBytes) {
    // std::system returns non-zero when either javac or java is not on the PATH.
    if (std::system("command -v javac >/dev/null 2>&1 && command -v java >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "no JDK installed";
    }
    TempDir dir;
    write_file(dir / "OfflineId.java",
               "import java.nio.charset.StandardCharsets;\n"
               "public class OfflineId { public static void main(String[] names) {\n"
               "  for (String n : names) System.out.println(java.util.UUID.nameUUIDFromBytes(\n"
               "    (\"OfflinePlayer:\" + n).getBytes(StandardCharsets.UTF_8))); } }\n");
    const std::vector<std::string> names = {"Notch",
                                            "alice",
                                            "ALICE",
                                            "demo2fa",
                                            "Zo\xC3\xAB",
                                            "a_b-c",
                                            "Player12345678901234567890123456"};
    // In "2>&1 >/dev/null", stderr is first pointed at the pipe and only then is stdout discarded,
    // so compiler errors show up in the captured output. The && runs java only if compilation
    // succeeded.
    std::string command = "cd '" + dir.path().string() +
                          "' && javac OfflineId.java 2>&1 >/dev/null && java -cp . OfflineId";
    std::string expected;
    for (const auto& name : names) {
        // Each name is single-quoted as one argument; none contains a quote, so no escaping is
        // needed. Expected lines are built in the same order, one UUID per println.
        command += " '" + name + "'";
        expected += offline_profile_id(name) + "\n";
    }
    EXPECT_EQ(run_command(command), expected);
}

// Surrounding ASCII and non-ASCII whitespace is trimmed and letter case is kept. A misplaced dash,
// missing dashes, a non-hex character, an empty string or no value all give the offline id of
// "alice".
TEST(NormalizeProfileId, KeepsWellFormedIdsElseOffline) {
    const std::string offline = offline_profile_id("alice");
    struct Case {
        std::optional<std::string> candidate;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"3f1c1b2e-6d0a-4b8e-9a51-0c2d4e6f8a10", "3f1c1b2e-6d0a-4b8e-9a51-0c2d4e6f8a10"},
        {"  3F1C1B2E-6D0A-4B8E-9A51-0C2D4E6F8A10\t", "3F1C1B2E-6D0A-4B8E-9A51-0C2D4E6F8A10"},
        {"\xE2\x80\x83"
         "3f1c1b2e-6d0a-4b8e-9a51-0c2d4e6f8a10",
         "3f1c1b2e-6d0a-4b8e-9a51-0c2d4e6f8a10"},
        {"3f1c1b2e6-d0a-4b8e-9a51-0c2d4e6f8a10", offline},  // "-" at 9, not 8
        {"3f1c1b2e6d0a4b8e9a510c2d4e6f8a10", offline},
        {"3f1c1b2e-6d0a-4b8e-9a51-0c2d4e6f8a1g", offline},
        {"", offline},
        {std::nullopt, offline},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(normalize_profile_id(c.candidate, "alice"), c.expected)
            << c.candidate.value_or("<none>");
    }
}

// Only whitespace is stripped: a leading zero-width character stays, and a trailing space is
// removed even after an invalid byte.
TEST(TrimUnicode, WhiteSpaceOfEveryKind) {
    EXPECT_EQ(trim_unicode("  Alice \n"), "Alice");
    EXPECT_EQ(trim_unicode("\xC2\xA0\xE3\x80\x80"
                           "Bob\xE2\x80\xA8"),
              "Bob");
    EXPECT_EQ(trim_unicode("\xE2\x80\x8B"
                           "x"),
              "\xE2\x80\x8B"
              "x");  // zero-width space stays
    EXPECT_EQ(trim_unicode("   "), "");
    EXPECT_EQ(trim_unicode("\xFF "), "\xFF");
}

// Non-Latin letters and digits are accepted. 128 'a' pass but 129 fail, and empty input, '.', ' ',
// '/' and an invalid UTF-8 byte are rejected.
TEST(SafeOpaqueId, LettersDigitsDashUnderscoreOfAnyScript) {
    EXPECT_TRUE(is_safe_opaque_id("totp-1_abc"));
    EXPECT_TRUE(is_safe_opaque_id("\xD1\x81\xD0\xB5\xD1\x81\xD1\x81\xD0\xB8\xD1\x8F"));  // сессия
    EXPECT_TRUE(is_safe_opaque_id("\xD9\xA3\xE2\x85\xA2"));  // Arabic-Indic three, Roman three
    EXPECT_TRUE(is_safe_opaque_id(std::string(128, 'a')));
    EXPECT_FALSE(is_safe_opaque_id(std::string(129, 'a')));
    EXPECT_FALSE(is_safe_opaque_id(""));
    EXPECT_FALSE(is_safe_opaque_id("a.b"));
    EXPECT_FALSE(is_safe_opaque_id("a b"));
    EXPECT_FALSE(is_safe_opaque_id("a/b"));
    EXPECT_FALSE(is_safe_opaque_id("a\xFF"));
}

}  // namespace
}  // namespace kelvaran::testing
