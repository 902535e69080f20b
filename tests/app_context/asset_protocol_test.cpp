/*
 * Tests the custom-scheme asset server: how request paths are normalised and resolved through
 * fallbacks, which headers each answer carries, and content-type sniffing. It also checks how the
 * Content-Security-Policy is extended with per-load nonces and script hashes. Fixture tests serve
 * a small in-memory table to reach shapes the shipped front end lacks. Embedded tests serve the
 * real table, where missing entries such as index.html answer 500. sources_of splits a policy into
 * directives so that source lists can be compared instead of whole strings.
 */
#include "app_context/asset_protocol.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <thread>

#include "app_context/app_config.hpp"
#include "app_context/asset_build.hpp"
#include "fixture_table.hpp"

namespace kelvaran::assets {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Served back as Access-Control-Allow-Origin on every answer.
constexpr std::string_view kOrigin = "kelvaran://app";

// Requests answered from a small table that has the shapes the real front end lacks.
class FixtureProtocolTest : public ::testing::Test {
  protected:
    // Keys start with '/'; the non-ASCII name with a space exercises percent-decoding.
    kelvaran::testing::FixtureTable fixture{{
        {"/index.html", "<!doctype html><p>home</p>"},
        {"/page.html", "<!doctype html><p>page</p>"},
        {"/docs/index.html", "<!doctype html><p>docs</p>"},
        {"/modules/ui.js", "export const ui = 1;\n"},
        {"/caf\xC3\xA9 menu.css", "body{}"},
    }};
    AppConfig config = app_config();
    // Members initialise in declaration order, so fixture and config must stay above protocol,
    // which is built from both.
    AssetProtocol protocol{fixture.table(), config, std::string(kOrigin)};
};

TEST_F(FixtureProtocolTest, ResolvesThroughEachFallbackInOrder) {
    struct Case {
        std::string_view path;
        std::string_view body;
    };
    // Cases follow the fallback order: exact key, one trailing slash dropped, percent-decoded,
    // plus ".html", plus "/index.html", empty path as index.html, and index.html as a last resort.
    const Case cases[] = {
        {"/modules/ui.js", "export const ui = 1;\n"},      // exact key
        {"/modules/ui.js/", "export const ui = 1;\n"},     // one trailing slash dropped
        {"/modules/%75%69.js", "export const ui = 1;\n"},  // percent-encoded
        {"/caf%C3%A9%20menu.css", "body{}"},
        {"/page", "<!doctype html><p>page</p>"},  // + ".html"
        {"/docs", "<!doctype html><p>docs</p>"},  // + "/index.html"
        {"/docs/", "<!doctype html><p>docs</p>"},
        {"/", "<!doctype html><p>home</p>"},  // empty path
        {"", "<!doctype html><p>home</p>"},
        {"/no/such/file.js", "<!doctype html><p>home</p>"},  // last resort: index.html
    };
    for (const auto& c : cases) {
        const AssetResponse response = protocol.serve(c.path, "auth");
        EXPECT_EQ(response.status, 200) << c.path;
        EXPECT_EQ(response.body, c.body) << c.path;
    }
}

TEST_F(FixtureProtocolTest, PageHeadersFollowTheKeyThatHit) {
    // A script gets no policy header but still carries the origin header.
    const AssetResponse script = protocol.serve("/modules/ui.js", "main");
    EXPECT_EQ(script.header("content-type"), "text/javascript");
    EXPECT_EQ(script.header("Content-Security-Policy"), "");
    EXPECT_EQ(script.header("Access-Control-Allow-Origin"), kOrigin);

    // A missing script falls back to index.html and is answered as that page.
    const AssetResponse fallback = protocol.serve("/no/such/file.js", "main");
    EXPECT_EQ(fallback.header("Content-Type"), "text/html");
    EXPECT_NE(fallback.header("Content-Security-Policy"), "");
}

// An entry 100000 bytes over the cache limit, asked for twice and under a second name, must come
// back whole each time.
TEST(AssetProtocolMedia, LargeEntriesAreServedWholeEachTime) {
    // The leading ftyp box makes sniffing give video/mp4, even for the .jpg name.
    std::string video = std::string("\0\0\0\x20", 4) + "ftypmp42";
    video.resize(AssetProtocol::kMaxCachedEntryBytes + 100000, 'v');
    // A distinct last byte catches a body cut short at any length.
    video.back() = 'z';
    kelvaran::testing::FixtureTable fixture{{{"/assets/bg.mp4", video}, {"/bg.jpg", video}}};
    const AppConfig config = app_config();
    const AssetProtocol protocol{fixture.table(), config, std::string(kOrigin)};
    for (const auto* path : {"/assets/bg.mp4", "/assets/bg.mp4", "/bg.jpg"}) {
        const AssetResponse response = protocol.serve(path, "main");
        EXPECT_EQ(response.status, 200) << path;
        EXPECT_EQ(response.header("Content-Type"), "video/mp4") << path;
        // Compared through EXPECT_TRUE, so a mismatch does not print the whole body.
        EXPECT_TRUE(response.body == video) << path;
    }
}

TEST(AssetProtocolPaths, NormalisesAsTheErrorTextNamesThem) {
    // One leading '/' and one trailing '/' are dropped, and empty becomes index.html. Escapes are
    // decoded even when the result is "..", and malformed escapes stay literal.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"/", "index.html"}, {"", "index.html"},  {"/favicon.ico", "favicon.ico"},
        {"/a/b/", "a/b"},    {"//x", "/x"},       {"/%2e%2e/secret", "../secret"},
        {"/100%", "100%"},   {"/%zz%4", "%zz%4"},
    };
    for (const auto& [path, normalized] : cases) {
        EXPECT_EQ(normalize_request_path(path), normalized) << path;
    }
}

