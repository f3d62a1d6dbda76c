// SPDX-License-Identifier: MIT
// The require-all setting of the build reaches the tests run by ctest, so
// that a test it requires fails instead of skipping (see prerequisite.h).
#include <gtest/gtest.h>

#include <cstdlib>

#include "support/prerequisite.h"

namespace varnholt::testing {
namespace {

TEST(Prerequisite, TheBuildsRequireAllSettingReachesTheTests) {
  // ctest sets VARNHOLT_FIGURES beside the setting; a run by hand has neither.
  VARNHOLT_NEEDS(std::getenv("VARNHOLT_FIGURES") != nullptr, "not run by ctest");
  EXPECT_EQ(AllTestsRequired(), VARNHOLT_BUILD_REQUIRES_ALL_TESTS == 1);
}

}  // namespace
}  // namespace varnholt::testing
