/*
 * Looks up embedded front-end files by key and turns their brotli streams back into bytes. find
 * binary-searches the key-sorted entries, decompress inflates one entry into a buffer of its
 * recorded size, and lookup chains the two. inline_hashes_for scans the per-page hash list
 * linearly.
 */
#include "app_context/asset_table.hpp"

#include <brotli/decode.h>

#include <algorithm>

namespace kelvaran::assets {

const EmbeddedAsset* AssetTable::find(std::string_view key) const {
    // The binary search is only correct because entries are sorted by key.
    const auto it = std::lower_bound(
        entries.begin(), entries.end(), key,
        [](const EmbeddedAsset& entry, std::string_view wanted) { return entry.key < wanted; });
    // lower_bound returns the first entry not less than the key, which may be the next key, so
    // equality is checked too.
    if (it == entries.end() || it->key != key) {
        return nullptr;
    }
    return &*it;
}

Result<std::string> AssetTable::decompress(const EmbeddedAsset& entry) const {
    std::string out(entry.size, '\0');
    std::size_t decoded_size = out.size();
    // An empty file still has a (tiny) stream; the output pointer must be valid either way.
    char empty = 0;
    auto* output = reinterpret_cast<std::uint8_t*>(out.empty() ? &empty : out.data());
    const BrotliDecoderResult result =
        BrotliDecoderDecompress(entry.stored_size, data + entry.offset, &decoded_size, output);
    // The size check also rejects a stream that decodes to fewer bytes than the table records.
    if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded_size != entry.size) {
        return fail("asset is corrupt: " + std::string(entry.key));
    }
    return out;
}

std::optional<std::string> AssetTable::lookup(std::string_view key) const {
    const EmbeddedAsset* entry = find(key);
    if (entry == nullptr) {
        return std::nullopt;
    }
    auto bytes = decompress(*entry);
    // A corrupt entry is reported the same way as a missing key.
    if (!bytes) {
        return std::nullopt;
    }
    return std::move(bytes).value();
}

std::span<const std::string_view> AssetTable::inline_hashes_for(std::string_view page) const {
    for (const auto& entry : inline_script_hashes) {
        if (entry.page == page) {
            return entry.hashes;
        }
    }
    return {};
}

}  // namespace kelvaran::assets
