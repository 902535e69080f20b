/*
 * Tests build-time page processing: marking style elements with a nonce placeholder, collecting
 * inline scripts, normalising line endings before hashing scripts, and validating UTF-8. Each test
 * is a table of input and expected output, so a new case is one more row.
 */
#include "app_context/asset_build.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace kelvaran::assets {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The attribute that process_page writes right after the style element's name.
const std::string kMark = "nonce=\"" + std::string(kStyleNoncePlaceholder) + "\"";

TEST(PageProcessing, MarksEveryStyleElementAndNothingElse) {
    struct Case {
        std::string html;
        std::string expected;
    };
    // Tag names match case-insensitively; an existing nonce is replaced even when its quoted value
    // holds '>'. Comments, script bodies, attribute values and longer tag names stay untouched,
    // and an unclosed style is still marked.
    const Case cases[] = {
        {"<style>a{}</style>", "<style " + kMark + ">a{}</style>"},
        {"<STYLE media=\"x\">a{}</STYLE>", "<STYLE " + kMark + " media=\"x\">a{}</STYLE>"},
        {"<style nonce=\"old\" media=x>a{}</style>", "<style " + kMark + " media=x>a{}</style>"},
        {"<style nonce='a>b'>a{}</style>", "<style " + kMark + ">a{}</style>"},
        {"<!-- <style>a{}</style> -->", "<!-- <style>a{}</style> -->"},
        {"<script>var s = '<style>';</script>", "<script>var s = '<style>';</script>"},
        {"<div title=\"<style>\">x</div>", "<div title=\"<style>\">x</div>"},
        {"<styles>x</styles>", "<styles>x</styles>"},
        {"<style>a{}</style><style>b{}</style>",
         "<style " + kMark + ">a{}</style><style " + kMark + ">b{}</style>"},
        {"<p>unclosed <style>a{", "<p>unclosed <style " + kMark + ">a{"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(process_page(c.html).text, c.expected) << c.html;
    }
}

TEST(PageProcessing, CollectsOnlyInlineScriptsWithTheirExactText) {
    // The external script is skipped; text is kept byte for byte, carriage returns included, and
    // '</scripts>' inside a script does not end it.
    const std::string html =
        "<head><script src=\"a.js\"></script>\n"
        "<script>\n    first();\r\n  </script>\n"
        "<!-- <script>commented()</script> -->\n"
        "<SCRIPT type=\"module\">second()</SCRIPT>\n"
        "<script>const t = '</scripts>';</script>"
        "<style>x{}</style><script defer>third()</script></head>";
    EXPECT_THAT(
        process_page(html).inline_scripts,
        ElementsAre("\n    first();\r\n  ", "second()", "const t = '</scripts>';", "third()"));
    EXPECT_THAT(process_page("<p>no scripts</p>").inline_scripts, IsEmpty());
}

TEST(ScriptHashes, NormaliseLineEndingsBeforeHashing) {
    // Every carriage return becomes a line feed, on its own or before one, so "\r\r\n" and "\n\r"
    // each give two breaks.
    const std::pair<std::string_view, std::string_view> endings[] = {
        {"a\r\nb", "a\nb"},   {"a\rb", "a\nb"}, {"a\r\r\nb", "a\n\nb"},
        {"a\n\rb", "a\n\nb"}, {"\r", "\n"},     {"", ""},
    };
    for (const auto& [text, normalized] : endings) {
        EXPECT_EQ(normalize_line_endings(text), normalized);
    }
    // Known SHA-256 digests, in Base64.
    EXPECT_EQ(script_hash_source(""), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
    EXPECT_EQ(script_hash_source("abc"), "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='");
    // Hashing runs on normalised text, so both ending styles give one hash while a removed break
    // changes it.
    EXPECT_EQ(script_hash_source("a\r\nb\rc"), script_hash_source("a\nb\nc"));
    EXPECT_NE(script_hash_source("a\nb"), script_hash_source("ab"));
}

TEST(Utf8, AcceptsWellFormedTextOnly) {
    const std::pair<std::string_view, bool> cases[] = {
        {"plain", true},     {"caf\xC3\xA9", true},   {"\xF0\x9F\x98\x80", true},  {"\xC3", false},
        {"\xC0\xAF", false}, {"\xED\xA0\x80", false}, {"\xF4\x90\x80\x80", false}, {"\xFF", false},
    };
    for (const auto& [text, valid] : cases) {
        EXPECT_EQ(is_valid_utf8(text), valid) << text;
    }
}

}  // namespace
}  // namespace kelvaran::assets
