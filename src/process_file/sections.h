/* SPDX-License-Identifier: MIT */
// Which section a module lives in, and what a section's name says: the
// module it is, the records it fills.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace varnholt {

// A module's section is named by its index printed with "%d": "0", "12",
// "-1"; the longest is the most negative index.
struct SectionName {
  char text[sizeof "-2147483648"];
};

SectionName ModuleSectionName(int32_t index);

// The index whose section is named `name`, when `name` is one: exactly as
// ModuleSectionName prints it, so "+1", "01" and "-0" name no module.
std::optional<int32_t> ModuleIndexOf(std::string_view name);

// The records a section fills: SYSTEM's, or a module's two.
enum class Records { kSystem, kModule };

// The records that the keys of the section `name` fill, or nothing for a
// section that no record reads. Blanks around `name` are ignored, as reads
// ignore them.
std::optional<Records> RecordsOf(std::string_view name);

// What "INDEX" reads as for the current-module operations when it is
// missing: they then address section "-1".
inline constexpr int32_t kIndexWhenMissing = -1;

// "INDEX" of "SYSTEM", or kIndexWhenMissing when it is missing. An operation on the current
// module reads it once and uses the one section it names throughout.
int32_t ReadCurrentIndex();

}  // namespace varnholt
