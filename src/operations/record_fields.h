// Filling a record from one section: a table of key and field per kind,
// each field read by its own profile call, integers first, in table order.
#pragma once

#include <cstdint>
#include <span>

#include "frame/profile_access.h"

namespace varnholt {

template <typename Record>
struct IntegerField {
  const char* key;
  int32_t Record::*field;
};

template <typename Record>
struct TextField {
  const char* key;
  char (Record::*field)[VARNHOLT_TEXT_SIZE];
};

// Missing keys leave 0 or the empty text, so every field is rewritten.
template <typename Record>
void FillRecord(const char* section, Record& record, std::span<const IntegerField<Record>> integers,
                std::span<const TextField<Record>> texts) {
  for (const auto& f : integers) record.*f.field = frame::ReadIntValue(section, f.key, 0);
  for (const auto& f : texts) frame::ReadTextValue(section, f.key, record.*f.field);
}

}  // namespace varnholt
