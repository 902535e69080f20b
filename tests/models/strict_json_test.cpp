// The document rules every record shares: positions, token errors, nesting, UTF-8, the
// wording of the values a refusal names, and the escaping of written texts.
#include <gtest/gtest.h>

#include <string>

#include "models/launcher_config.hpp"
#include "models/remote_manifest.hpp"
#include "models/server.hpp"
#include "test_helpers.hpp"

namespace kelvaran {
namespace {

using testing_models::compact;
using testing_models::read_bytes;
using testing_models::read_text;
using testing_models::refusal;

// The document and the full text expected for it. In the position table this includes the " at
// line L column C" suffix.
struct PositionCase {
    const char* input;
    const char* error;
};

// The position is just past the last byte taken, the byte that showed the fault included.
TEST(StrictJsonPosition, NamesWhereReadingStopped) {
    // Lines count from 1 at each line feed, and the column counts the bytes taken since the last
    // line feed, so it is 0 on empty input or right after a line feed. For the duplicate,
    // {"host":"a","host" is 18 bytes, so the refusal comes once the repeated key is read and
    // before its value is read. A missing field is named at the closing brace, column 10.
    const PositionCase cases[] = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"  \n ", "EOF while parsing a value at line 2 column 1"},
        {R"({"host":"a")", "EOF while parsing an object at line 1 column 11"},
        {R"({"host":"a","port":1} x)", "trailing characters at line 1 column 23"},
        {R"({"host":"a","host":"b"})", "duplicate field `host` at line 1 column 18"},
        {R"({"port":1})", "missing field `host` at line 1 column 10"},
        {R"({"host":5,"port":1})",
         "invalid type: integer `5`, expected a string at line 1 column 9"},
        {R"({"host":[1],"port":1})",
         "invalid type: sequence, expected a string at line 1 column 9"},
        {R"({"host":"a","port":65536})",
         "invalid value: integer `65536`, expected u16 at line 1 column 24"},
        {R"({"host":"a","port":25565.0})",
         "invalid type: floating point `25565.0`, expected u16 at line 1 column 26"},
        {R"(["a"])",
         "invalid length 1, expected struct ServerConfig with 4 elements at line 1 column 5"},
        {R"(["a",1,])", "trailing comma at line 1 column 8"},
        {R"(["a",1,null,null,5])", "trailing characters at line 1 column 18"},
        {R"({1:2})", "key must be a string at line 1 column 2"},
        {"{\n  \"host\": \"a\",\n  \"port\": -1\n}",
         "invalid value: integer `-1`, expected u16 at line 3 column 12"},
        {"{\n  \"host\": \"a\"\n", "EOF while parsing an object at line 3 column 0"},
    };
    for (const auto& c : cases) {
        auto result = read_text<ServerConfig>(c.input);
        ASSERT_FALSE(result.ok()) << c.input;
        EXPECT_EQ(result.error(), c.error) << c.input;
    }
}

