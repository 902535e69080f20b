// Anti-rollback floors: for each environment (production: the public and personal manifests;
// development: the development view) the version of the last manifest accepted, kept in
// manifest_floor.json. A verified manifest older than its environment's floor is refused, so an
// old but correctly signed manifest cannot be served again.
//
// The file is read afresh by every check and record. Every call takes lock_manifest_files(), and
// the file is replaced through a temporary file, so a record never loses the other environment's
// floor to a concurrent record or to a torn write.
#pragma once

#include <filesystem>
#include <string>

#include "config/manifest_error.hpp"
#include "models/manifest_floors.hpp"
#include "utils/result.hpp"

namespace kelvaran {

// The floors in the file; all absent when the file is missing, unreadable or not a valid floors
// record (both environments then count as unprotected). Never fails.
ManifestFloors read_manifest_floors(const std::filesystem::path& floor_path);

// Whether a manifest with this version and time stamp may be accepted for the environment
// (development flag set: the development floor). Refused with
// "Manifest is older than the one already accepted (manifestVersion {}, updatedAt {}) —
// refusing a replayed manifest", naming the floor's values in debug form.
Result<void, ManifestError> check_manifest_floor(const ManifestFloor& manifest,
                                                 const std::filesystem::path& floor_path,
                                                 bool development);

// Makes the accepted manifest's pair the floor of its environment, keeping the other one. A pair
// with neither value changes nothing. Failures are silent: the previous file stays whole.
void record_manifest_floor(const ManifestFloor& accepted, const std::filesystem::path& floor_path,
                           bool development);

// The ordering of two versions: unsigned 64-bit decimal numbers (an optional '+', digits,
// leading zeros allowed) compare as numbers, anything else byte by byte. Negative, zero or
// positive like a three-way comparison.
int compare_manifest_versions(const std::string& a, const std::string& b);

// The debug form of an optional text: None, or Some("...") with quotes, backslashes and control
// characters escaped.
std::string debug_form(const std::optional<std::string>& value);

}  // namespace kelvaran
