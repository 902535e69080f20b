// The anti-rollback floors of the signed manifest (`ManifestFloors`, the content of
// manifest_floor.json): the production floor's two keys at the top level and the development
// floor nested under `development`. Each floor (`ManifestFloor`) is also the form in which a
// manifest's own version and time stamp are handed to the floor check.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "models/strict_json.hpp"
#include "utils/result.hpp"

namespace kelvaran {

struct ManifestFloor {
    std::optional<std::string> manifest_version;
    std::optional<std::string> updated_at;

    bool empty() const { return !manifest_version && !updated_at; }
    bool operator==(const ManifestFloor&) const = default;
};

struct ManifestFloors {
    // The production floor, at the top level of the file.
    std::optional<std::string> manifest_version;
    std::optional<std::string> updated_at;
    std::optional<ManifestFloor> development;  // absent (or null): no development floor

    ManifestFloor production() const { return {manifest_version, updated_at}; }
    void set_production(ManifestFloor floor) {
        manifest_version = std::move(floor.manifest_version);
        updated_at = std::move(floor.updated_at);
    }

    bool operator==(const ManifestFloors&) const = default;
};

const strict_json::RecordDesc& record_desc(const ManifestFloor*);
const strict_json::RecordDesc& record_desc(const ManifestFloors*);

// Reads the bytes of the floors file: unknown keys are passed over, a missing or null key is
// absent; a value of another type, a repeated key, invalid UTF-8 or trailing text refuse it.
Result<ManifestFloors> parse_manifest_floors(std::string_view bytes);

// The written form: two-space indentation, the two production keys always (null when absent),
// `development` only when there is a development floor, with both of its keys; no final line end.
std::string write_manifest_floors(const ManifestFloors& floors);

}  // namespace kelvaran