// Malformed JSON, wherever it stands (here in a skipped value), refuses the document.
TEST(StrictJsonTokens, MalformedInputIsRefused) {
    // Each fault sits under the unknown key "x", so the skipping path checks tokens as strictly as
    // the reading path. The cases cover numbers with a leading zero, a bare dot, a lone minus or
    // an empty exponent, half surrogate pairs, a raw tab inside a string, and trailing commas in
    // every kind of container.
    const PositionCase cases[] = {
        {R"({"x":})", "expected value"},
        {R"({"x":tru})", "expected ident"},
        {R"({"x":nul)", "EOF while parsing a value"},
        {R"({"x":01})", "invalid number"},
        {R"({"x":1.})", "invalid number"},
        {R"({"x":-})", "invalid number"},
        {R"({"x":1e+})", "invalid number"},
        {R"({"x":"abc)", "EOF while parsing a string"},
        {R"({"x":"a\qb"})", "invalid escape"},
        {R"({"x":"\u12G4"})", "invalid escape"},
        {R"({"x":"\uD800"})", "lone leading surrogate in hex escape"},
        {R"({"x":"\uDC00"})", "invalid unicode code point"},
        {R"({"x":"\uD800\u0041"})", "invalid unicode code point"},
        {"{\"x\":\"a\tb\"}", "control character (\\u0000-\\u001F) found while parsing a string"},
        {R"({"x" 1})", "expected `:`"},
        {R"({"x":1 "y":2})", "expected `,` or `}`"},
        {R"({"x":[1 2]})", "expected `,` or `]`"},
        {R"({"x":[1,]})", "trailing comma"},
        {R"({"x":{"a":1,}})", "trailing comma"},
        {R"({"x":1,})", "trailing comma"},
        {R"({,})", "key must be a string"},
        {R"({"x":[)", "EOF while parsing a list"},
        {R"({} {})", "trailing characters"},
        {R"({}])", "trailing characters"},
        {"{}\v",
         "trailing characters"},  // only space, tab, line feed and carriage return are blank
    };
    for (const auto& c : cases) {
        EXPECT_EQ(refusal<LauncherConfig>(c.input), c.error) << c.input;
    }
    // Well-formed unknown values of every kind are skipped, repeated or not.
    EXPECT_EQ(refusal<LauncherConfig>(
                  R"({"x":{"a":[1,-2.5e3,true,false,null,"\u00e9\ud83d\ude00"]},"x":0,"y":[]})"),
              "ok");
}

// An object whose key "x" holds the given number of nested empty lists: 2 gives {"x":[[]]}.
std::string nested_unknown(int levels) {
    return R"({"x":)" + std::string(levels, '[') + std::string(levels, ']') + "}";
}

TEST(StrictJsonNesting, OneHundredTwentySevenLevelsAtMost) {
    // The document's own object is the first level.
    EXPECT_TRUE(read_text<LauncherConfig>(nested_unknown(126)).ok());
    auto deep = read_text<LauncherConfig>(nested_unknown(127));
    ASSERT_FALSE(deep.ok());
    EXPECT_EQ(deep.error(), "recursion limit exceeded at line 1 column 132");

    // Levels count through the records too: config, modes, mode, server.
    std::string in_server =
        R"({"modes":[{"id":"a","label":"b","server":{"host":"h","port":1,"x":)" +
        std::string(123, '[') + std::string(123, ']') + "}}]}";
    EXPECT_TRUE(read_text<LauncherConfig>(in_server).ok());
    std::string too_deep = R"({"modes":[{"id":"a","label":"b","server":{"host":"h","port":1,"x":)" +
                           std::string(124, '[') + std::string(124, ']') + "}}]}";
    EXPECT_EQ(refusal<LauncherConfig>(too_deep), "recursion limit exceeded");
}

TEST(StrictJsonUtf8, InvalidBytesAreRefusedOnlyInBytesMode) {
    // Each bad sequence is placed in a known string field, in a string inside an unknown list, and
    // in a key. Bytes mode refuses all three, and text mode accepts them. Only the 26-character
    // prefix is compared, because the position differs between the three documents.
    const char* cases[] = {
        "\xff",              // never valid
        "\xc3",              // truncated
        "\xc0\xaf",          // overlong
        "\xed\xa0\x80",      // surrogate
        "\xf4\x90\x80\x80",  // beyond U+10FFFF
        "\xe2\x28\xa1",      // bad continuation
    };
    for (const char* bad : cases) {
        for (std::string doc :
             {R"({"environment":")" + std::string(bad) + "\"}",
              R"({"unknown":[")" + std::string(bad) + "\"]}", "{\"" + std::string(bad) + "\":1}"}) {
            auto bytes = read_bytes<RemoteManifest>(doc);
            ASSERT_FALSE(bytes.ok()) << doc;
            EXPECT_EQ(bytes.error().substr(0, 26), "invalid unicode code point") << doc;
            EXPECT_TRUE(read_text<RemoteManifest>(doc).ok()) << doc;
        }
        // Callers that read configuration files as text check them with the same rule.
        EXPECT_FALSE(strict_json::is_valid_utf8(std::string("ok ") + bad)) << bad;
    }
    EXPECT_TRUE(strict_json::is_valid_utf8("plain \xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"));
    // The position names the first byte of the faulty sequence.
    auto result = read_bytes<RemoteManifest>("{\"environment\":\"ab\xff\"}");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "invalid unicode code point at line 1 column 19");

    // Valid two-byte and four-byte sequences come through unchanged.
    auto good = read_bytes<RemoteManifest>("{\"environment\":\"pr\xc3\xa9 \xf0\x9f\x98\x80\"}");
    ASSERT_TRUE(good.ok()) << good.error();
    EXPECT_EQ(*good->environment, "pr\xc3\xa9 \xf0\x9f\x98\x80");
}

