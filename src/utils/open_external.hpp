// The open_external command: hands an allowed URL to the user's default browser.
#pragma once

#include <string>

#include "platform/opener.hpp"
#include "utils/result.hpp"

namespace kelvaran {

// Allowed: any https URL, and http to exactly "localhost" or "127.0.0.1" (any port, path and
// query). True once the opener took the URL (the text as given), false for a refused or
// unparsable URL (nothing is opened), the opener's error text when it could not open an
// allowed one.
Result<bool> open_external(platform::Opener& opener, const std::string& url);

}  // namespace kelvaran
