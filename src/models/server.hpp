// Server address records: a network server (`ServerConfig`) and a mode's development
// environment (`DevEnvironment`), both read and written as members of larger records.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "models/strict_json.hpp"

namespace kelvaran {

struct ServerConfig {
    std::string host;  // kept exactly as written; may be empty
    std::uint16_t port = 0;
    std::optional<std::string> name;
    std::optional<std::string> auth_path;  // none means "/login"

    bool operator==(const ServerConfig&) const = default;
};

struct DevEnvironment {
    std::uint32_t version = 0;  // 0 while the development set is still production's
    std::optional<ServerConfig> server;
    std::optional<std::string> responsibility;  // "partner": the partner answers for the mods

    bool operator==(const DevEnvironment&) const = default;
};

const strict_json::RecordDesc& record_desc(const ServerConfig*);
const strict_json::RecordDesc& record_desc(const DevEnvironment*);

}  // namespace kelvaran
