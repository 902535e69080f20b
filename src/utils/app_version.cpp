/*
 * Returns build::kVersion, the version text compiled in from build_config.hpp.
 */
#include "utils/app_version.hpp"

#include "build_config.hpp"

namespace kelvaran {

std::string app_version_string() {
    return build::kVersion;
}

}  // namespace kelvaran
