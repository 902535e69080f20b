// Loading the launcher configuration: the local modes.json with its built-in default, and the
// current configuration, where the cache of the last applied manifest wins while it lists a mode.
//
// Nothing is kept in memory: every call reads the files again. Errors are plain texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "models/launcher_config.hpp"
#include "utils/result.hpp"

namespace kelvaran {

// The lowest configVersion a local modes.json may carry, and the version of the default.
inline constexpr std::uint32_t CONFIG_VERSION = 8;

// The built-in text of modes.json, written when the file is missing, too old or not JSON.
extern const std::string_view DEFAULT_LAUNCHER_CONFIG;

// The perf mark of load_config_with_cache.
inline constexpr std::string_view kLoadedCachedPerfMark = "manifest.loaded_cached";

// True when a modes.json of these bytes must be replaced by the default: not valid UTF-8 JSON
// (a byte-order mark included), no top-level configVersion, or one that is not a whole number
// from CONFIG_VERSION to the largest 32-bit value.
bool config_needs_reset(std::string_view bytes);

// The LauncherConfig of <data root>/config/modes.json. Creates the config folder, writes the
// default when the file is missing, and when the file needs a reset writes the default over it
// and deletes manifest_cache.json (ignoring failures of the deletion).
Result<LauncherConfig> load_local_config();

// The current configuration: manifest_cache.json when it reads, parses and lists at least one
// mode, each cached mode completed from the first local mode of the same id; else the local one.
// Records the perf mark with the number of modes returned.
Result<LauncherConfig> load_config_with_cache();

// The compact JSON answer body of the mode-list commands: every key, absent values as null.
Result<std::string> launcher_config_to_json(LauncherConfig config);

}  // namespace kelvaran
