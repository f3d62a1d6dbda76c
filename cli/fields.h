/* SPDX-License-Identifier: MIT */
// The fields of the records that the keys of a section fill, found by key
// name as reads match it: what check and set ask of a key of SYSTEM or of
// a module.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "process_file/records.h"
#include "process_file/sections.h"
#include "profile/text/syntax.h"

namespace varnholt::cli {

// What is asked of a record's field, taken from its table.
struct KnownField {
  const char* key;
  bool integer;
  int32_t fallback;
};

// Calls `visit` with each field that the records of a section of `kind`
// are filled from.
template <typename Visit>
void ForEachField(Records kind, Visit&& visit) {
  const auto walk = [&](const auto& table) {
    for (const auto& f : table) visit(KnownField{f.key, !f.is_text(), f.fallback});
  };
  if (kind == Records::kSystem) {
    walk(records::kSystemModuleInfo);
  } else {
    walk(records::kModuleInvariableInfo);
    walk(records::kModuleChangeInfo);
  }
}

// The field that the key `name` (trimmed) fills in a section of `kind`, or
// nothing.
inline std::optional<KnownField> FindField(Records kind, std::string_view name) {
  std::optional<KnownField> found;
  ForEachField(kind, [&](const KnownField& f) {
    if (!found && profile::NamesMatch(f.key, name)) found = f;
  });
  return found;
}

}  // namespace varnholt::cli
