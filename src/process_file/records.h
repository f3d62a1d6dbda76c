/* SPDX-License-Identifier: MIT */
// The three records as tables: each field's key, its member in the record,
// its kind and what a missing key reads as. A fill walks a table in its
// order, the order the library reads the keys in (FillFields), whether from
// the file or from an outline of it. FieldOf and KeyOf name one field by
// its member, for code that shows or measures that field; the command
// prints a whole record in the order its struct declares the fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "process_file/keys.h"
#include "varnholt.h"

namespace varnholt::records {

using Text = char[VARNHOLT_TEXT_SIZE];

// One field: an integer (with the value a missing key reads as) or a text
// (which reads as empty when its key is missing).
template <typename Record>
struct Field {
  const char* key;
  int32_t Record::*integer;
  Text Record::*text;
  int32_t fallback;

  bool is_text() const { return text != nullptr; }
};

template <typename Record>
constexpr Field<Record> IntegerField(const char* key, int32_t Record::*member,
                                     int32_t fallback = 0) {
  return {key, member, nullptr, fallback};
}

template <typename Record>
constexpr Field<Record> TextField(const char* key, Text Record::*member) {
  return {key, nullptr, member, 0};
}

// A module's description: five integers, then eleven texts.
inline constexpr Field<ModuleInvariableInfo> kModuleInvariableInfo[] = {
    IntegerField(keys::kFirstTimeout, &ModuleInvariableInfo::FIRST_TIMEOUT),
    IntegerField(keys::kId, &ModuleInvariableInfo::ID),
    IntegerField(keys::kResultValue, &ModuleInvariableInfo::RESULTVALUE),
    IntegerField(keys::kTimeout, &ModuleInvariableInfo::TIMEOUT),
    IntegerField(keys::kVersion, &ModuleInvariableInfo::VERSION),
    TextField(keys::kCommandLine, &ModuleInvariableInfo::COMMANDLINE),
    TextField(keys::kDescription, &ModuleInvariableInfo::DESCRIPTION),
    TextField(keys::kExePath, &ModuleInvariableInfo::EXEPATH),
    TextField(keys::kGroup, &ModuleInvariableInfo::GROUP),
    TextField(keys::kHardId, &ModuleInvariableInfo::HARDID),
    TextField(keys::kModuleLogFile, &ModuleInvariableInfo::LOGFILE),
    TextField(keys::kName, &ModuleInvariableInfo::NAME),
    TextField(keys::kPacketName, &ModuleInvariableInfo::PACKETNAME),
    TextField(keys::kPacketPath, &ModuleInvariableInfo::PACKETPATH),
    TextField(keys::kType, &ModuleInvariableInfo::TYPE),
    TextField(keys::kSelectPath, &ModuleInvariableInfo::SELECTPATH),
};

// A module's progress counters, in the order they are read...
inline constexpr Field<ModuleChangeInfo> kModuleChangeInfo[] = {
    IntegerField(keys::kFirstRebootCount, &ModuleChangeInfo::FIRST_REBOOT_COUNT),
    IntegerField(keys::kRedayInstall, &ModuleChangeInfo::REDAYINSTALL),
    IntegerField(keys::kRebootCount, &ModuleChangeInfo::REBOOT_COUNT),
};

// The field of `member` in `table`; a member the table lacks does not
// compile.
template <typename Record, std::size_t N, typename Member>
consteval Field<Record> FieldOf(const Field<Record> (&table)[N], Member Record::*member) {
  for (const Field<Record>& f : table) {
    if constexpr (std::is_same_v<Member, int32_t>) {
      if (f.integer == member) return f;
    } else {
      if (f.text == member) return f;
    }
  }
  throw "the table has no such field";
}

// The key of one field, for code that shows a particular field.
template <typename Record, std::size_t N, typename Member>
consteval const char* KeyOf(const Field<Record> (&table)[N], Member Record::*member) {
  return FieldOf(table, member).key;
}

// ...and in the order they are stored.
inline constexpr Field<ModuleChangeInfo> kModuleChangeInfoStored[] = {
    FieldOf(kModuleChangeInfo, &ModuleChangeInfo::REDAYINSTALL),
    FieldOf(kModuleChangeInfo, &ModuleChangeInfo::REBOOT_COUNT),
    FieldOf(kModuleChangeInfo, &ModuleChangeInfo::FIRST_REBOOT_COUNT),
};

// "SYSTEM": four integers, then five texts. "INDEX" reads as 0 here when it
// is missing; the current-module operations then address section "-1".
inline constexpr Field<SystemModuleInfo> kSystemModuleInfo[] = {
    IntegerField(keys::kDebug, &SystemModuleInfo::DEBUG),
    IntegerField(keys::kCount, &SystemModuleInfo::COUNT),
    IntegerField(keys::kIndex, &SystemModuleInfo::INDEX),
    IntegerField(keys::kInstallStatus, &SystemModuleInfo::INSTALLSTATUS),
    TextField(keys::kHotKey, &SystemModuleInfo::HOTKEY),
    TextField(keys::kLanguageId, &SystemModuleInfo::LANGUAGEID),
    TextField(keys::kSystemLogFile, &SystemModuleInfo::LOG_FILE),
    TextField(keys::kRunBeginTest, &SystemModuleInfo::RUN_BEGINTEST),
    TextField(keys::kRunEndTest, &SystemModuleInfo::RUN_ENDTEST),
};

// Fills every field of `record` in the table's order, asking `values` for
// each: `values.Text(key, field)` fills a text field, `values.Integer(key,
// fallback)` gives an integer. Missing keys leave their default, so every
// field is rewritten.
template <typename Record, std::size_t N, typename Values>
void FillFields(Record& record, const Field<Record> (&table)[N], Values&& values) {
  for (const Field<Record>& f : table) {
    if (f.is_text()) {
      values.Text(f.key, record.*f.text);
    } else {
      record.*f.integer = values.Integer(f.key, f.fallback);
    }
  }
}

}  // namespace varnholt::records
