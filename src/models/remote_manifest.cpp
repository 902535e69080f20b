/*
 * Describes the signed manifest to the strict JSON layer and recognises the header keys of the
 * floor record. The servers list is read and written through the mode list functions, so a refused
 * mode leaves it empty. Manifest bytes are parsed with the byte input kind rather than the text
 * one.
 */
#include "models/remote_manifest.hpp"

namespace kelvaran {

using strict_json::field;
using strict_json::FieldDesc;
using strict_json::RecordDesc;

const RecordDesc& record_desc(const RemoteManifest*) {
    static constexpr FieldDesc fields[] = {
        field<&RemoteManifest::manifest_version>("manifestVersion"),
        field<&RemoteManifest::updated_at>("updatedAt"),
        field<&RemoteManifest::environment>("environment"),
        FieldDesc{
            "servers",
            false,
            true,
            [](strict_json::Reader& r, void* rec) {
                return read_mode_list(r, static_cast<RemoteManifest*>(rec)->servers);
            },
            [](strict_json::Writer& w, const void* rec) {
                strict_json::write_value(w, static_cast<const RemoteManifest*>(rec)->servers);
            },
            [](const void*) { return true; },
        },
    };
    static constexpr RecordDesc desc{"RemoteManifest", "struct RemoteManifest with 4 elements",
                                     fields};
    return desc;
}

Result<RemoteManifest> parse_remote_manifest(std::string_view bytes) {
    return strict_json::parse_document<RemoteManifest>(bytes, strict_json::Input::bytes);
}

// Matching is exact, so "ManifestVersion" or a key with spaces around it falls to other.
FloorKey floor_key(std::string_view key) {
    if (key == "manifestVersion") {
        return FloorKey::manifest_version;
    }
    if (key == "updatedAt") {
        return FloorKey::updated_at;
    }
    return FloorKey::other;
}

}  // namespace kelvaran
