/*
 * Checks how find_mode_server picks a server. A configured server comes first, then the server of
 * the mode whose id matches exactly, then the first mode that has one; with no server anywhere the
 * result is nullopt. The helpers derive every field from the host, so whole-value comparisons
 * catch a dropped field.
 */
#include "utils/mode_server.hpp"

#include <gtest/gtest.h>

namespace kelvaran {
namespace {

// Port and auth path are fixed and the name derives from the host, so equal hosts give equal
// configs.
ServerConfig server(const std::string& host) {
    ServerConfig config;
    config.host = host;
    config.port = 25565;
    config.name = host + " name";
    config.auth_path = "/auth";
    return config;
}

ModeConfig mode(const std::string& id, std::optional<ServerConfig> with) {
    ModeConfig config;
    config.id = id;
    config.label = id;
    config.server = std::move(with);
    return config;
}

// "lobby" has no server, so fallbacks land on "survival", the first mode that has one, not simply
// the first mode. "creative" and "Creative" both exist, so a case-insensitive match would return
// the wrong host.
TEST(FindModeServer, PrefersTheConfigurationThenTheModeThenTheFirstServer) {
    const std::vector<ModeConfig> modes = {
        mode("lobby", std::nullopt), mode("survival", server("s.example")),
        mode("creative", server("c.example")), mode("Creative", server("C.example"))};
    struct Case {
        const char* what;
        std::optional<ServerConfig> preferred;
        std::optional<std::string> mode_id;
        std::optional<std::string> host;
    };
    const Case cases[] = {
        {"the configuration's server wins", server("auth.example"), "creative", "auth.example"},
        {"the chosen mode's server", std::nullopt, "creative", "c.example"},
        {"ids compare with case", std::nullopt, "Creative", "C.example"},
        {"a mode without a server falls back to the first one", std::nullopt, "lobby", "s.example"},
        {"an unknown mode falls back", std::nullopt, "nope", "s.example"},
        {"an empty id falls back", std::nullopt, "", "s.example"},
        {"no id", std::nullopt, std::nullopt, "s.example"},
    };
    for (const auto& c : cases) {
        auto found = find_mode_server(c.preferred, modes, c.mode_id);
        ASSERT_TRUE(found) << c.what;
        EXPECT_EQ(found->host, c.host) << c.what;
    }
    // A copy carries all four fields.
    EXPECT_EQ(find_mode_server(std::nullopt, modes, "survival"), server("s.example"));
    // With no server in the preferred slot or any mode, nothing is found.
    EXPECT_EQ(find_mode_server(std::nullopt, {mode("lobby", std::nullopt)}, "lobby"), std::nullopt);
}

}  // namespace
}  // namespace kelvaran
