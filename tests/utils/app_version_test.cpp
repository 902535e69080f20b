/*
 * Checks that the reported application version is the dotted package version.
 */
#include "utils/app_version.hpp"

#include <gtest/gtest.h>

namespace kelvaran {
namespace {

TEST(AppVersion, IsThePackageVersionInDottedForm) {
    EXPECT_EQ(app_version_string(), "0.5.3");
}

}  // namespace
}  // namespace kelvaran
