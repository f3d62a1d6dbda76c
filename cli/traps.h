/* SPDX-License-Identifier: MIT */
// Every kind of finding that check reports, in one table: its name and
// whether it is an error (reads do not give what the file says) or a
// warning. A verb that writes can look a kind up here, so that it says of a
// line what check says of it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace varnholt::cli {

enum class Trap : uint8_t {
  // The file as a whole.
  kUtf16,
  kByteOrderMark,
  kMixedLineBreaks,
  kNulByte,
  kUnclosedHeader,
  kPathTooLong,
  kMadeByOthers,
  // The run: COUNT, INDEX and the module sections.
  kNoSystem,
  kIndexOutsideRun,
  kIndexMissing,
  kCountNegative,
  kModulesMissing,
  // A section's header.
  kTextAfterHeader,
  kRepeatedSection,
  kNeitherSystemNorModule,
  kNoIndexReaches,
  kModuleOutsideRun,
  // A key line.
  kKeyBeforeSections,
  kHashIsNoComment,
  kRepeatedKey,
  kNoEquals,
  kEmptyKeyName,
  kUnknownKey,
  kEmptyInteger,
  kNotDecimal,
  kTextCut,
  kOuterQuotesDropped,
  kSemicolonInValue,
};

struct TrapRow {
  Trap trap;
  const char* name;
  bool error;
};

inline constexpr TrapRow kTraps[] = {
    {Trap::kUtf16, "utf16", true},
    {Trap::kByteOrderMark, "byte-order-mark", false},
    {Trap::kMixedLineBreaks, "mixed-line-breaks", false},
    {Trap::kNulByte, "nul-byte", true},
    {Trap::kUnclosedHeader, "unclosed-header", true},
    {Trap::kPathTooLong, "path-too-long", false},
    {Trap::kMadeByOthers, "made-by-others", false},
    {Trap::kNoSystem, "no-system", true},
    {Trap::kIndexOutsideRun, "index-outside-run", true},
    {Trap::kIndexMissing, "index-missing", true},
    {Trap::kCountNegative, "count-negative", true},
    {Trap::kModulesMissing, "modules-missing", true},
    {Trap::kTextAfterHeader, "text-after-header", true},
    {Trap::kRepeatedSection, "repeated-section", true},
    {Trap::kNeitherSystemNorModule, "neither-system-nor-module", false},
    {Trap::kNoIndexReaches, "no-index-reaches", true},
    {Trap::kModuleOutsideRun, "module-outside-run", false},
    {Trap::kKeyBeforeSections, "key-before-sections", true},
    {Trap::kHashIsNoComment, "hash-is-no-comment", false},
    {Trap::kRepeatedKey, "repeated-key", true},
    {Trap::kNoEquals, "no-equals", false},
    {Trap::kEmptyKeyName, "empty-key-name", false},
    {Trap::kUnknownKey, "unknown-key", false},
    {Trap::kEmptyInteger, "empty-integer", false},
    {Trap::kNotDecimal, "not-decimal", true},
    {Trap::kTextCut, "text-cut", true},
    {Trap::kOuterQuotesDropped, "outer-quotes-dropped", true},
    {Trap::kSemicolonInValue, "semicolon-in-value", false},
};

// The row of `trap`: the table is in the order of the enum.
constexpr const TrapRow& RowOf(Trap trap) {
  return kTraps[static_cast<std::size_t>(trap)];
}

constexpr bool InEnumOrder() {
  for (std::size_t i = 0; i < std::size(kTraps); ++i) {
    if (static_cast<std::size_t>(kTraps[i].trap) != i) return false;
  }
  return true;
}
static_assert(InEnumOrder(), "kTraps is indexed by Trap");
static_assert(std::size(kTraps) == static_cast<std::size_t>(Trap::kSemicolonInValue) + 1,
              "every Trap has a row");

}  // namespace varnholt::cli
