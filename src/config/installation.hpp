// installation.json: the user's per-machine settings (data root, memory, JVM arguments, window,
// GPU preference), in the application's own folder. Callers load, change one field and save.
#pragma once

#include "models/installation_config.hpp"
#include "utils/result.hpp"

namespace kelvaran {

// The settings of installation.json, or, when the file is missing, unreadable or invalid, the
// default: installPath the current data root as text (empty when it cannot be resolved) and
// nothing else. Never fails and never writes (beyond the adoption of a legacy data root).
InstallationConfig load_installation_config();

// Writes the settings, creating the application folder when needed. The file is replaced as a
// whole (temporary file renamed into place): a torn file would move the data root. A file the
// user made read-only is left as it is. Failures of the write read "Failed to save settings: …".
Status save_installation_config(const InstallationConfig& config);

}  // namespace kelvaran