class EmbeddedProtocolTest : public ::testing::Test {
  protected:
    AppConfig config = app_config();
    AssetProtocol protocol{embedded_asset_table(), config, std::string(kOrigin)};

    // Returns the sources of the first directive named `name`; a missing directive and one without
    // sources both give an empty list.
    static std::vector<std::string> sources_of(std::string_view policy, std::string_view name) {
        const std::string text(policy);
        // The <= lets the text after the last ';' be read; for "a x; b y" the segments are "a x"
        // and " b y", then begin reaches 9 > 8 and the loop stops.
        for (std::size_t begin = 0; begin <= text.size();) {
            const auto end = std::min(text.find(';', begin), text.size());
            std::istringstream words(text.substr(begin, end - begin));
            std::string word;
            if (words >> word && word == name) {
                std::vector<std::string> sources;
                while (words >> word) {
                    sources.push_back(word);
                }
                return sources;
            }
            begin = end + 1;
        }
        return {};
    }
};

// The embedded table has no index.html or favicon, so even the fallback misses and the 500 body
// names the normalised path.
TEST_F(EmbeddedProtocolTest, MissingAssetsAnswer500WithTheNormalisedPath) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"/", "asset not found: index.html"},
        {"/favicon.ico", "asset not found: favicon.ico"},
        {"/modules/none.js/", "asset not found: modules/none.js"},
    };
    for (const auto& [path, body] : cases) {
        const AssetResponse response = protocol.serve(path, "auth");
        EXPECT_EQ(response.status, 500) << path;
        EXPECT_EQ(response.body, body);
        EXPECT_EQ(response.header("Content-Type"), "text/plain");
        EXPECT_EQ(response.header("Access-Control-Allow-Origin"), kOrigin);
        EXPECT_EQ(response.header("Content-Security-Policy"), "");
    }
}

