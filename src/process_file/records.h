// The three records as tables: each field's key, where it lives in the
// record, its kind and what a missing key reads as. Filling, printing and
// benchmarking a record all walk these tables, in the order a fill reads.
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
constexpr Field<Record> Integer(const char* key, int32_t Record::*member, int32_t fallback = 0) {
  return {key, member, nullptr, fallback};
}

template <typename Record>
constexpr Field<Record> TextOf(const char* key, Text Record::*member) {
  return {key, nullptr, member, 0};
}

// A module's description: five integers, then eleven texts.
inline constexpr Field<ModuleInvariableInfo> kModuleInvariableInfo[] = {
    Integer(keys::kFirstTimeout, &ModuleInvariableInfo::FIRST_TIMEOUT),
    Integer(keys::kId, &ModuleInvariableInfo::ID),
    Integer(keys::kResultValue, &ModuleInvariableInfo::RESULTVALUE),
    Integer(keys::kTimeout, &ModuleInvariableInfo::TIMEOUT),
    Integer(keys::kVersion, &ModuleInvariableInfo::VERSION),
    TextOf(keys::kCommandLine, &ModuleInvariableInfo::COMMANDLINE),
    TextOf(keys::kDescription, &ModuleInvariableInfo::DESCRIPTION),
    TextOf(keys::kExePath, &ModuleInvariableInfo::EXEPATH),
    TextOf(keys::kGroup, &ModuleInvariableInfo::GROUP),
    TextOf(keys::kHardId, &ModuleInvariableInfo::HARDID),
    TextOf(keys::kModuleLogFile, &ModuleInvariableInfo::LOGFILE),
    TextOf(keys::kName, &ModuleInvariableInfo::NAME),
    TextOf(keys::kPacketName, &ModuleInvariableInfo::PACKETNAME),
    TextOf(keys::kPacketPath, &ModuleInvariableInfo::PACKETPATH),
    TextOf(keys::kType, &ModuleInvariableInfo::TYPE),
    TextOf(keys::kSelectPath, &ModuleInvariableInfo::SELECTPATH),
};

// A module's progress counters, in the order they are read...
inline constexpr Field<ModuleChangeInfo> kModuleChangeInfo[] = {
    Integer(keys::kFirstRebootCount, &ModuleChangeInfo::FIRST_REBOOT_COUNT),
    Integer(keys::kRedayInstall, &ModuleChangeInfo::REDAYINSTALL),
    Integer(keys::kRebootCount, &ModuleChangeInfo::REBOOT_COUNT),
};

// ...and in the order they are stored.
inline constexpr Field<ModuleChangeInfo> kModuleChangeInfoStored[] = {
    kModuleChangeInfo[1],
    kModuleChangeInfo[2],
    kModuleChangeInfo[0],
};

// "SYSTEM": four integers, then five texts. "INDEX" reads as 0 here when it
// is missing; the current-module operations then address section "-1".
inline constexpr Field<SystemModuleInfo> kSystemModuleInfo[] = {
    Integer(keys::kDebug, &SystemModuleInfo::DEBUG),
    Integer(keys::kCount, &SystemModuleInfo::COUNT),
    Integer(keys::kIndex, &SystemModuleInfo::INDEX),
    Integer(keys::kInstallStatus, &SystemModuleInfo::INSTALLSTATUS),
    TextOf(keys::kHotKey, &SystemModuleInfo::HOTKEY),
    TextOf(keys::kLanguageId, &SystemModuleInfo::LANGUAGEID),
    TextOf(keys::kSystemLogFile, &SystemModuleInfo::LOG_FILE),
    TextOf(keys::kRunBeginTest, &SystemModuleInfo::RUN_BEGINTEST),
    TextOf(keys::kRunEndTest, &SystemModuleInfo::RUN_ENDTEST),
};

// The key of one field of a table, for code that shows a particular field;
// a member the table lacks does not compile.
template <typename Record, std::size_t N, typename Member>
consteval const char* KeyOf(const Field<Record> (&table)[N], Member Record::*member) {
  for (const Field<Record>& f : table) {
    if constexpr (std::is_same_v<Member, int32_t>) {
      if (f.integer == member) return f.key;
    } else {
      if (f.text == member) return f.key;
    }
  }
  throw "the table has no such field";
}

}  // namespace varnholt::records
