// SPDX-License-Identifier: MIT
// A module's progress counters, and the advance rule that moves the run on.
#include <cstdint>

#include "frame/boundary.h"
#include "frame/profile_access.h"
#include "operations/record_fields.h"
#include "process_file/keys.h"
#include "process_file/sections.h"
#include "profile/platform_error.h"
#include "varnholt.h"

namespace varnholt {
namespace {

void FillChangeInfo(int32_t index, ModuleChangeInfo& info) {
  FillRecord(ModuleSectionName(index).text, info, records::kModuleChangeInfo);
}

// "REDAYINSTALL" 4 ends the module's turn; 3 does so only without reboots.
bool Advances(const ModuleChangeInfo& info) {
  return info.REDAYINSTALL == 4 ||
         (info.REDAYINSTALL == 3 && info.REBOOT_COUNT == 0 && info.FIRST_REBOOT_COUNT == 0);
}

int StoreChangeInfo(const ModuleChangeInfo& info) {
  const int32_t index = ReadCurrentIndex();
  const SectionName section = ModuleSectionName(index);
  // The first write that fails ends the call; the ones before it stay.
  for (const records::Field<ModuleChangeInfo>& f : records::kModuleChangeInfoStored) {
    if (!frame::WriteIntValue(section.text, f.key, info.*f.integer)) return 0;
  }
  if (!Advances(info)) return 1;
  // Past the largest index the next one would wrap to the most negative,
  // turning a finished run into one before its first module. Nothing else
  // compares the index with "COUNT".
  if (index == INT32_MAX) {
    profile::RecordOverflow();
    return 0;
  }
  return frame::WriteIntValue(keys::kSystem, keys::kIndex, index + 1) ? 1 : 0;
}

}  // namespace
}  // namespace varnholt

using varnholt::FillChangeInfo;
using varnholt::FillForHost;
using varnholt::frame::Guarded;

int VARNHOLT_CALL GetModuleChangeInfo(int32_t index, ModuleChangeInfo* info) {
  return FillForHost(info, [&](ModuleChangeInfo& out) { FillChangeInfo(index, out); });
}

int VARNHOLT_CALL GetCurrentModuleChangeInfo(ModuleChangeInfo* info) {
  return FillForHost(
      info, [](ModuleChangeInfo& out) { FillChangeInfo(varnholt::ReadCurrentIndex(), out); });
}

int VARNHOLT_CALL SetCurrentModuleChangeInfo(const ModuleChangeInfo* info) {
  if (info == nullptr) return 0;
  return Guarded([&] { return varnholt::StoreChangeInfo(*info); });
}
