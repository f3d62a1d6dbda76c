// A module's fixed description, read field by field from its section.
#include "frame/boundary.h"
#include "operations/record_fields.h"
#include "process_file/keys.h"
#include "process_file/sections.h"
#include "varnholt.h"

namespace varnholt {
namespace {

using Info = ModuleInvariableInfo;

// In the order they are read.
constexpr IntegerField<Info> kIntegers[] = {
    {keys::kFirstTimeout, &Info::FIRST_TIMEOUT}, {keys::kId, &Info::ID},
    {keys::kResultValue, &Info::RESULTVALUE},   {keys::kTimeout, &Info::TIMEOUT},
    {keys::kVersion, &Info::VERSION},
};
constexpr TextField<Info> kTexts[] = {
    {keys::kCommandLine, &Info::COMMANDLINE},
    {keys::kDescription, &Info::DESCRIPTION},
    {keys::kExePath, &Info::EXEPATH},
    {keys::kGroup, &Info::GROUP},
    {keys::kHardId, &Info::HARDID},
    {keys::kModuleLogFile, &Info::LOGFILE},
    {keys::kName, &Info::NAME},
    {keys::kPacketName, &Info::PACKETNAME},
    {keys::kPacketPath, &Info::PACKETPATH},
    {keys::kType, &Info::TYPE},
    {keys::kSelectPath, &Info::SELECTPATH},
};

int FillInvariableInfo(int32_t index, Info& info) {
  FillRecord<Info>(ModuleSectionName(index).text, info, kIntegers, kTexts);
  return 1;
}

}  // namespace
}  // namespace varnholt

using varnholt::frame::Guarded;

int VARNHOLT_CALL GetModuleInvariableInfo(int32_t index, ModuleInvariableInfo* info) {
  if (info == nullptr) return 0;
  return Guarded([&] { return varnholt::FillInvariableInfo(index, *info); });
}

int VARNHOLT_CALL GetCurrentModuleInvariableInfo(ModuleInvariableInfo* info) {
  if (info == nullptr) return 0;
  return Guarded([&] { return varnholt::FillInvariableInfo(varnholt::ReadCurrentIndex(), *info); });
}
