// The sign-in server: the configuration's own, else that of the chosen mode, else the first
// mode that names one.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "models/mode.hpp"
#include "models/server.hpp"

namespace kelvaran {

std::optional<ServerConfig> find_mode_server(const std::optional<ServerConfig>& preferred,
                                             const std::vector<ModeConfig>& modes,
                                             const std::optional<std::string>& mode_id);

}  // namespace kelvaran