// The nonce placeholder must be replaced in the body, and the same value must appear in style-src.
TEST_F(EmbeddedProtocolTest, SignInPageGetsItsNonceAndHashesInThePolicy) {
    const AssetResponse response = protocol.serve("/auth", "auth");
    ASSERT_EQ(response.status, 200);
    EXPECT_EQ(response.header("Content-Type"), "text/html");
    EXPECT_THAT(response.body, Not(HasSubstr(kStyleNoncePlaceholder)));

    std::smatch match;
    // The placeholder is replaced by digits only.
    const std::regex style_nonce(R"re(<style nonce="(\d+)")re");
    ASSERT_TRUE(std::regex_search(response.body, match, style_nonce)) << response.body;
    const std::string nonce = match[1];

    const std::string_view policy = response.header("Content-Security-Policy");
    EXPECT_EQ(sources_of(policy, "style-src"),
              (std::vector<std::string>{"'self'", "'nonce-" + nonce + "'"}));
    const auto scripts = sources_of(policy, "script-src");
    ASSERT_FALSE(scripts.empty());
    EXPECT_EQ(scripts.front(), "'self'");
    // Expected script-src: 'self', then every table-wide script hash, then this page's single
    // inline-script hash.
    std::vector<std::string> expected{"'self'"};
    const auto& table = embedded_asset_table();
    expected.insert(expected.end(), table.script_hashes.begin(), table.script_hashes.end());
    const auto inline_hashes = table.inline_hashes_for("/auth.html");
    ASSERT_EQ(inline_hashes.size(), 1u);
    expected.emplace_back(inline_hashes.front());
    EXPECT_EQ(scripts, expected);
    // The configured directives are kept.
    for (const auto* name : {"default-src", "img-src", "connect-src", "media-src"}) {
        EXPECT_EQ(sources_of(policy, name), sources_of(config.security.csp, name)) << name;
    }
}

// No style nonce means no style-src is added, and a page without inline scripts adds no inline
// hashes.
TEST_F(EmbeddedProtocolTest, LauncherPageHasNoStyleSourceAndNoInlineHashes) {
    const AssetResponse response = protocol.serve("/launcher.html", "main");
    ASSERT_EQ(response.status, 200);
    const std::string_view policy = response.header("Content-Security-Policy");
    EXPECT_TRUE(sources_of(policy, "style-src").empty()) << policy;
    std::vector<std::string> expected{"'self'"};
    const auto& table = embedded_asset_table();
    expected.insert(expected.end(), table.script_hashes.begin(), table.script_hashes.end());
    EXPECT_EQ(sources_of(policy, "script-src"), expected);
}

// The label does not change the policy: a label missing from the configuration still gets the
// configured connect-src and default-src.
TEST_F(EmbeddedProtocolTest, EveryWindowGetsTheApplicationPolicy) {
    // The same page asked for by each window, and by a label the configuration lacks.
    for (const auto* label : {"auth", "main", "other"}) {
        const AssetResponse response = protocol.serve("/launcher.html", label);
        const std::string_view policy = response.header("Content-Security-Policy");
        EXPECT_EQ(sources_of(policy, "connect-src"), sources_of(config.security.csp, "connect-src"))
            << label;
        EXPECT_EQ(sources_of(policy, "default-src"), std::vector<std::string>{"'self'"}) << label;
    }
}

// Three loads must give three distinct policies and bodies, so nonces are never reused across
// loads.
TEST_F(EmbeddedProtocolTest, EachLoadOfAPageCarriesFreshNonces) {
    std::set<std::string> policies;
    std::set<std::string> bodies;
    for (int load = 0; load < 3; ++load) {
        const AssetResponse response = protocol.serve("/auth.html", "auth");
        policies.emplace(response.header("Content-Security-Policy"));
        bodies.insert(response.body);
    }
    EXPECT_EQ(policies.size(), 3u);
    EXPECT_EQ(bodies.size(), 3u);
}

