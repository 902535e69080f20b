// The launcher configuration record (`LauncherConfig`): the modes and the launcher-wide settings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/mode.hpp"
#include "models/server.hpp"
#include "models/strict_json.hpp"
#include "utils/result.hpp"

namespace kelvaran {

struct LauncherConfig {
    std::optional<std::uint32_t> config_version;
    std::optional<std::string> display_name;
    std::optional<std::string> minecraft_version;
    std::optional<ServerConfig> auth_server;
    std::vector<ModeConfig> modes;
    std::optional<std::string> manifest_url;
    std::optional<std::string> register_url;
    std::optional<std::string> reset_password_url;
    std::optional<std::string> discord_app_id;

    bool operator==(const LauncherConfig&) const = default;
};

const strict_json::RecordDesc& record_desc(const LauncherConfig*);

// Reads one JSON document (configuration files, read as text).
Result<LauncherConfig> parse_launcher_config(std::string_view text);
// Compact: the body of the mode-list answers. Indented: the manifest cache file.
std::string write_launcher_config(const LauncherConfig& config, strict_json::Style style);

}  // namespace kelvaran
