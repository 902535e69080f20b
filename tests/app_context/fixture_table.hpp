// A small asset table built in the test from chosen files: each file is stored as a valid brotli
// stream of uncompressed meta-blocks, so no encoder is needed to make fixtures.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "app_context/asset_table.hpp"

namespace kelvaran::testing {

// A brotli stream (16-bit window) holding `data` in uncompressed meta-blocks.
inline std::string brotli_stored(std::string_view data) {
    std::vector<std::uint8_t> out;
    std::uint32_t bits = 0;
    int count = 0;
    auto put = [&](std::uint32_t value, int width) {
        for (int i = 0; i < width; ++i) {
            bits |= ((value >> i) & 1u) << count;
            if (++count == 8) {
                out.push_back(static_cast<std::uint8_t>(bits));
                bits = 0;
                count = 0;
            }
        }
    };
    auto align = [&] {
        if (count > 0) {
            out.push_back(static_cast<std::uint8_t>(bits));
            bits = 0;
            count = 0;
        }
    };
    put(0, 1);  // window of 16 bits
    constexpr std::size_t kBlock = 65536;
    for (std::size_t at = 0; at < data.size(); at += kBlock) {
        const std::size_t length = std::min(kBlock, data.size() - at);
        put(0, 1);                                        // not the last meta-block
        put(0, 2);                                        // four nibbles of length
        put(static_cast<std::uint32_t>(length - 1), 16);  // length - 1
        put(1, 1);                                        // uncompressed
        align();
        out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
                   data.begin() + static_cast<std::ptrdiff_t>(at + length));
    }
    put(1, 1);  // last
    put(1, 1);  // and empty
    align();
    return std::string(out.begin(), out.end());
}

// Owns the storage a fixture AssetTable points into.
class FixtureTable {
  public:
    // `files`: key → content; `inline_hashes`: page key → its inline-script hashes.
    explicit FixtureTable(std::map<std::string, std::string> files,
                          std::map<std::string, std::vector<std::string>> inline_hashes = {},
                          std::vector<std::string> script_hashes = {})
        : files_(std::move(files)),
          inline_(std::move(inline_hashes)),
          script_hash_texts_(std::move(script_hashes)) {
        for (const auto& [key, content] : files_) {
            const std::string stream = brotli_stored(content);
            entries_.push_back({key, data_.size(), stream.size(), content.size()});
            data_ += stream;
        }
        for (const auto& hash : script_hash_texts_) {
            script_hashes_.push_back(hash);
        }
        for (const auto& [page, hashes] : inline_) {
            auto& views = inline_views_[page];
            for (const auto& hash : hashes) {
                views.push_back(hash);
            }
        }
        for (const auto& [page, views] : inline_views_) {
            pages_.push_back({page, views});
        }
        table_.entries = entries_;
        table_.script_hashes = script_hashes_;
        table_.inline_script_hashes = pages_;
        table_.data = reinterpret_cast<const unsigned char*>(data_.data());
    }
    FixtureTable(const FixtureTable&) = delete;
    FixtureTable& operator=(const FixtureTable&) = delete;

    const assets::AssetTable& table() const { return table_; }

  private:
    std::map<std::string, std::string> files_;
    std::map<std::string, std::vector<std::string>> inline_;
    std::vector<std::string> script_hash_texts_;
    std::string data_;
    std::vector<assets::EmbeddedAsset> entries_;
    std::vector<std::string_view> script_hashes_;
    std::map<std::string, std::vector<std::string_view>> inline_views_;
    std::vector<assets::PageScriptHashes> pages_;
    assets::AssetTable table_;
};

}  // namespace kelvaran::testing
