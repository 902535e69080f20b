/*
 * Picks the sign-in server in a fixed order of preference and returns a copy of it, or nothing
 * when no source names one.
 */
#include "utils/mode_server.hpp"

#include <algorithm>

namespace kelvaran {

std::optional<ServerConfig> find_mode_server(const std::optional<ServerConfig>& preferred,
                                             const std::vector<ModeConfig>& modes,
                                             const std::optional<std::string>& mode_id) {
    if (preferred) {
        return preferred;
    }
    if (mode_id && !mode_id->empty()) {
        // A mode with the wanted id but no server is skipped. With modes a (no server) and b
        // (server S) and mode_id "a", the search below returns S.
        auto chosen = std::find_if(modes.begin(), modes.end(), [&](const ModeConfig& mode) {
            return mode.id == *mode_id && mode.server.has_value();
        });
        if (chosen != modes.end()) {
            return chosen->server;
        }
    }
    auto first = std::find_if(modes.begin(), modes.end(),
                              [](const ModeConfig& mode) { return mode.server.has_value(); });
    return first != modes.end() ? first->server : std::nullopt;
}

}  // namespace kelvaran
