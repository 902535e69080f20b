/*
 * Supplies the strict JSON tables of ModEntry and ResourcePackEntry, the per-file entries of a
 * mode's mod and resource pack lists.
 */
#include "models/mod_entry.hpp"

namespace kelvaran {

using strict_json::field;
using strict_json::FieldDesc;
using strict_json::RecordDesc;
using strict_json::Rule;

const RecordDesc& record_desc(const ModEntry*) {
    static constexpr FieldDesc fields[] = {
        field<&ModEntry::name>("name", Rule::required),
        field<&ModEntry::url>("url", Rule::required),
        field<&ModEntry::sha256>("sha256"),
    };
    // The length text names the element count and is used in refusals of a short array form.
    static constexpr RecordDesc desc{"ModEntry", "struct ModEntry with 3 elements", fields};
    return desc;
}

const RecordDesc& record_desc(const ResourcePackEntry*) {
    static constexpr FieldDesc fields[] = {
        field<&ResourcePackEntry::name>("name", Rule::required),
        field<&ResourcePackEntry::sha256>("sha256"),
    };
    static constexpr RecordDesc desc{"ResourcePackEntry",
                                     "struct ResourcePackEntry with 2 elements", fields};
    return desc;
}

}  // namespace kelvaran