// 8 threads alternate between a script and a page for 50 rounds, then all end on the script, which
// must match the single-threaded answer.
TEST_F(EmbeddedProtocolTest, ConcurrentRequestsGetIdenticalAnswers) {
    const std::string expected = protocol.serve("/launcherBridge.js", "auth").body;
    std::vector<std::thread> threads;
    std::vector<std::string> bodies(8);
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        // Each thread writes only its own slot of bodies, captured by reference; i is captured by
        // value.
        threads.emplace_back([&, i] {
            for (int k = 0; k < 50; ++k) {
                bodies[i] =
                    protocol.serve(i % 2 ? "/launcherBridge.js" : "/auth.html", "auth").body;
            }
            bodies[i] = protocol.serve("/launcherBridge.js", "main").body;
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (const auto& body : bodies) {
        EXPECT_EQ(body, expected);
    }
}

// Identical files are stored once: both keys point at the same offset and stored size.
TEST_F(EmbeddedProtocolTest, DuplicateFilesShareOneStreamAndAnswerTheSameBytes) {
    const auto& table = embedded_asset_table();
    const auto* logo = table.find("/images/logo.png");
    const auto* copy = table.find("/images/logo_no_bg.png");
    ASSERT_NE(logo, nullptr);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(logo->offset, copy->offset);
    EXPECT_EQ(logo->stored_size, copy->stored_size);
    const auto a = protocol.serve("/images/logo.png", "auth");
    const auto b = protocol.serve("/images/logo_no_bg.png", "auth");
    EXPECT_EQ(a.body, b.body);
    EXPECT_EQ(a.header("Content-Type"), "image/png");
    // Different files never share.
    EXPECT_NE(table.find("/auth.js")->offset, table.find("/launcher.js")->offset);
}

// Content signatures win over the extension except for .svg. An extension the table does not know,
// such as .ts, or none at all gives text/html, as does content that starts like HTML after spaces.
TEST(ContentType, SniffsBeforeTheExtensionExceptForSvg) {
    const std::string png = "\x89PNG\r\n\x1a\n rest";
    const std::string mp4 = std::string("\0\0\0\x20", 4) + "ftypisom....";
    struct Case {
        std::string_view path;
        std::string content;
        std::string_view type;
    };
    const Case cases[] = {
        {"assets/bg_quorbex.jpg", png, "image/png"},  // the content wins over the name
        {"images/a.png", png, "image/png"},
        {"assets/photo.jpg", "\xFF\xD8\xFF\xE0 jfif", "image/jpeg"},
        {"assets/bg.mp4", mp4, "video/mp4"},
        {"fonts/Kelvaran.woff2", "wOF2....", "application/font-woff"},
        {"fonts/old.woff", "wOFF....", "application/font-woff"},
        {"auth", "<!DOCTYPE html><html>", "text/html"},
        {"x.js", "  <!-- old-style comment -->", "text/html"},
        {"icons/i.svg", png, "image/svg+xml"},  // .svg never sniffed
        {"auth.js", "export {};", "text/javascript"},
        {"m.mjs", "export {};", "text/javascript"},
        {"shared.css", ":root{}", "text/css"},
        {"data.json", "{}", "application/json"},
        {"clip.mp4", "not a video", "video/mp4"},
        {"fonts/OFL.txt", "Copyright", "text/plain"},
        {"page.html", "hello", "text/html"},
        {"launcher.d.ts", "export interface X {}", "text/html"},
        {"noextension", "plain", "text/html"},
        {"x.js", "<abc>", "text/javascript"},  // not one of the HTML starts
    };
    for (const auto& c : cases) {
        EXPECT_EQ(content_type_for(c.path, c.content), c.type) << c.path;
    }
}

TEST(ContentSecurityPolicy, AddsSelfNoncesAndHashesOnlyWhereNeeded) {
    struct Case {
        std::string_view policy;
        std::vector<std::string> script_nonces, style_nonces;
        std::vector<std::string_view> hashes;
        std::string_view expected;
    };
    // Without nonces or hashes the policy is unchanged. A missing directive is added with 'self'
    // first, script-src before style-src. An existing script-src lacking 'self' gets it after its
    // sources, then nonces and hashes, with spacing and separators normalised.
    const Case cases[] = {
        {"default-src 'self'", {}, {}, {}, "default-src 'self'"},
        {"default-src 'self'", {}, {"7"}, {}, "default-src 'self'; style-src 'self' 'nonce-7'"},
        {"script-src 'self' https://x; img-src data:",
         {"1", "2"},
         {},
         {"'sha256-a'"},
         "script-src 'self' https://x 'nonce-1' 'nonce-2' 'sha256-a'; img-src data:"},
        {"script-src  https://x ;default-src 'none'",
         {},
         {},
         {"'sha256-a'"},
         "script-src https://x 'self' 'sha256-a'; default-src 'none'"},
        {"", {}, {"9"}, {"'sha256-b'"}, "script-src 'self' 'sha256-b'; style-src 'self' 'nonce-9'"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(
            augment_content_security_policy(c.policy, c.script_nonces, c.style_nonces, c.hashes),
            c.expected)
            << c.policy;
    }
}

}  // namespace
}  // namespace kelvaran::assets
