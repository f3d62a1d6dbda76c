// SPDX-License-Identifier: MIT
// A module's fixed description, read field by field from its section.
#include "frame/boundary.h"
#include "operations/record_fields.h"
#include "process_file/sections.h"
#include "varnholt.h"

namespace varnholt {
namespace {

void FillInvariableInfo(int32_t index, ModuleInvariableInfo& info) {
  FillRecord(ModuleSectionName(index).text, info, records::kModuleInvariableInfo);
}

}  // namespace
}  // namespace varnholt

using varnholt::frame::Guarded;

int VARNHOLT_CALL GetModuleInvariableInfo(int32_t index, ModuleInvariableInfo* info) {
  if (info == nullptr) return 0;
  return Guarded([&] {
    varnholt::FillInvariableInfo(index, *info);
    return 1;
  });
}

int VARNHOLT_CALL GetCurrentModuleInvariableInfo(ModuleInvariableInfo* info) {
  if (info == nullptr) return 0;
  return Guarded([&] {
    varnholt::FillInvariableInfo(varnholt::ReadCurrentIndex(), *info);
    return 1;
  });
}
