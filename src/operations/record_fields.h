// Filling a record from one section: one profile read per field, in the
// order of the record's table.
#pragma once

#include "frame/profile_access.h"
#include "process_file/records.h"

namespace varnholt {

// Missing keys leave their default, so every field is rewritten.
template <typename Record, std::size_t N>
void FillRecord(const char* section, Record& record, const records::Field<Record> (&table)[N]) {
  for (const records::Field<Record>& f : table) {
    if (f.is_text()) {
      frame::ReadTextValue(section, f.key, record.*f.text);
    } else {
      record.*f.integer = frame::ReadIntValue(section, f.key, f.fallback);
    }
  }
}

}  // namespace varnholt
