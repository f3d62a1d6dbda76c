// SPDX-License-Identifier: MIT
// A module's fixed description, read field by field from its section.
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

using varnholt::FillForHost;
using varnholt::FillInvariableInfo;

int VARNHOLT_CALL GetModuleInvariableInfo(int32_t index, ModuleInvariableInfo* info) {
  return FillForHost(info, [&](ModuleInvariableInfo& out) { FillInvariableInfo(index, out); });
}

int VARNHOLT_CALL GetCurrentModuleInvariableInfo(ModuleInvariableInfo* info) {
  return FillForHost(info, [](ModuleInvariableInfo& out) {
    FillInvariableInfo(varnholt::ReadCurrentIndex(), out);
  });
}
