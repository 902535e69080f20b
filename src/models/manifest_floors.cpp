/*
 * Reads and writes the anti-rollback floor file. Reading goes through the generic descriptor
 * tables, and the nested development floor is read with ManifestFloor's table. Writing is done by
 * hand, so the two production keys are always written, even when absent, while `development`
 * appears only when it is set.
 */
#include "models/manifest_floors.hpp"

namespace kelvaran {

using strict_json::field;
using strict_json::FieldDesc;
using strict_json::RecordDesc;

// Both records recognise exactly the manifest's two header keys (case-sensitive); every other
// key is passed over with its value.
const RecordDesc& record_desc(const ManifestFloor*) {
    static constexpr FieldDesc fields[] = {
        field<&ManifestFloor::manifest_version>("manifestVersion"),
        field<&ManifestFloor::updated_at>("updatedAt"),
    };
    static constexpr RecordDesc desc{"ManifestFloor", "struct ManifestFloor with 2 elements",
                                     fields};
    return desc;
}

const RecordDesc& record_desc(const ManifestFloors*) {
    static constexpr FieldDesc fields[] = {
        field<&ManifestFloors::manifest_version>("manifestVersion"),
        field<&ManifestFloors::updated_at>("updatedAt"),
        field<&ManifestFloors::development>("development"),
    };
    static constexpr RecordDesc desc{"ManifestFloors", "struct ManifestFloors with 3 elements",
                                     fields};
    return desc;
}

Result<ManifestFloors> parse_manifest_floors(std::string_view bytes) {
    return strict_json::parse_document<ManifestFloors>(bytes, strict_json::Input::bytes);
}

std::string write_manifest_floors(const ManifestFloors& floors) {
    std::string out;
    strict_json::Writer writer(out, strict_json::Style::indented);
    writer.open('{');
    bool first = true;
    // One `first` flag is shared by every key, so the writer puts commas only between members.
    writer.key(first, "manifestVersion");
    strict_json::write_value(writer, floors.manifest_version);
    writer.key(first, "updatedAt");
    strict_json::write_value(writer, floors.updated_at);
    if (floors.development) {
        writer.key(first, "development");
        strict_json::write_value(writer, *floors.development);
    }
    // The object always holds at least two members, so close is told it is not empty and, in
    // indented style, puts the brace on its own line.
    writer.close('}', false);
    return out;
}

}  // namespace kelvaran
