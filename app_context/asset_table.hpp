// The front end compiled into the program: every file of frontend/ as one brotli stream, keyed by
// its path ("/modules/ui.js"), with the script hashes of the content security policy. The table
// is generated at build time (tools/embed_assets.cpp) and is read-only for the whole process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "utils/result.hpp"

namespace kelvaran::assets {

struct EmbeddedAsset {
    std::string_view key;     // "/" + path relative to frontend/, "/" as separator
    std::size_t offset;       // of the brotli stream in the table's data
    std::size_t stored_size;  // bytes of the brotli stream
    std::size_t size;         // bytes once decompressed
};

struct PageScriptHashes {
    std::string_view page;  // a page key, "/auth.html"
    std::span<const std::string_view> hashes;
};

struct AssetTable {
    std::span<const EmbeddedAsset> entries;  // sorted by key; identical files share one stream
    // One "'sha256-…'" source per .js entry, of its LF-normalised text, in key order.
    std::span<const std::string_view> script_hashes;
    // The hashes of each page's inline scripts; every page has an entry, possibly empty.
    std::span<const PageScriptHashes> inline_script_hashes;
    const unsigned char* data = nullptr;

    // The entry with exactly this key, or null.
    const EmbeddedAsset* find(std::string_view key) const;
    // The decompressed bytes of an entry of this table.
    Result<std::string> decompress(const EmbeddedAsset& entry) const;
    // The decompressed bytes of the entry with this key, or nothing.
    std::optional<std::string> lookup(std::string_view key) const;
    // The hashes of the page's inline scripts (empty for a key without an entry).
    std::span<const std::string_view> inline_hashes_for(std::string_view page) const;
};

// The table built from this program's frontend/ folder.
const AssetTable& embedded_asset_table();

}  // namespace kelvaran::assets
