/*
 * Fills gaps in remote or cached modes from the local modes that have the same id. Only nineteen
 * members take part; id, label, the tags, thumbnails, languages and the development server entries
 * are never touched. A member counts as missing when its optional is empty or its list has no
 * elements. A value that is present, even false or zero, is kept.
 */
#include "models/mode_merge.hpp"

#include <optional>

namespace kelvaran {
namespace {

template <class T>
void fill(std::optional<T>& target, const std::optional<T>& local) {
    if (!target) {
        target = local;
    }
}

template <class T>
void fill(std::vector<T>& target, const std::vector<T>& local) {
    if (target.empty()) {
        target = local;
    }
}

}  // namespace

void fill_missing_mode_fields(ModeConfig& target, const ModeConfig& local) {
    fill(target.minecraft_version, local.minecraft_version);
    fill(target.loader, local.loader);
    fill(target.server, local.server);
    fill(target.allow_resource_packs, local.allow_resource_packs);
    fill(target.allow_screenshots, local.allow_screenshots);
    fill(target.mods, local.mods);
    fill(target.shaderpacks, local.shaderpacks);
    fill(target.resourcepacks, local.resourcepacks);
    fill(target.resource_packs, local.resource_packs);
    fill(target.max_memory_mb, local.max_memory_mb);
    fill(target.max_players, local.max_players);
    fill(target.disabled, local.disabled);
    fill(target.maintenance, local.maintenance);
    fill(target.development, local.development);
    fill(target.whitelist, local.whitelist);
    fill(target.whitelist_only, local.whitelist_only);
    fill(target.visible_to, local.visible_to);
    fill(target.legal_notice, local.legal_notice);
    fill(target.news, local.news);
}

void complete_modes_from_local(std::vector<ModeConfig>& targets,
                               const std::vector<ModeConfig>& local_modes) {
    for (auto& target : targets) {
        for (const auto& local : local_modes) {
            // The size is compared first as a cheap filter. The first match wins, so a second
            // local mode with the same id is never consulted.
            if (local.id.size() == target.id.size() && local.id == target.id) {
                fill_missing_mode_fields(target, local);
                break;
            }
        }
    }
}

}  // namespace kelvaran
