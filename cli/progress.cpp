// SPDX-License-Identifier: MIT
// progress and status: the two verbs that store the run's state through the
// library's writers, and progress's put-back when a write fails.
#include <cerrno>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "decimal.h"
#include "failure.h"
#include "output.h"
#include "process_file/keys.h"
#include "process_file/records.h"
#include "process_file/sections.h"
#include "profile/platform_error.h"
#include "profile/profile.h"
#include "verbs.h"

namespace varnholt::cli {
namespace {

std::string Describe(int32_t index) {
  ModuleInvariableInfo module{};
  GetModuleInvariableInfo(index, &module);
  return "module " + std::to_string(index) +
         (module.NAME[0] ? " (" + Printable(module.NAME) + ")" : "");
}

// A key that progress writes.
struct Written {
  std::string section;
  const char* key;
};

// A key's value as written, or nothing when it reads as missing.
std::optional<std::string_view> ValueIn(const Snapshot& file, const Written& w) {
  const auto key = file.Key(w.section, w.key);
  return key && key->has_value ? std::optional(key->value) : std::nullopt;
}

std::string Shown(std::optional<std::string_view> value) {
  return value ? Quoted(*value) : "missing";
}

// After a failed progress: writes back each key that no longer reads as it
// did, and says whether the file is now byte for byte as it was.
std::string PutBack(const std::string& path, const Snapshot& before, int32_t index) {
  std::vector<Written> written;
  for (const auto& f : records::kModuleChangeInfoStored) {
    written.push_back({ModuleSectionName(index).text, f.key});
  }
  written.push_back({keys::kSystem, keys::kIndex});
  // Each key whose value in `now` is not the one it had before, with both.
  const auto changes = [&](const Snapshot& now, auto&& each) {
    for (const Written& w : written) {
      const auto was = ValueIn(before, w);
      const auto is = ValueIn(now, w);
      if (was != is) each(w, was, is);
    }
  };
  changes(Snapshot::Load(path), [&](const Written& w, auto was, auto) {
    if (was) profile::WriteText(w.section.c_str(), w.key, std::string(*was).c_str(), path.c_str());
  });
  const Snapshot after = Snapshot::Load(path);
  if (after.text() == before.text()) return "the file is as it was";
  std::string differ;
  changes(after, [&](const Written& w, auto was, auto is) {
    differ += "; " + std::string(w.key) + " of [" + w.section + "] is " + Shown(is) + ", was " +
              Shown(was);
  });
  return "the file is not as it was" + differ;
}

}  // namespace

std::string ProgressTooMany(const Invocation& call) {
  const std::string& module = call.operands[1];
  if (!ParseDecimal(module)) return "";
  std::string forms;
  for (std::size_t i = 0; i < CounterOptions().size(); ++i) {
    const auto given = call.given.find(CounterOptions()[i]);
    if (given == call.given.end()) continue;
    forms += std::string(forms.empty() ? "" : "; ") + "varnholt set " + call.operands[0] + " " +
             module + " " + records::kModuleChangeInfoStored[i].key + " " + given->second;
  }
  return ": progress stores the current module's counters; those of module " + module +
         " are set one by one: " + forms;
}

int Progress(const Invocation& call) {
  const std::string& path = call.operands[0];
  std::vector<std::pair<const records::Field<ModuleChangeInfo>*, int32_t>> given;
  for (const auto& f : records::kModuleChangeInfo) {
    const std::string option = OptionFor(f.key);
    if (call.Has(option)) given.emplace_back(&f, Number(option, call.given.at(option)));
  }
  const Snapshot before = Snapshot::Load(path);
  RequireProcessFile(path, before);
  const std::string library_path = Open(path);
  const int32_t index = ReadCurrentIndex();
  ModuleChangeInfo counters{};
  GetModuleChangeInfo(index, &counters);
  for (const auto& [field, value] : given) counters.*field->integer = value;
  const std::string stored = " " + CountersText(counters);
  errno = 0;
  if (SetCurrentModuleChangeInfo(&counters) != 1) {
    const int cause = errno;
    if (profile::OverflowRecorded()) {
      throw Trouble(path + ": " + Describe(index) + ": stored" + stored + ", but " + keys::kIndex +
                    " " + std::to_string(index) + " is the largest index: the run cannot move on");
    }
    throw Trouble(path + ": the counters were not stored: " + Reason(cause) + "; " +
                  PutBack(library_path, before, index));
  }
  const int32_t after = ReadCurrentIndex();
  Stored(path, stored.substr(1));
  // As the library does, a finished run still stores; the output says so.
  const RunState run = before.Run();
  const std::string moved = after == index ? "stays at " + Describe(index)
                            : after >= run.system.COUNT
                                ? "moved on past the last module: the run is finished"
                                : "moved on to " + Describe(after);
  Print(Position(run).value_or("") + Describe(index) + ": stored" + stored + "\n" + moved + "\n");
  return kOk;
}

namespace {

// Whether `operand`, the second of two, is what 1.2.0 took for N and
// stored: it starts with a digit or a sign after blanks, or is blank.
bool WasStatusValue(const std::string& operand) {
  const std::size_t first = operand.find_first_not_of(" \t");
  return first == std::string::npos || operand[first] == '-' || operand[first] == '+' ||
         (operand[first] >= '0' && operand[first] <= '9');
}

}  // namespace

// Reading and storing have forms of their own, so that no file name (a
// file named "5" that a glob brings in) can turn a read into a write.
int Status(const Invocation& call) {
  if (!call.Has("--set")) {
    if (call.operands.size() == 2 && WasStatusValue(call.operands[1])) {
      throw Usage("status FILE N no longer stores: status --set N FILE does; a file named " +
                  Quoted(call.operands[1]) + " is read as ./" + Printable(call.operands[1]));
    }
    return ShowStatus(call);
  }
  if (call.Has("--json")) throw Usage("status does not take --json with --set");
  if (call.operands.size() != 1) throw Usage("status --set N stores into one FILE");
  const std::string& path = call.operands[0];
  const int32_t status = Number("--set", call.given.at("--set"));
  const Snapshot file = Snapshot::Load(path);
  RequireProcessFile(path, file);
  Open(path);
  errno = 0;
  if (SetInstallStatus(status) == 0) throw FileFailure(path, "INSTALLSTATUS not stored", errno);
  const std::string stored = std::string(keys::kInstallStatus) + "=" + std::to_string(status);
  Stored(path, stored);
  Print(stored + "\n");
  return kOk;
}

}  // namespace varnholt::cli
