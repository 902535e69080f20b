/*
 * Checks the compiled-in asset table against the front-end source tree. It confirms that every
 * file is present under a "/"-prefixed key, that pages are stored as process_page returns them,
 * and that the script and inline-script hash lists equal hashes computed here without the
 * generator. It also checks that entries are in strict key order and that a corrupt stream gives
 * an error. frontend_files and expected_hash build the reference data, and the tests read the
 * table only through embedded_asset_table, lookup, inline_hashes_for and decompress.
 */
#include "app_context/asset_table.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <filesystem>
#include <map>

#include "app_context/asset_build.hpp"
#include "support/test_dirs.hpp"

namespace kelvaran::assets {
namespace {

namespace fs = std::filesystem;

// The front-end folder is found two levels above the test data folder, so moving either folder
// breaks every test here.
fs::path frontend_dir() {
    return fs::path(KELVARAN_TEST_DATA_DIR).parent_path().parent_path() / "frontend";
}

std::map<std::string, std::string> frontend_files() {
    std::map<std::string, std::string> files;
    for (const auto& item : fs::recursive_directory_iterator(frontend_dir())) {
        if (item.is_regular_file()) {
            std::string key = "/";
            // A key is "/" plus the path relative to the front-end folder in forward-slash form,
            // so frontend/js/auth.js becomes "/js/auth.js". The std::map keeps keys sorted, and
            // the tests below rely on that order.
            key += item.path().lexically_relative(frontend_dir()).generic_string();
            files[key] = kelvaran::testing::read_file(item.path());
        }
    }
    return files;
}

// Computed here independently of the generator: CR LF and lone CR to LF, SHA-256, Base64.
std::string expected_hash(const std::string& bytes) {
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Trace: "a\r\nb\rc" becomes "a\nb\nc". The bounds check lets a CR at the very end become
        // one LF without reading past the input.
        if (bytes[i] == '\r') {
            text += '\n';
            if (i + 1 < bytes.size() && bytes[i + 1] == '\n') {
                ++i;
            }
        } else {
            text += bytes[i];
        }
    }
    unsigned char digest[32];
    unsigned int size = 0;
    EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha256(), nullptr);
    // A 32-byte digest encodes to 44 Base64 characters, which fits in 64. EVP_EncodeBlock returns
    // that length without the terminating NUL, so the string is built from the length.
    unsigned char encoded[64] = {};
    const int length = EVP_EncodeBlock(encoded, digest, 32);
    return "'sha256-" +
           std::string(reinterpret_cast<char*>(encoded), static_cast<std::size_t>(length)) + "'";
}

TEST(EmbeddedAssetTable, HoldsEveryFrontEndFileByItsKey) {
    const auto files = frontend_files();
    const auto& table = embedded_asset_table();
    // Matching counts means the table holds no entry beyond the files on disk, since every file
    // key is looked up below.
    ASSERT_EQ(table.entries.size(), files.size());
    for (const auto& [key, bytes] : files) {
        const auto content = table.lookup(key);
        ASSERT_TRUE(content.has_value()) << key;
        if (key.ends_with(".html")) {
            // Pages are stored as processed: the same text with marked style elements.
            EXPECT_EQ(*content, process_page(bytes).text) << key;
        } else {
            EXPECT_EQ(*content, bytes) << key;
        }
    }
    EXPECT_FALSE(table.lookup("/missing.js").has_value());
    // Keys must carry the leading "/", so the bare name is not found.
    EXPECT_FALSE(table.lookup("auth.html").has_value());  // keys start with "/"
}

TEST(EmbeddedAssetTable, ListsTheNormalisedHashOfEveryScript) {
    const auto& table = embedded_asset_table();
    // Scripts with CR LF endings (such as auth.js) are listed under their normalised text.
    std::vector<std::string> expected;
    // The expected list follows the map's key order, so the table must list script hashes in the
    // sorted order of the .js keys.
    for (const auto& [key, bytes] : frontend_files()) {
        if (key.ends_with(".js")) {
            expected.push_back(expected_hash(bytes));
        }
    }
    EXPECT_EQ(std::vector<std::string>(table.script_hashes.begin(), table.script_hashes.end()),
              expected);
}

TEST(EmbeddedAssetTable, ListsTheInlineScriptHashesOfEachPage) {
    const auto& table = embedded_asset_table();
    for (const auto& [key, bytes] : frontend_files()) {
        if (!key.ends_with(".html")) {
            continue;
        }
        std::vector<std::string> expected;
        for (const auto& script : process_page(bytes).inline_scripts) {
            expected.push_back(expected_hash(script));
        }
        const auto hashes = table.inline_hashes_for(key);
        EXPECT_EQ(std::vector<std::string>(hashes.begin(), hashes.end()), expected) << key;
    }
    // Pinned cases: auth.html has exactly one inline script, launcher.html has none, and an
    // unknown page gives an empty list rather than an error.
    EXPECT_EQ(table.inline_hashes_for("/auth.html").size(), 1u);
    EXPECT_TRUE(table.inline_hashes_for("/launcher.html").empty());
    EXPECT_TRUE(table.inline_hashes_for("/nope.html").empty());
}

TEST(EmbeddedAssetTable, EntriesAreSortedForLookup) {
    const auto& entries = embedded_asset_table().entries;
    for (std::size_t i = 1; i < entries.size(); ++i) {
        // Strict less-than also rules out duplicate keys.
        EXPECT_LT(entries[i - 1].key, entries[i].key);
    }
}

TEST(EmbeddedAssetTable, ACorruptStreamIsAnErrorNotGarbage) {
    const unsigned char junk[] = {0xFF, 0xFF, 0xFF, 0xFF};
    // The fields are key, offset into data, stored size and unpacked size, as FixtureTable fills
    // them. Here junk bytes stand in for a stream that should unpack to 10 bytes.
    const EmbeddedAsset entry{"/x.js", 0, sizeof junk, 10};
    AssetTable table;
    // The table only points at the local entry and bytes, so both must outlive every use of the
    // table in this test.
    table.entries = {&entry, 1};
    table.data = junk;
    const auto result = table.decompress(entry);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "asset is corrupt: /x.js");
    // lookup turns the decompression error into an empty result instead of returning partial
    // bytes.
    EXPECT_FALSE(table.lookup("/x.js").has_value());
}

}  // namespace
}  // namespace kelvaran::assets
