// varnholt: look after an installation run's process file from the shell.
// A host like any other: it goes through the library's exported functions.
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "output.h"
#include "process_file/keys.h"
#include "process_file/records.h"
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
// write; a person means an existing file, so say so instead. The path goes
// to the library absolute: on Windows a bare file name would otherwise be
// looked up in the Windows folder, not in the current one.
void Open(const std::string& given) {
  struct stat status {};
  if (stat(given.c_str(), &status) != 0)
    throw Failure{kFailed, given + ": " + std::strerror(errno)};
  if (!S_ISREG(status.st_mode)) throw Failure{kFailed, given + ": not a file"};
  const std::string path = std::filesystem::absolute(given).string();
  if (LoadFile(path.c_str()) != 1) {
    throw Failure{kFailed, given + ": absolute path longer than " +
                               std::to_string(VARNHOLT_MAX_PATH) + " characters"};
  }
}

SystemModuleInfo System() {
  SystemModuleInfo info{};
  GetCurrentSystemModuleInfo(&info);
  return info;
}

// A record's fields in the order of its table.
template <typename Record, std::size_t N>
void AddFields(std::vector<Field>& out, const Record& record,
               const records::Field<Record> (&table)[N]) {
  for (const records::Field<Record>& f : table) {
    out.push_back(f.is_text() ? Text(f.key, record.*f.text) : Integer(f.key, record.*f.integer));
  }
}

std::vector<Field> SystemFields(const SystemModuleInfo& s) {
  std::vector<Field> fields;
  AddFields(fields, s, records::kSystemModuleInfo);
  return fields;
}

std::vector<Field> ModuleFields(const ModuleInvariableInfo& m, const ModuleChangeInfo& c) {
  std::vector<Field> fields;
  AddFields(fields, m, records::kModuleInvariableInfo);
  AddFields(fields, c, records::kModuleChangeInfo);
  return fields;
}

// The keys of the fields that the table of modules shows.
constexpr const char* kNameKey =
    records::KeyOf(records::kModuleInvariableInfo, &ModuleInvariableInfo::NAME);
constexpr const char* kTypeKey =
    records::KeyOf(records::kModuleInvariableInfo, &ModuleInvariableInfo::TYPE);
constexpr const char* kRebootKey =
    records::KeyOf(records::kModuleChangeInfo, &ModuleChangeInfo::REBOOT_COUNT);
constexpr const char* kFirstRebootKey =
    records::KeyOf(records::kModuleChangeInfo, &ModuleChangeInfo::FIRST_REBOOT_COUNT);
constexpr const char* kRedayKey =
    records::KeyOf(records::kModuleChangeInfo, &ModuleChangeInfo::REDAYINSTALL);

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
  const bool finished = system.INDEX >= system.COUNT;
  std::string table =
      Row({"  #", kNameKey, kTypeKey, kRebootKey, kFirstRebootKey, kRedayKey}) + "\n";
  std::vector<JsonObject> modules;
  for (int32_t i = 0; i < system.COUNT; ++i) {
    ModuleInvariableInfo module{};
    ModuleChangeInfo change{};
    GetModuleInvariableInfo(i, &module);
    GetModuleChangeInfo(i, &change);
    const bool current = i == system.INDEX;
    table += Row({(current ? "> " : "  ") + std::to_string(i), module.NAME, module.TYPE,
                  std::to_string(change.REBOOT_COUNT), std::to_string(change.FIRST_REBOOT_COUNT),
                  std::to_string(change.REDAYINSTALL)}) +
             "\n";
    modules.push_back(JsonObject()
                          .Add(Integer("index", i))
                          .Add("current", current)
                          .Add({Text(kNameKey, module.NAME), Text(kTypeKey, module.TYPE),
                                Integer(kRebootKey, change.REBOOT_COUNT),
                                Integer(kFirstRebootKey, change.FIRST_REBOOT_COUNT),
                                Integer(kRedayKey, change.REDAYINSTALL)}));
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
    std::printf("\nRun finished: INDEX %d is past the last module.\n", system.INDEX);
  }
  return kOk;
}

int Module(const std::string& path, std::optional<int32_t> index, bool json) {
  Open(path);
  ModuleInvariableInfo module{};
  ModuleChangeInfo change{};
  const int32_t shown = index ? *index : System().INDEX;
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
         (module.NAME[0] ? " (" + std::string(module.NAME) + ")" : "");
}

int Progress(const std::string& path, const ModuleChangeInfo& counters) {
  Open(path);
  const int32_t before = System().INDEX;
  if (SetCurrentModuleChangeInfo(&counters) != 1) {
    throw Failure{kFailed, path + ": could not store the counters"};
  }
  const int32_t after = System().INDEX;
  std::printf("%s: stored REDAYINSTALL=%d REBOOT_COUNT=%d FIRST_REBOOT_COUNT=%d\n",
              Describe(before).c_str(), counters.REDAYINSTALL, counters.REBOOT_COUNT,
              counters.FIRST_REBOOT_COUNT);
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
      counters.REDAYINSTALL = Number(a, next());
      have_reday = have_counters = true;
    } else if (a == "--reboot-count") {
      counters.REBOOT_COUNT = Number(a, next());
      have_counters = true;
    } else if (a == "--first-reboot-count") {
      counters.FIRST_REBOOT_COUNT = Number(a, next());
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
