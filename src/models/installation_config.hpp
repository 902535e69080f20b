// The user's per-machine settings (`InstallationConfig`), the content of installation.json.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "models/strict_json.hpp"
#include "utils/result.hpp"

namespace kelvaran {

struct InstallationConfig {
    std::string install_path;  // the data root
    std::optional<std::uint32_t> ram_mb;
    std::optional<std::string> jvm_args;
    std::optional<std::uint32_t> window_width;
    std::optional<std::uint32_t> window_height;
    std::optional<bool> fullscreen;
    std::optional<bool> high_performance_gpu;  // none counts as true

    bool operator==(const InstallationConfig&) const = default;
};

const strict_json::RecordDesc& record_desc(const InstallationConfig*);

Result<InstallationConfig> parse_installation_config(std::string_view text);
// The file's text: indented, absent values left out, no final line break.
std::string installation_config_to_json(const InstallationConfig& config);

}  // namespace kelvaran
