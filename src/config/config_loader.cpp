/*
 * Loads modes.json from the config folder. The file is reset to the built-in default when it is
 * missing, not valid UTF-8 JSON, or its configVersion is absent or below CONFIG_VERSION; a reset
 * of an existing file also deletes the manifest cache. config_needs_reset runs two strict_json
 * passes: a skip of the whole document checks its form, then a walk of the top-level keys reads
 * configVersion. load_config_with_cache puts the manifest cache over the local file when the cache
 * lists a mode, completes the cached modes from the local ones, and records the elapsed time.
 */
#include "config/config_loader.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <system_error>

#include "config/file_io.hpp"
#include "config/paths.hpp"
#include "models/mode_merge.hpp"
#include "models/strict_json.hpp"
#include "perf/perf.hpp"
#include "platform/clock.hpp"

namespace kelvaran {

// The network's website (public manifest) and account server.
const std::string_view DEFAULT_LAUNCHER_CONFIG =
    "{\n"
    "  \"configVersion\": 8,\n"
    "  \"displayName\": \"Kelvaran\",\n"
    "  \"manifestUrl\": \"https://www.kelvaran.net/manifest.json\",\n"
    "  \"authServer\": { \"host\": \"auth.kelvaran.net\", \"port\": 443, \"authPath\": \"/login\" "
    "},\n"
    "  \"modes\": []\n"
    "}\n";

namespace {

// The top-level configVersion of a well-formed document, when it is a whole number that fits 32
// bits; the last occurrence counts, as in a generic JSON object.
std::optional<std::uint32_t> config_version_of(std::string_view bytes) {
    strict_json::Reader reader(bytes, strict_json::Input::bytes);
    // Only a top-level object can carry the version; an array or scalar document gives none and so
    // needs a reset.
    if (reader.peek() != '{' || !reader.open()) {
        return std::nullopt;
    }
    std::optional<std::uint32_t> version;
    bool first = true;
    std::string_view key;
    for (;;) {
        switch (reader.next_key(first, key)) {
            case strict_json::Reader::Step::error:
                return std::nullopt;
            case strict_json::Reader::Step::end:
                return version;
            case strict_json::Reader::Step::item:
                break;
        }
        // Each occurrence overwrites version, so {"configVersion": 9, "configVersion": 7} gives 7
        // and triggers a reset.
        const bool is_version = key == "configVersion";
        if (!reader.colon()) {
            return std::nullopt;
        }
        if (!is_version) {
            if (!reader.skip_value()) {
                return std::nullopt;
            }
            continue;
        }
        std::uint64_t value = 0;
        // Bounded by UINT32_MAX: 4294967296, -1 or 8.5 makes the whole read give none.
        if (!reader.read_unsigned(UINT32_MAX, "u32", value)) {
            return std::nullopt;  // not a whole number, negative, or beyond 32 bits
        }
        version = static_cast<std::uint32_t>(value);
    }
}

bool is_well_formed_json(std::string_view bytes) {
    strict_json::Reader reader(bytes, strict_json::Input::bytes);
    // finish must also succeed after the single value, so content after a complete document makes
    // it ill-formed.
    return reader.skip_value() && reader.finish();
}

Status write_default_config(const std::filesystem::path& path) {
    return replace_config_file(path, DEFAULT_LAUNCHER_CONFIG);
}

Result<LauncherConfig> read_config_file(const std::filesystem::path& path) {
    auto text = read_text_file(path);
    if (!text) {
        return fail(text.error());
    }
    return parse_launcher_config(*text);
}

}  // namespace

bool config_needs_reset(std::string_view bytes) {
    if (!strict_json::is_valid_utf8(bytes) || !is_well_formed_json(bytes)) {
        return true;
    }
    const auto version = config_version_of(bytes);
    // For example, configVersion 7 gives true, while 8 or 4294967295 gives false.
    return !version || *version < CONFIG_VERSION;
}

Result<LauncherConfig> load_local_config() {
    auto config = config_dir();
    if (!config) {
        return fail(config.error());
    }
    if (auto created = create_folders(*config); !created) {
        return fail(created.error());
    }
    auto path = modes_config_path();
    if (!path) {
        return fail(path.error());
    }
    std::error_code error;
    // symlink_status makes a dangling symlink count as existing, so it is read rather than
    // overwritten; a status error leaves exists false, and the default is written.
    const bool exists = std::filesystem::exists(std::filesystem::symlink_status(*path, error));
    if (!exists) {
        // A cache written for an earlier modes.json stays: it is still the last verified list.
        if (auto written = write_default_config(*path); !written) {
            return fail(written.error());
        }
    } else {
        auto bytes = read_file_bytes(*path);
        if (!bytes) {
            return fail(bytes.error());
        }
        if (config_needs_reset(*bytes)) {
            if (auto written = write_default_config(*path); !written) {
                return fail(written.error());
            }
            if (auto cache = manifest_cache_path()) {
                // An error from the removal is ignored, and an error from the cache path skips the
                // removal.
                std::filesystem::remove(*cache, error);
            }
        }
    }
    // The path is resolved again and the file read back, so the answer is what is on disk, the
    // default included.
    auto reread = modes_config_path();
    if (!reread) {
        return fail(reread.error());
    }
    return read_config_file(*reread);
}

Result<LauncherConfig> load_config_with_cache() {
    const auto start = platform::system_clock().steady_now();
    auto local = load_local_config();
    if (!local) {
        return local;
    }
    const auto elapsed_ms = [&] {
        return std::chrono::duration<double, std::milli>(platform::system_clock().steady_now() -
                                                         start)
            .count();
    };
    // An unreadable, unparsable or empty cache falls back to the local configuration without an
    // error.
    if (auto path = manifest_cache_path()) {
        auto cached = read_config_file(*path);
        if (cached && !cached->modes.empty()) {
            complete_modes_from_local(cached->modes, local->modes);
            // elapsed_ms is evaluated at each return, so the mark covers both the local load and
            // the cache read.
            record_perf_mark(kLoadedCachedPerfMark, elapsed_ms(), cached->modes.size());
            return cached;
        }
    }
    record_perf_mark(kLoadedCachedPerfMark, elapsed_ms(), local->modes.size());
    return local;
}

Result<std::string> launcher_config_to_json(LauncherConfig config) {
    return write_launcher_config(config, strict_json::Style::compact);
}

}  // namespace kelvaran
