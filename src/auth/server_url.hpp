// Where the launcher's requests to the account server go.
#pragma once

#include <string>
#include <string_view>

#include "models/server.hpp"
#include "utils/result.hpp"

namespace kelvaran {

// "{scheme}://{host}:{port}{path}": http only for the hosts "localhost" and "127.0.0.1" (exactly,
// case-sensitive), https for every other; the port is always written; a path without a leading
// "/" gains one (an empty path gives "/"). The server's name and authPath play no part.
std::string build_server_url(const ServerConfig& server, std::string_view path);

// The account-server URL of `path` from the launcher configuration (read anew on every call): the
// configuration's load error, or "NO_AUTH_SERVER" when it names no account server.
Result<std::string> auth_server_url(std::string_view path);

inline constexpr const char* kNoAuthServer = "NO_AUTH_SERVER";

}  // namespace kelvaran
