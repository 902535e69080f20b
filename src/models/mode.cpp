/*
 * Describes ModeConfig to the strict JSON layer and wraps the reading and writing of single modes
 * and mode lists. The 42-entry table fixes each member's JSON key, the element order of the array
 * form and the written order. Nested records and lists are read through the generic value readers
 * using their own tables.
 */
#include "models/mode.hpp"

namespace kelvaran {

using strict_json::field;
using strict_json::FieldDesc;
using strict_json::RecordDesc;
using strict_json::Rule;

const RecordDesc& record_desc(const ModeConfig*) {
    using M = ModeConfig;
    static constexpr FieldDesc fields[] = {
        field<&M::id>("id", Rule::required),
        field<&M::label>("label", Rule::required),
        field<&M::description>("description"),
        field<&M::type>("type"),
        field<&M::tier>("tier"),
        field<&M::featured>("featured"),
        field<&M::partner_id>("partnerId"),
        field<&M::thumbnail>("thumbnail"),
        field<&M::thumbnail_artist>("thumbnailArtist"),
        field<&M::thumbnail_artist_url>("thumbnailArtistUrl"),
        field<&M::tags>("tags"),
        field<&M::tag_keys>("tagKeys"),
        field<&M::tags_fr>("tagsFr"),
        field<&M::tags_en>("tagsEn"),
        field<&M::minecraft_version>("minecraftVersion"),
        field<&M::video>("video"),
        field<&M::loader>("loader"),
        field<&M::server>("server"),
        field<&M::dev_server>("devServer"),
        field<&M::dev_server_id>("devServerId"),
        field<&M::dev_environment>("devEnvironment"),
        field<&M::allow_resource_packs>("allowResourcePacks"),
        field<&M::allow_screenshots>("allowScreenshots"),
        field<&M::mods>("mods"),
        field<&M::shaderpacks>("shaderpacks"),
        field<&M::resourcepacks>("resourcepacks"),
        field<&M::allow_player_resource_packs>("allowPlayerResourcePacks"),
        field<&M::allow_player_shader_packs>("allowPlayerShaderPacks"),
        field<&M::resource_packs>("resourcePacks"),
        field<&M::max_memory_mb>("maxMemoryMb"),
        field<&M::max_players>("maxPlayers"),
        field<&M::disabled>("disabled"),
        field<&M::maintenance>("maintenance"),
        field<&M::development>("development"),
        field<&M::whitelist>("whitelist"),
        field<&M::whitelist_only>("whitelistOnly"),
        field<&M::visible_to>("visibleTo"),
        field<&M::legal_notice>("legalNotice"),
        field<&M::news>("news"),
        field<&M::languages>("languages"),
        field<&M::ai_free>("aiFree"),
        field<&M::previous_ids>("previousIds"),
    };
    // The object reader marks the keys it has met in a 64-bit mask indexed by table position, so
    // the table must stay under 64 entries. The assert also keeps the count in the length text
    // true.
    static_assert(std::size(fields) == 42);
    static constexpr RecordDesc desc{"ModeConfig", "struct ModeConfig with 42 elements", fields};
    return desc;
}

bool read_mode(strict_json::Reader& reader, ModeConfig& mode) {
    return strict_json::read_value(reader, mode);
}

bool read_mode_list(strict_json::Reader& reader, std::vector<ModeConfig>& modes) {
    // Whatever the failed read left in the list is discarded, so callers see either the whole list
    // or an empty one.
    if (!strict_json::read_value(reader, modes)) {
        modes.clear();
        return false;
    }
    return true;
}

void write_mode_list(strict_json::Writer& writer, bool& first,
                     const std::vector<ModeConfig>& modes) {
    // The caller's `first` flag decides whether a comma comes before the key, so this is called in
    // the middle of writing the enclosing object's members.
    writer.key(first, "modes");
    strict_json::write_value(writer, modes);
}

}  // namespace kelvaran
