// SPDX-License-Identifier: MIT
// What a section's name says: the module it is (exactly as the library
// prints a module's index) and the records its keys fill.
#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>

#include "process_file/sections.h"

namespace varnholt {
namespace {

TEST(SectionNames, ModuleIndexesRoundTripThroughTheirPrinting) {
  for (const int32_t index : {0, 1, -1, 12, INT32_MAX, INT32_MIN}) {
    const std::string name = ModuleSectionName(index).text;
    EXPECT_EQ(name, std::to_string(index));
    EXPECT_EQ(ModuleIndexOf(name), index);
  }
}

TEST(SectionNames, WhatASectionNameSays) {
  const struct {
    const char* name;
    std::optional<int32_t> index;
    std::optional<Records> records;
  } cases[] = {
      {"SYSTEM", std::nullopt, Records::kSystem},
      {" system\t", std::nullopt, Records::kSystem},
      {"SYSTEMS", std::nullopt, std::nullopt},
      {"7", 7, Records::kModule},
      {"-3", -3, Records::kModule},
      {" 7 ", std::nullopt, Records::kModule},  // reads trim it to "7"
      {"+7", std::nullopt, std::nullopt},
      {"07", std::nullopt, std::nullopt},
      {"-0", std::nullopt, std::nullopt},
      {"2147483648", std::nullopt, std::nullopt},
      {"-2147483649", std::nullopt, std::nullopt},
      {"7a", std::nullopt, std::nullopt},
      {"-", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ModuleIndexOf(c.name), c.index);
    EXPECT_EQ(RecordsOf(c.name), c.records);
  }
}

}  // namespace
}  // namespace varnholt
