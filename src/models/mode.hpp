// The game mode record (`ModeConfig`, 42 keys) and the reading and writing of mode lists.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "models/loader.hpp"
#include "models/mod_entry.hpp"
#include "models/server.hpp"
#include "models/strict_json.hpp"

namespace kelvaran {

struct ModeConfig {
    std::string id;
    std::string label;
    std::optional<std::string> description;
    std::optional<std::string> type;
    std::optional<std::string> tier;
    std::optional<bool> featured;
    std::optional<std::string> partner_id;
    std::optional<std::string> thumbnail;
    std::optional<std::string> thumbnail_artist;
    std::optional<std::string> thumbnail_artist_url;
    std::vector<std::string> tags;
    std::vector<std::string> tag_keys;
    std::vector<std::string> tags_fr;
    std::vector<std::string> tags_en;
    std::optional<std::string> minecraft_version;
    std::optional<std::string> video;
    std::optional<LoaderConfig> loader;
    std::optional<ServerConfig> server;
    std::optional<ServerConfig> dev_server;
    std::optional<std::string> dev_server_id;
    std::optional<DevEnvironment> dev_environment;
    std::optional<bool> allow_resource_packs;
    std::optional<bool> allow_screenshots;
    std::vector<ModEntry> mods;
    std::vector<std::string> shaderpacks;
    std::vector<std::string> resourcepacks;  // file names kept in the instance
    bool allow_player_resource_packs = false;
    bool allow_player_shader_packs = false;
    std::vector<ResourcePackEntry> resource_packs;  // JSON key `resourcePacks`
    std::optional<std::uint32_t> max_memory_mb;
    std::optional<std::uint32_t> max_players;
    std::optional<bool> disabled;
    std::optional<bool> maintenance;
    std::optional<bool> development;
    std::vector<std::string> whitelist;
    std::optional<bool> whitelist_only;
    std::vector<std::string> visible_to;
    std::optional<std::string> legal_notice;
    std::optional<NewsConfig> news;
    std::vector<std::string> languages;
    bool ai_free = false;
    std::vector<std::string> previous_ids;

    bool operator==(const ModeConfig&) const = default;
};

const strict_json::RecordDesc& record_desc(const ModeConfig*);

// Reads one mode (object or array form) at the reader's position.
bool read_mode(strict_json::Reader& reader, ModeConfig& mode);
// Reads a JSON array of modes at the reader's position; on a refusal nothing is kept.
bool read_mode_list(strict_json::Reader& reader, std::vector<ModeConfig>& modes);
// Appends the member `modes` and the array of all modes to the object being written.
void write_mode_list(strict_json::Writer& writer, bool& first,
                     const std::vector<ModeConfig>& modes);

}  // namespace kelvaran
