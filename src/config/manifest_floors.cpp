/*
 * Keeps the anti-rollback floors in manifest_floor.json. check_manifest_floor reads the file under
 * lock_manifest_files and compares a manifest's version and time stamp with the chosen
 * environment's floor. record_manifest_floor reads the file, replaces one environment's floor and
 * rewrites it under the same lock. Versions compare as numbers when both parse as unsigned 64-bit
 * decimals, and byte by byte otherwise; debug_form renders the floor's values in the refusal
 * message.
 */
#include "config/manifest_floors.hpp"

#include <charconv>
#include <cstdint>
#include <optional>

#include <fmt/format.h>

#include "config/file_io.hpp"
#include "config/manifest_files.hpp"

namespace kelvaran {
namespace {

// An unsigned 64-bit decimal number: an optional '+', then one or more ASCII digits.
std::optional<std::uint64_t> as_u64(const std::string& text) {
    std::string_view digits = text;
    if (digits.starts_with('+')) {
        digits.remove_prefix(1);
    }
    // Empty text, or a '+' alone, is not a number.
    if (digits.empty()) {
        return std::nullopt;
    }
    // Leading zeros are allowed: "007" parses as 7.
    for (const char c : digits) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
    }
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Overflow falls back to byte order. For example, "18446744073709551616" against "2" compares
    // as bytes, and '1' < '2' puts the larger number first.
    if (error != std::errc() || end != digits.data() + digits.size()) {
        return std::nullopt;  // too large for 64 bits
    }
    return value;
}

int compare_bytes(const std::string& a, const std::string& b) {
    // std::string compares through char_traits<char>, which orders as unsigned char.
    const int order = a.compare(b);
    // compare() may answer any negative or positive value, so the result is narrowed to -1, 0 or
    // 1.
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

ManifestError replayed(const ManifestFloor& floor) {
    return {ManifestErrorKind::Refused,
            fmt::format("Manifest is older than the one already accepted (manifestVersion {}, "
                        "updatedAt {}) \xE2\x80\x94 refusing a replayed manifest",
                        debug_form(floor.manifest_version), debug_form(floor.updated_at))};
}

}  // namespace

int compare_manifest_versions(const std::string& a, const std::string& b) {
    const auto left = as_u64(a);
    const auto right = as_u64(b);
    if (left && right) {
        // For example, "10" against "9" gives 1 as numbers, while "10" against "9a" compares as
        // bytes and gives -1.
        return *left < *right ? -1 : (*left > *right ? 1 : 0);
    }
    return compare_bytes(a, b);
}

std::string debug_form(const std::optional<std::string>& value) {
    if (!value) {
        return "None";
    }
    std::string out = "Some(\"";
    for (const char c : *value) {
        const auto byte = static_cast<unsigned char>(c);
        switch (byte) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\0':
                out += "\\0";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\n':
                out += "\\n";
                break;
            default:
                if (byte < 0x20 || byte == 0x7F) {
                    out += fmt::format("\\u{{{:x}}}", byte);
                } else {
                    out += c;
                }
        }
    }
    out += "\")";
    return out;
}

ManifestFloors read_manifest_floors(const std::filesystem::path& floor_path) {
    auto bytes = read_file_bytes(floor_path);
    // A missing, unreadable or unparseable file gives all floors absent, which the check treats as
    // no floor.
    if (!bytes) {
        return {};
    }
    auto floors = parse_manifest_floors(*bytes);
    if (!floors) {
        return {};
    }
    return std::move(floors).value();
}

Result<void, ManifestError> check_manifest_floor(const ManifestFloor& manifest,
                                                 const std::filesystem::path& floor_path,
                                                 bool development) {
    const auto lock = lock_manifest_files();
    const ManifestFloors floors = read_manifest_floors(floor_path);
    const ManifestFloor floor =
        development ? floors.development.value_or(ManifestFloor{}) : floors.production();
    // A floor with neither value admits every manifest.
    if (floor.empty()) {
        return {};
    }
    // When both sides carry a version, the version alone decides. A floor of "5" admits a manifest
    // of "5" even if its updatedAt is older.
    if (floor.manifest_version && manifest.manifest_version) {
        if (compare_manifest_versions(*manifest.manifest_version, *floor.manifest_version) >= 0) {
            return {};
        }
        return fail(replayed(floor));
    }
    // Without a version on both sides, the time stamps must both be present and compare not lower
    // as bytes. A floor with version "3" against a manifest with no version and no time stamps is
    // refused.
    if (floor.updated_at && manifest.updated_at &&
        compare_bytes(*manifest.updated_at, *floor.updated_at) >= 0) {
        return {};
    }
    return fail(replayed(floor));
}

void record_manifest_floor(const ManifestFloor& accepted, const std::filesystem::path& floor_path,
                           bool development) {
    // Returns before taking the lock, so an empty pair never rewrites the file.
    if (accepted.empty()) {
        return;
    }
    // The lock spans both the read and the write, so a concurrent record for the other environment
    // cannot be lost to a stale read.
    const auto lock = lock_manifest_files();
    ManifestFloors floors = read_manifest_floors(floor_path);
    if (development) {
        floors.development = accepted;
    } else {
        floors.set_production(accepted);
    }
    (void)replace_config_file(floor_path, write_manifest_floors(floors));
}

}  // namespace kelvaran
