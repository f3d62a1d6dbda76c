/* SPDX-License-Identifier: MIT */
// A test whose setup this machine cannot give (root, a mount, a tool) is
// skipped with its reason, except where every test is required
// (VARNHOLT_REQUIRE_ALL_TESTS=1, which CI's build sets for every test):
// there it fails, so that no run passes a test it did not run.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace varnholt::testing {

inline bool AllTestsRequired() {
  const char* value = std::getenv("VARNHOLT_REQUIRE_ALL_TESTS");
  return value != nullptr && std::strcmp(value, "1") == 0;
}

}  // namespace varnholt::testing

// Use in a test body: VARNHOLT_NEEDS(mount(...) == 0, "cannot mount a tmpfs");
#define VARNHOLT_NEEDS(condition, why)                   \
  if (condition) {                                       \
  } else if (::varnholt::testing::AllTestsRequired()) {  \
    FAIL() << "required, but cannot be set up: " << why; \
  } else                                                 \
    GTEST_SKIP() << why
