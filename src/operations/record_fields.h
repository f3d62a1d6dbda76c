/* SPDX-License-Identifier: MIT */
// Filling a record from one section of the process file: one profile read
// per field, in the order of the record's table; and the export that fills
// a host's record.
#pragma once

#include "frame/boundary.h"
#include "frame/profile_access.h"
#include "process_file/records.h"

namespace varnholt {

template <typename Record, std::size_t N>
void FillRecord(const char* section, Record& record, const records::Field<Record> (&table)[N]) {
  struct FromFile {
    const char* section;
    void Text(const char* key, records::Text& out) { frame::ReadTextValue(section, key, out); }
    int32_t Integer(const char* key, int32_t fallback) {
      return frame::ReadIntValue(section, key, fallback);
    }
  };
  records::FillFields(record, table, FromFile{section});
}

// An export's answer for filling the host's record `info` with
// `fill(*info)`: 0 for a null record, else 1 once it is filled (0 where the
// fill throws, as at every export's boundary).
template <typename Record, typename Fill>
int FillForHost(Record* info, Fill&& fill) {
  if (info == nullptr) return 0;
  return frame::Guarded([&] {
    fill(*info);
    return 1;
  });
}

}  // namespace varnholt
