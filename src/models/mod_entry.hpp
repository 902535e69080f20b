// One mod file (`ModEntry`) and one resource pack (`ResourcePackEntry`) of a mode.
#pragma once

#include <optional>
#include <string>

#include "models/strict_json.hpp"

namespace kelvaran {

struct ModEntry {
    std::string name;  // file name in the instance's mods folder (checked by its users)
    std::string url;   // download address (checked by its users)
    std::optional<std::string> sha256;

    bool operator==(const ModEntry&) const = default;
};

struct ResourcePackEntry {
    std::string name;
    std::optional<std::string> sha256;

    bool operator==(const ResourcePackEntry&) const = default;
};

const strict_json::RecordDesc& record_desc(const ModEntry*);
const strict_json::RecordDesc& record_desc(const ResourcePackEntry*);

}  // namespace kelvaran
