// varnholt: look after an installation run's process file from the shell.
// A host like any other: it goes through the library's exported functions.
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "output.h"
#include "process_file/keys.h"
#include "varnholt.h"

namespace varnholt::cli {
namespace {

constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

constexpr char kUsageText[] =
    "usage: varnholt show FILE [--json]\n"
    "       varnholt module FILE [INDEX] [--json]\n"
    "       varnholt progress FILE --redayinstall N [--reboot-count N] [--first-reboot-count N]\n"
    "       varnholt status FILE N\n"
    "       varnholt --help | --version\n";

constexpr char kHelpText[] =
    "Shows and updates the process file of an installation run.\n"
    "\n"
    "  show FILE         the run-wide record and a table of the modules\n"
    "  module FILE [N]   the description and counters of module N (default: the current one)\n"
    "  progress FILE     store the current module's counters; the run moves on when\n"
    "                    REDAYINSTALL is 4, or 3 with both reboot counters 0\n"
    "  status FILE N     store the install status\n"
    "\n"
    "  --json            machine-readable output for show and module\n"
    "\n"
    "Exit status: 0 on success, 1 when an operation fails, 2 on a usage error.\n";

struct Failure {
  int code;
  std::string message;
};

Failure Usage(const std::string& message) {
  return {kUsage, message};
}

std::optional<int32_t> ParseNumber(const std::string& text) {
  if (text.empty()) return std::nullopt;
  errno = 0;
  char* end = nullptr;
  const long long value = std::strtoll(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(value);
}

int32_t Number(const std::string& option, const std::string& text) {
  const auto value = ParseNumber(text);
  if (!value) throw Usage(option + ": '" + text + "' is not a 32-bit integer");
  return *value;
}

// The library reads a missing file as defaults and would create it on a
// write; a person means an existing file, so say so instead.
void Open(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) throw Failure{kFailed, path + ": " + std::strerror(errno)};
  if (!S_ISREG(status.st_mode)) throw Failure{kFailed, path + ": not a file"};
  if (LoadFile(path.c_str()) != 1) {
    throw Failure{kFailed,
                  path + ": path longer than " + std::to_string(VARNHOLT_MAX_PATH) + " characters"};
  }
}

SystemModuleInfo System() {
  SystemModuleInfo info{};
  GetCurrentSystemModuleInfo(&info);
  return info;
}

std::vector<Field> SystemFields(const SystemModuleInfo& s) {
  return {Integer(keys::kIndex, s.Index),
          Integer(keys::kCount, s.Count),
          Integer(keys::kInstallStatus, s.InstallStatus),
          Integer(keys::kDebug, s.Debug),
          Text(keys::kSystemLogFile, s.LogFile),
          Text(keys::kHotKey, s.HotKey),
          Text(keys::kLanguageId, s.LanguageId),
          Text(keys::kRunBeginTest, s.RunBeginTest),
          Text(keys::kRunEndTest, s.RunEndTest)};
}

std::vector<Field> ModuleFields(const ModuleInvariableInfo& m, const ModuleChangeInfo& c) {
  return {Text(keys::kName, m.Name),
          Text(keys::kGroup, m.Group),
          Text(keys::kType, m.Type),
          Integer(keys::kId, m.Id),
          Text(keys::kHardId, m.HardId),
          Text(keys::kDescription, m.Description),
          Text(keys::kExePath, m.ExePath),
          Text(keys::kCommandLine, m.CommandLine),
          Text(keys::kPacketName, m.PacketName),
          Text(keys::kPacketPath, m.PacketPath),
          Text(keys::kSelectPath, m.SelectPath),
          Text(keys::kModuleLogFile, m.LogFile),
          Integer(keys::kTimeout, m.Timeout),
          Integer(keys::kFirstTimeout, m.FirstTimeout),
          Integer(keys::kResultValue, m.ResultValue),
          Integer(keys::kVersion, m.Version),
          Integer(keys::kRebootCount, c.RebootCount),
          Integer(keys::kFirstRebootCount, c.FirstRebootCount),
          Integer(keys::kRedayInstall, c.RedayInstall)};
}

std::string Row(const std::vector<std::string>& cells) {
  static constexpr int widths[] = {3, 26, 8, 13, 19, 12};
  std::string row;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    std::string cell = cells[i];
    if (i + 1 < cells.size()) cell.resize(std::max<std::size_t>(cell.size() + 1, widths[i]), ' ');
    row += cell;
  }
  return row;
}

int Show(const std::string& path, bool json) {
  Open(path);
  const SystemModuleInfo system = System();
  const bool finished = system.Index >= system.Count;
  std::string table = Row({"  #", keys::kName, keys::kType, keys::kRebootCount,
                           keys::kFirstRebootCount, keys::kRedayInstall}) +
                      "\n";
  std::vector<JsonObject> modules;
  for (int32_t i = 0; i < system.Count; ++i) {
    ModuleInvariableInfo module{};
    ModuleChangeInfo change{};
    GetModuleInvariableInfo(i, &module);
    GetModuleChangeInfo(i, &change);
    const bool current = i == system.Index;
    table += Row({(current ? "> " : "  ") + std::to_string(i), module.Name, module.Type,
                  std::to_string(change.RebootCount), std::to_string(change.FirstRebootCount),
                  std::to_string(change.RedayInstall)}) +
             "\n";
    modules.push_back(JsonObject()
                          .Add(Integer("index", i))
                          .Add("current", current)
                          .Add({Text(keys::kName, module.Name), Text(keys::kType, module.Type),
                                Integer(keys::kRebootCount, change.RebootCount),
                                Integer(keys::kFirstRebootCount, change.FirstRebootCount),
                                Integer(keys::kRedayInstall, change.RedayInstall)}));
  }
  if (json) {
    const JsonObject out = JsonObject()
                               .Add(keys::kSystem, JsonObject().Add(SystemFields(system)))
                               .Add("finished", finished)
                               .Add("modules", modules);
    std::printf("%s\n", out.str().c_str());
    return kOk;
  }
  std::printf("Process file %s\n%s\n%s", path.c_str(), TextLines(SystemFields(system)).c_str(),
              table.c_str());
  if (finished) {
    std::printf("\nRun finished: INDEX %d is past the last module.\n", system.Index);
  }
  return kOk;
}

int Module(const std::string& path, std::optional<int32_t> index, bool json) {
  Open(path);
  ModuleInvariableInfo module{};
  ModuleChangeInfo change{};
  const int32_t shown = index ? *index : System().Index;
  if (index) {
    GetModuleInvariableInfo(*index, &module);
    GetModuleChangeInfo(*index, &change);
  } else {
    GetCurrentModuleInvariableInfo(&module);
    GetCurrentModuleChangeInfo(&change);
  }
  const std::vector<Field> fields = ModuleFields(module, change);
  if (json) {
    std::printf("%s\n", JsonObject().Add(Integer("index", shown)).Add(fields).str().c_str());
  } else {
    std::printf("Module %d%s of %s\n%s", shown, index ? "" : " (current)", path.c_str(),
                TextLines(fields).c_str());
  }
  return kOk;
}

std::string Describe(int32_t index) {
  ModuleInvariableInfo module{};
  GetModuleInvariableInfo(index, &module);
  return "module " + std::to_string(index) +
         (module.Name[0] ? " (" + std::string(module.Name) + ")" : "");
}

int Progress(const std::string& path, const ModuleChangeInfo& counters) {
  Open(path);
  const int32_t before = System().Index;
  if (SetCurrentModuleChangeInfo(&counters) != 1) {
    throw Failure{kFailed, path + ": could not store the counters"};
  }
  const int32_t after = System().Index;
  std::printf("%s: stored REDAYINSTALL=%d REBOOT_COUNT=%d FIRST_REBOOT_COUNT=%d\n",
              Describe(before).c_str(), counters.RedayInstall, counters.RebootCount,
              counters.FirstRebootCount);
  if (after != before) {
    std::printf("moved on to %s\n", Describe(after).c_str());
  } else {
    std::printf("stays at %s\n", Describe(before).c_str());
  }
  return kOk;
}

int Status(const std::string& path, int32_t status) {
  Open(path);
  if (SetInstallStatus(status) == 0) throw Failure{kFailed, path + ": could not store the status"};
  std::printf("INSTALLSTATUS=%d\n", status);
  return kOk;
}

int Run(std::vector<std::string> args) {
  bool json = false;
  std::vector<std::string> words;
  ModuleChangeInfo counters{};
  bool have_reday = false;
  bool have_counters = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const auto next = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw Usage(a + " needs a value");
      return args[++i];
    };
    if (a == "--help" || a == "-h") {
      std::fputs(kUsageText, stdout);
      std::fputs("\n", stdout);
      std::fputs(kHelpText, stdout);
      return kOk;
    } else if (a == "--version") {
      std::printf("varnholt %d.%d.%d\n", VARNHOLT_VERSION_MAJOR, VARNHOLT_VERSION_MINOR,
                  VARNHOLT_VERSION_PATCH);
      return kOk;
    } else if (a == "--json") {
      json = true;
    } else if (a == "--redayinstall") {
      counters.RedayInstall = Number(a, next());
      have_reday = have_counters = true;
    } else if (a == "--reboot-count") {
      counters.RebootCount = Number(a, next());
      have_counters = true;
    } else if (a == "--first-reboot-count") {
      counters.FirstRebootCount = Number(a, next());
      have_counters = true;
    } else if (a.size() > 1 && a[0] == '-' && !ParseNumber(a)) {
      throw Usage("unknown option " + a);
    } else {
      words.push_back(a);
    }
  }
  if (words.size() < 2) throw Usage("");
  const std::string& verb = words[0];
  const std::string& path = words[1];
  const bool writes = verb == "progress" || verb == "status";
  if (json && writes) throw Usage("--json goes with show and module");
  if (verb != "progress" && have_counters) {
    throw Usage("counter options go with progress");
  }
  if (verb == "show" && words.size() == 2) return Show(path, json);
  if (verb == "module" && words.size() <= 3) {
    return Module(path, words.size() == 3 ? std::optional(Number("INDEX", words[2])) : std::nullopt,
                  json);
  }
  if (verb == "progress" && words.size() == 2) {
    if (!have_reday) throw Usage("progress needs --redayinstall");
    return Progress(path, counters);
  }
  if (verb == "status" && words.size() == 3) return Status(path, Number("status", words[2]));
  throw Usage("");
}

}  // namespace
}  // namespace varnholt::cli

int main(int argc, char** argv) {
  using namespace varnholt::cli;
  try {
    return Run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const Failure& failure) {
    if (!failure.message.empty()) std::fprintf(stderr, "varnholt: %s\n", failure.message.c_str());
    if (failure.code == kUsage) std::fputs(kUsageText, stderr);
    return failure.code;
  }
}
