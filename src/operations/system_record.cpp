// SPDX-License-Identifier: MIT
// The run-wide record of "SYSTEM", and the install status stored there.
#include "frame/boundary.h"
#include "frame/profile_access.h"
#include "operations/record_fields.h"
#include "process_file/keys.h"
#include "varnholt.h"

namespace varnholt {
namespace {

// Fills the record by walking kSystemModuleInfo, one read per key, so a missing INDEX comes back
// as 0, not the -1 ReadCurrentIndex gives.
void FillSystemInfo(SystemModuleInfo& info) {
  FillRecord(keys::kSystem, info, records::kSystemModuleInfo);
}

}  // namespace
}  // namespace varnholt

using varnholt::FillForHost;
using varnholt::FillSystemInfo;
using varnholt::frame::Guarded;

int VARNHOLT_CALL GetCurrentSystemModuleInfo(SystemModuleInfo* info) {
  return FillForHost(info, [](SystemModuleInfo& out) { FillSystemInfo(out); });
}

int VARNHOLT_CALL SetInstallStatus(int32_t status) {
  return Guarded([&] {
    // The status is stored unchecked as decimal text, 3 as "3"; a failed write and a throw both
    // return 0.
    return varnholt::frame::WriteIntValue(varnholt::keys::kSystem, varnholt::keys::kInstallStatus,
                                          status);
  });
}
