// The application's version text, answered by get_app_version and put into crash reports.
#pragma once

#include <string>

namespace kelvaran {

// The package version in its dotted form, such as "0.5.3".
std::string app_version_string();

}  // namespace kelvaran
