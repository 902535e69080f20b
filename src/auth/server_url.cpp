/*
 * Turns a configured account server and a request path into a URL, and reads the launcher
 * configuration to find that server.
 */
#include "auth/server_url.hpp"

#include <fmt/format.h>

#include "config/config_loader.hpp"

namespace kelvaran {

std::string build_server_url(const ServerConfig& server, std::string_view path) {
    const bool local = server.host == "localhost" || server.host == "127.0.0.1";
    // Only the first byte is tested, so "refresh" becomes "/refresh" while "//x" is kept as it
    // stands.
    const std::string_view slash = path.starts_with('/') ? "" : "/";
    return fmt::format("{}://{}:{}{}{}", local ? "http" : "https", server.host, server.port, slash,
                       path);
}

Result<std::string> auth_server_url(std::string_view path) {
    auto config = load_local_config();
    if (!config) {
        return fail(config.error());
    }
    if (!config->auth_server) {
        return fail(kNoAuthServer);
    }
    return build_server_url(*config->auth_server, path);
}

}  // namespace kelvaran
