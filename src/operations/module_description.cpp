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
    {keys::kFirstTimeout, &Info::FirstTimeout}, {keys::kId, &Info::Id},
    {keys::kResultValue, &Info::ResultValue},   {keys::kTimeout, &Info::Timeout},
    {keys::kVersion, &Info::Version},
};
constexpr TextField<Info> kTexts[] = {
    {keys::kCommandLine, &Info::CommandLine},
    {keys::kDescription, &Info::Description},
    {keys::kExePath, &Info::ExePath},
    {keys::kGroup, &Info::Group},
    {keys::kHardId, &Info::HardId},
    {keys::kModuleLogFile, &Info::LogFile},
    {keys::kName, &Info::Name},
    {keys::kPacketName, &Info::PacketName},
    {keys::kPacketPath, &Info::PacketPath},
    {keys::kType, &Info::Type},
    {keys::kSelectPath, &Info::SelectPath},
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
