/* SPDX-License-Identifier: MIT */
// Filling a record from one section of the process file: one profile read
// per field, in the order of the record's table.
#pragma once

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

}  // namespace varnholt