// How a refusal names the value it met.
TEST(StrictJsonRefusalText, NamesTheValueMet) {
    const PositionCase cases[] = {
        {"null", "invalid type: null, expected u16"},
        {"true", "invalid type: boolean `true`, expected u16"},
        {"false", "invalid type: boolean `false`, expected u16"},
        {R"("25565")", R"(invalid type: string "25565", expected u16)"},
        {R"("a\"b\\c\n\u0001é")", R"(invalid type: string "a\"b\\c\n\u{1}é", expected u16)"},
        {"[]", "invalid type: sequence, expected u16"},
        {"{}", "invalid type: map, expected u16"},
        {"-1", "invalid value: integer `-1`, expected u16"},
        {"-0", "invalid value: integer `-0`, expected u16"},
        {"123456789012345678901234567890",
         "invalid value: integer `123456789012345678901234567890`, expected u16"},
        // Floats: the shortest decimal that reads back, plain notation, at least one decimal.
        {"25565.0", "invalid type: floating point `25565.0`, expected u16"},
        {"2.5e4", "invalid type: floating point `25000.0`, expected u16"},
        {"1E2", "invalid type: floating point `100.0`, expected u16"},
        {"0.1", "invalid type: floating point `0.1`, expected u16"},
        {"-1.5", "invalid type: floating point `-1.5`, expected u16"},
        {"1e-7", "invalid type: floating point `0.0000001`, expected u16"},
        {"-0.0", "invalid type: floating point `-0.0`, expected u16"},
        {"1e-400", "invalid type: floating point `0.0`, expected u16"},
        {"1e400", "number out of range"},
    };
    // Wraps each value as the port of an otherwise valid server.
    for (const auto& c : cases) {
        EXPECT_EQ(refusal<ServerConfig>(R"({"host":"h","port":)" + std::string(c.input) + "}"),
                  c.error)
            << c.input;
    }
}

TEST(StrictJsonWriter, EscapesOnlyWhatJsonNeeds) {
    ServerConfig server;
    server.host = std::string("q\"b\\s/\x01\b\t\n\f\r\x1f\x7f\xc3\xa9", 16);
    EXPECT_EQ(compact(server),
              "{\"host\":\"q\\\"b\\\\s/\\u0001\\b\\t\\n\\f\\r\\u001f\x7f\xc3\xa9\",\"port\":0,"
              "\"name\":null,\"authPath\":null}");
    // What is written reads back as the same text.
    auto back = read_text<ServerConfig>(compact(server));
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(*back, server);

    // Escaped keys are matched after unescaping.
    auto escaped_key = read_text<ServerConfig>(R"({"\u0068ost":"a","p\u006Frt":1})");
    ASSERT_TRUE(escaped_key.ok()) << escaped_key.error();
    EXPECT_EQ(escaped_key->port, 1);
    EXPECT_EQ(refusal<ServerConfig>(R"({"host":"a","\u0068ost":"b","port":1})"),
              "duplicate field `host`");
}

}  // namespace
}  // namespace kelvaran
