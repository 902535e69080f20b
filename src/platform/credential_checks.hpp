// Checks shared by the credential stores (internal to the platform layer).
#pragma once

#include <string>

#include "utils/result.hpp"

namespace kelvaran::platform::credentials {

// A service and a user name are required and hold no NUL byte.
Status check_key(const std::string& service, const std::string& user);
// A secret holds no NUL byte (a text store would cut it short).
Status check_secret(const std::string& secret);
std::string missing_entry(const std::string& service, const std::string& user);

}  // namespace kelvaran::platform::credentials
