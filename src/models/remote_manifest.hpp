// The network's signed manifest (`RemoteManifest`), read from the exact bytes that verified,
// and the key recognition of the anti-rollback floor record.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/mode.hpp"
#include "models/strict_json.hpp"
#include "utils/result.hpp"

namespace kelvaran {

struct RemoteManifest {
    std::optional<std::string> manifest_version;
    std::optional<std::string> updated_at;
    std::optional<std::string> environment;  // none counts as "production"
    std::vector<ModeConfig> servers;

    bool operator==(const RemoteManifest&) const = default;
};

const strict_json::RecordDesc& record_desc(const RemoteManifest*);

// Reads raw downloaded bytes; a string that is not valid UTF-8 is refused.
Result<RemoteManifest> parse_remote_manifest(std::string_view bytes);

// Which field of a floor record a key selects (exact, case-sensitive comparison).
enum class FloorKey { manifest_version, updated_at, other };
FloorKey floor_key(std::string_view key);

}  // namespace kelvaran
