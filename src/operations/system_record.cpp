// The run-wide record of "SYSTEM", and the install status stored there.
#include "frame/boundary.h"
#include "frame/profile_access.h"
#include "operations/record_fields.h"
#include "process_file/keys.h"
#include "varnholt.h"

namespace varnholt {
namespace {

using Info = SystemModuleInfo;

// In the order they are read. "INDEX" reads as 0 here when it is missing,
// unlike the current-module operations, which then address section "-1".
constexpr IntegerField<Info> kIntegers[] = {
    {keys::kDebug, &Info::DEBUG},
    {keys::kCount, &Info::COUNT},
    {keys::kIndex, &Info::INDEX},
    {keys::kInstallStatus, &Info::INSTALLSTATUS},
};
constexpr TextField<Info> kTexts[] = {
    {keys::kHotKey, &Info::HOTKEY},         {keys::kLanguageId, &Info::LANGUAGEID},
    {keys::kSystemLogFile, &Info::LOG_FILE}, {keys::kRunBeginTest, &Info::RUN_BEGINTEST},
    {keys::kRunEndTest, &Info::RUN_ENDTEST},
};

int FillSystemInfo(Info& info) {
  FillRecord<Info>(keys::kSystem, info, kIntegers, kTexts);
  return 1;
}

}  // namespace
}  // namespace varnholt

using varnholt::frame::Guarded;

int VARNHOLT_CALL GetCurrentSystemModuleInfo(SystemModuleInfo* info) {
  if (info == nullptr) return 0;
  return Guarded([&] { return varnholt::FillSystemInfo(*info); });
}

int VARNHOLT_CALL SetInstallStatus(int32_t status) {
  return Guarded([&] {
    return varnholt::frame::WriteIntValue(varnholt::keys::kSystem, varnholt::keys::kInstallStatus,
                                          status);
  });
}
