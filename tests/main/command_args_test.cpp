/*
 * Tests CommandArgs, which reads one key of a command's JSON argument object as a given kind. When
 * a read is refused, the error is the frame "invalid args `key` for command `cmd`: " followed by a
 * message in the exact wording the tables expect. A parameterized table runs every ArgKind except
 * record against accepted values, wrong types, range limits and missing keys. Separate tests cover
 * record readers, check_arguments over a row of ArgSpecs, and invalid UTF-8 inside a refused
 * value.
 */
#include "main/command_args.hpp"

#include <gtest/gtest.h>

#include <string>

#include "main/command_table.hpp"

namespace kelvaran {
namespace {

using nlohmann::json;

// What reading the key "k" of command "cmd" as `kind` gave: the value as JSON (null for an
// absent optional), or the argument error's text.
struct Read {
    bool ok;
    json value;
    std::string error;
};

// Turns any Result into a Read: on success the value converted to JSON, otherwise null with the
// error text.
template <class T>
Read outcome(const Result<T>& read) {
    if (!read) {
        return {false, nullptr, read.error()};
    }
    return {true, json(*read), {}};
}

// Calls the reader method matching kind for key "k" of command "cmd". The optional kinds need
// their own branches because an accepted but empty optional is reported as JSON null.
Read read_as(ArgKind kind, const json& args) {
    const CommandArgs reader("cmd", args);
    switch (kind) {
        case ArgKind::text:
            return outcome(reader.text("k"));
        case ArgKind::optional_text: {
            auto read = reader.optional_text("k");
            // read succeeded but holds an empty optional, which happens when the key is absent or
            // null; both are accepted.
            if (read && !*read) {
                return {true, nullptr, {}};
            }
            return read ? Read{true, json(**read), {}} : Read{false, nullptr, read.error()};
        }
        case ArgKind::u32:
            return outcome(reader.u32("k"));
        case ArgKind::optional_u64: {
            auto read = reader.optional_u64("k");
            if (read && !*read) {
                return {true, nullptr, {}};
            }
            return read ? Read{true, json(**read), {}} : Read{false, nullptr, read.error()};
        }
        case ArgKind::boolean:
            return outcome(reader.boolean("k"));
        case ArgKind::texts:
            return outcome(reader.texts("k"));
        case ArgKind::json_array:
            return outcome(reader.array("k"));
        case ArgKind::record:
            break;
    }
    // Reached only for record, which needs a reader and a type name and is tested separately
    // below.
    return {false, nullptr, "kind not covered by this table"};
}

// Every argument error for key k of command cmd starts with this prefix; kMissing is the whole
// text when the key is absent.
const std::string kFrame = "invalid args `k` for command `cmd`: ";
const std::string kMissing = kFrame + "command cmd missing required key k";

// One table row; name also becomes the generated test name, so each must be unique and made only
// of letters, digits and underscores.
struct KindCase {
    const char* name;
    ArgKind kind;
    const char* args;      // JSON text of the whole argument object
    const char* accepted;  // JSON text of the value read, or null when refused
    std::string error;     // the whole argument error, when refused
};

// Prints only the row name, keeping parameter descriptions in failure output short.
void PrintTo(const KindCase& c, std::ostream* out) {
    *out << c.name;
}

class ArgumentKinds : public ::testing::TestWithParam<KindCase> {};

TEST_P(ArgumentKinds, ReadsOrRefusesWithTheArgumentError) {
    const KindCase& c = GetParam();
    const Read read = read_as(c.kind, json::parse(c.args));
    // Rows with accepted set must read successfully to exactly that JSON; the rest must fail with
    // exactly the given error.
    if (c.accepted != nullptr) {
        ASSERT_TRUE(read.ok) << read.error;
        EXPECT_EQ(read.value, json::parse(c.accepted));
    } else {
        ASSERT_FALSE(read.ok) << read.value.dump();
        EXPECT_EQ(read.error, c.error);
    }
}

// Worked limits: u32 accepts 4294967295 (2^32 − 1) but refuses 4294967296 as an invalid value. A
// whole float such as 4096.0 is refused as floating point, not converted. 18446744073709551616 is
// one past the largest u64, so the JSON parser stores it as a double, and the error reports it as
// floating point 1.8446744073709552e+19 with "invalid type". A key differing only in case counts
// as missing, an argument value that is not an object is treated as having no keys, and for texts
// the failing element's zero-based index is appended.
INSTANTIATE_TEST_SUITE_P(
    Table, ArgumentKinds,
    ::testing::Values(
        // text
        KindCase{"text_string", ArgKind::text, R"({"k":"abc"})", R"("abc")", ""},
        KindCase{"text_empty_string", ArgKind::text, R"({"k":""})", R"("")", ""},
        KindCase{"text_missing", ArgKind::text, R"({})", nullptr, kMissing},
        KindCase{"text_key_case_differs", ArgKind::text, R"({"K":"abc"})", nullptr, kMissing},
        KindCase{"text_extra_members_ignored", ArgKind::text, R"({"k":"a","k_":"b","x":1})",
                 R"("a")", ""},
        KindCase{"text_null", ArgKind::text, R"({"k":null})", nullptr,
                 kFrame + "invalid type: null, expected a string"},
        KindCase{"text_integer", ArgKind::text, R"({"k":5})", nullptr,
                 kFrame + "invalid type: integer `5`, expected a string"},
        KindCase{"text_object", ArgKind::text, R"({"k":{}})", nullptr,
                 kFrame + "invalid type: map, expected a string"},
        KindCase{"text_args_not_an_object", ArgKind::text, R"(["k"])", nullptr, kMissing},
        // optional text
        KindCase{"optional_text_string", ArgKind::optional_text, R"({"k":"x"})", R"("x")", ""},
        KindCase{"optional_text_absent", ArgKind::optional_text, R"({})", "null", ""},
        KindCase{"optional_text_null", ArgKind::optional_text, R"({"k":null})", "null", ""},
        KindCase{"optional_text_boolean", ArgKind::optional_text, R"({"k":true})", nullptr,
                 kFrame + "invalid type: boolean `true`, expected a string"},
        KindCase{"optional_text_integer", ArgKind::optional_text, R"({"k":5})", nullptr,
                 kFrame + "invalid type: integer `5`, expected a string"},
        // unsigned 32-bit
        KindCase{"u32_zero", ArgKind::u32, R"({"k":0})", "0", ""},
        KindCase{"u32_largest", ArgKind::u32, R"({"k":4294967295})", "4294967295", ""},
        KindCase{"u32_one_past_largest", ArgKind::u32, R"({"k":4294967296})", nullptr,
                 kFrame + "invalid value: integer `4294967296`, expected u32"},
        KindCase{"u32_negative", ArgKind::u32, R"({"k":-1})", nullptr,
                 kFrame + "invalid value: integer `-1`, expected u32"},
        KindCase{"u32_fractional", ArgKind::u32, R"({"k":4.5})", nullptr,
                 kFrame + "invalid type: floating point `4.5`, expected u32"},
        KindCase{"u32_whole_float", ArgKind::u32, R"({"k":4096.0})", nullptr,
                 kFrame + "invalid type: floating point `4096.0`, expected u32"},
        KindCase{"u32_numeric_string", ArgKind::u32, R"({"k":"4096"})", nullptr,
                 kFrame + R"(invalid type: string "4096", expected u32)"},
        KindCase{"u32_null", ArgKind::u32, R"({"k":null})", nullptr,
                 kFrame + "invalid type: null, expected u32"},
        KindCase{"u32_missing", ArgKind::u32, R"({})", nullptr, kMissing},
        // optional unsigned 64-bit
        KindCase{"u64_largest", ArgKind::optional_u64, R"({"k":18446744073709551615})",
                 "18446744073709551615", ""},
        KindCase{"u64_absent", ArgKind::optional_u64, R"({})", "null", ""},
        KindCase{"u64_null", ArgKind::optional_u64, R"({"k":null})", "null", ""},
        KindCase{"u64_negative", ArgKind::optional_u64, R"({"k":-1})", nullptr,
                 kFrame + "invalid value: integer `-1`, expected u64"},
        KindCase{"u64_fractional", ArgKind::optional_u64, R"({"k":1.5})", nullptr,
                 kFrame + "invalid type: floating point `1.5`, expected u64"},
        KindCase{"u64_beyond_range", ArgKind::optional_u64, R"({"k":18446744073709551616})",
                 nullptr,
                 kFrame + "invalid type: floating point `1.8446744073709552e+19`, expected u64"},
        KindCase{"u64_string", ArgKind::optional_u64, R"({"k":"7"})", nullptr,
                 kFrame + R"(invalid type: string "7", expected u64)"},
        // boolean
        KindCase{"boolean_true", ArgKind::boolean, R"({"k":true})", "true", ""},
        KindCase{"boolean_false", ArgKind::boolean, R"({"k":false})", "false", ""},
        KindCase{"boolean_integer", ArgKind::boolean, R"({"k":1})", nullptr,
                 kFrame + "invalid type: integer `1`, expected a boolean"},
        KindCase{"boolean_text", ArgKind::boolean, R"({"k":"true"})", nullptr,
                 kFrame + R"(invalid type: string "true", expected a boolean)"},
        KindCase{"boolean_null", ArgKind::boolean, R"({"k":null})", nullptr,
                 kFrame + "invalid type: null, expected a boolean"},
        KindCase{"boolean_missing", ArgKind::boolean, R"({})", nullptr, kMissing},
        // list of texts
        KindCase{"texts_strings", ArgKind::texts, R"({"k":["a","b"]})", R"(["a","b"])", ""},
        KindCase{"texts_empty", ArgKind::texts, R"({"k":[]})", "[]", ""},
        KindCase{"texts_non_string_element", ArgKind::texts, R"({"k":["a",5]})", nullptr,
                 kFrame + "invalid type: integer `5`, expected a string at element 1"},
        KindCase{"texts_null_element", ArgKind::texts, R"({"k":[null]})", nullptr,
                 kFrame + "invalid type: null, expected a string at element 0"},
        KindCase{"texts_single_string", ArgKind::texts, R"({"k":"a"})", nullptr,
                 kFrame + R"(invalid type: string "a", expected a sequence)"},
        KindCase{"texts_null", ArgKind::texts, R"({"k":null})", nullptr,
                 kFrame + "invalid type: null, expected a sequence"},
        KindCase{"texts_missing", ArgKind::texts, R"({})", nullptr, kMissing},
        // JSON array
        KindCase{"array_of_anything", ArgKind::json_array, R"({"k":[1,"a",{"b":null}]})",
                 R"([1,"a",{"b":null}])", ""},
        KindCase{"array_object", ArgKind::json_array, R"({"k":{"0":1}})", nullptr,
                 kFrame + "invalid type: map, expected a sequence"},
        KindCase{"array_null", ArgKind::json_array, R"({"k":null})", nullptr,
                 kFrame + "invalid type: null, expected a sequence"},
        KindCase{"array_missing", ArgKind::json_array, R"({})", nullptr, kMissing}),
    [](const ::testing::TestParamInfo<KindCase>& row) { return std::string(row.param.name); });

// The reader's own failure message follows the frame unchanged. A null or array value is refused
// with a type error naming "struct Draft", built from the given type name, rather than with the
// reader's message.
TEST(CommandArgsTest, RecordGoesThroughItsReaderAndTakesItsMessage) {
    const RecordReader<std::string> reader = [](const json& value) -> Result<std::string> {
        if (!value.contains("reason")) {
            return fail("missing field `reason`");
        }
        return value["reason"].get<std::string>();
    };
    auto read = [&](const char* args) {
        return CommandArgs("cmd", json::parse(args)).record<std::string>("k", "Draft", reader);
    };

    auto accepted = read(R"({"k":{"reason":"spam"}})");
    ASSERT_TRUE(accepted) << accepted.error();
    EXPECT_EQ(*accepted, "spam");

    EXPECT_EQ(read(R"({"k":{}})").error(), kFrame + "missing field `reason`");
    EXPECT_EQ(read(R"({"k":null})").error(), kFrame + "invalid type: null, expected struct Draft");
    EXPECT_EQ(read(R"({"k":[1]})").error(),
              kFrame + "invalid type: sequence, expected struct Draft");
    EXPECT_EQ(read(R"({})").error(), kMissing);
}

// check_arguments reads the row's specs in order and stops at the first refusal. With width a
// string, the missing height is never reported; with width valid, the missing height is reported.
TEST(CommandArgsTest, RowsAreCheckedInOrderAndTheFirstFailureWins) {
    const std::vector<ArgSpec> row = {u32_arg("width"), u32_arg("height")};
    auto check = [&](const char* args) {
        return check_arguments(CommandArgs("set_game_resolution", json::parse(args)), row);
    };

    EXPECT_TRUE(check(R"({"width":1920,"height":1080})"));
    EXPECT_EQ(check(R"({"width":"wide"})").error(),
              "invalid args `width` for command `set_game_resolution`: invalid type: string "
              "\"wide\", expected u32");
    EXPECT_EQ(check(R"({"width":1920})").error(),
              "invalid args `height` for command `set_game_resolution`: command "
              "set_game_resolution missing required key height");
}

// Without a check, record_arg accepts any object, so {"body":"x"} passes; with needs_title, the
// check's message becomes the argument error.
TEST(CommandArgsTest, RecordRowUsesItsCheckWhenGivenAndAnyObjectOtherwise) {
    const RecordCheck needs_title = [](const json& value) -> Status {
        if (!value.contains("title")) {
            return fail("missing field `title`");
        }
        return {};
    };
    const json args = json::parse(R"({"report":{"body":"x"}})");
    const CommandArgs reader("report_card", args);

    EXPECT_TRUE(check_arguments(reader, {record_arg("report", "CardReportDraft")}));
    EXPECT_EQ(
        check_arguments(reader, {record_arg("report", "CardReportDraft", needs_title)}).error(),
        "invalid args `report` for command `report_card`: missing field `title`");
}

// The value is not valid UTF-8; building the refusal must still produce the usual message start,
// and how those bytes are shown is left unchecked.
TEST(CommandArgsTest, InvalidUtf8InARefusedTextDoesNotBreakTheMessage) {
    json args = json::object();
    args["k"] = std::string("\xff\xfe");
    const Read read = read_as(ArgKind::u32, args);
    ASSERT_FALSE(read.ok);
    // rfind with position 0 returns 0 only when the error starts with the prefix, making this a
    // starts-with check.
    EXPECT_EQ(read.error.rfind(kFrame + "invalid type: string \"", 0), 0U) << read.error;
}

}  // namespace
}  // namespace kelvaran
