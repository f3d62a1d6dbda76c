// SPDX-License-Identifier: MIT
// metrics: the runs of several process files in the text format that
// Prometheus scrapes, for the textfile collectors of node_exporter and
// windows_exporter. Every metric is a gauge with the file as its label;
// the families, their help and their order are fixed, since a collector
// that reads two files drops a series whose help differs between them.
#include <sys/stat.h>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "failure.h"
#include "output.h"
#include "replace_file.h"
#include "verbs.h"

namespace varnholt::cli {
namespace {

// What a scrape gets of one file; `read` is false for a file that could
// not be read as a process file, which has its read error alone.
struct Exposed {
  std::string file;
  bool read = false;
  SystemModuleInfo system{};
  int32_t current = 0;
  ModuleInvariableInfo description{};
  ModuleChangeInfo counters{};
  int64_t changed = 0;
};

// The time of the file's last change, in whole Unix seconds.
int64_t ChangedAt(const std::string& path) {
#ifdef _WIN32
  struct _stat64 status {};
  if (_stat64(path.c_str(), &status) != 0) throw FileFailure(path, "", errno);
  return status.st_mtime;
#else
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) throw FileFailure(path, "", errno);
  return status.st_mtim.tv_sec;
#endif
}

// As show reads the file: the same refusals, the same records.
Exposed Read(const std::string& path) {
  const Snapshot file = Snapshot::Load(path);
  RequireProcessFile(path, file);
  Open(path);
  const RunState state = file.Run();
  Exposed run{.file = path, .read = true, .system = state.system, .current = state.current};
  const Snapshot::ModuleRecords module = file.Module(run.current);
  run.description = module.description;
  run.counters = module.counters;
  run.changed = ChangedAt(path);
  return run;
}

// A label value in double quotes: backslash, double quote and line feed
// escaped, and each byte that is not part of valid UTF-8 replaced by
// U+FFFD, since a collector refuses a whole file for one such byte.
std::string LabelValue(std::string_view text) {
  std::string out = "\"";
  while (!text.empty()) {
    const std::size_t length = Utf8Length(text);
    if (length == 0) {
      out += "\xEF\xBF\xBD";
      text.remove_prefix(1);
      continue;
    }
    const char c = text.front();
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '"') {
      out += "\\\"";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out.append(text.substr(0, length));
    }
    text.remove_prefix(length);
  }
  return out + "\"";
}

// Which runs a family has a series of, and with which labels.
enum class Series {
  kEveryFile,     // the file's, also of one that could not be read
  kRead,          // the file's, of a run that was read
  kReadWithName,  // and the current module's NAME
};

struct Family {
  std::string_view name;
  std::string_view help;
  int64_t (*value)(const Exposed&);
  Series series = Series::kRead;
};

// The families in the order they are written. Their names and help are the
// same in every version: change neither.
const Family kFamilies[] = {
    {"varnholt_read_error", "Whether the process file could not be read as one (1) or could (0).",
     [](const Exposed& r) -> int64_t { return r.read ? 0 : 1; }, Series::kEveryFile},
    {"varnholt_run_info",
     "Always 1: the process file and the NAME of its current module, as labels.",
     [](const Exposed&) -> int64_t { return 1; }, Series::kReadWithName},
    {"varnholt_modules", "The run's modules: COUNT of SYSTEM.",
     [](const Exposed& r) -> int64_t { return r.system.COUNT; }},
    {"varnholt_module_index", "The current module: INDEX of SYSTEM, -1 when it is missing.",
     [](const Exposed& r) -> int64_t { return r.current; }},
    {"varnholt_finished",
     "Whether the run is finished (1), INDEX past the last module, or not (0).",
     [](const Exposed& r) -> int64_t { return r.current >= r.system.COUNT; }},
    {"varnholt_install_status", "INSTALLSTATUS of SYSTEM, whose meaning is the host's.",
     [](const Exposed& r) -> int64_t { return r.system.INSTALLSTATUS; }},
    {"varnholt_module_redayinstall", "REDAYINSTALL of the current module.",
     [](const Exposed& r) -> int64_t { return r.counters.REDAYINSTALL; }},
    {"varnholt_module_reboots", "REBOOT_COUNT of the current module.",
     [](const Exposed& r) -> int64_t { return r.counters.REBOOT_COUNT; }},
    {"varnholt_module_first_reboots", "FIRST_REBOOT_COUNT of the current module.",
     [](const Exposed& r) -> int64_t { return r.counters.FIRST_REBOOT_COUNT; }},
    {"varnholt_file_changed_timestamp_seconds",
     "When the process file last changed, in Unix seconds.",
     [](const Exposed& r) -> int64_t { return r.changed; }},
};

std::string Exposition(const std::vector<Exposed>& runs) {
  std::string out;
  for (const Family& f : kFamilies) {
    const std::string name(f.name);
    out += "# HELP " + name + " " + std::string(f.help) + "\n# TYPE " + name + " gauge\n";
    for (const Exposed& run : runs) {
      if (!run.read && f.series != Series::kEveryFile) continue;
      out += name + "{file=" + LabelValue(run.file);
      if (f.series == Series::kReadWithName) out += ",name=" + LabelValue(run.description.NAME);
      out += "} " + std::to_string(f.value(run)) + "\n";
    }
  }
  return out;
}

}  // namespace

int Metrics(const Invocation& call) {
  std::vector<Exposed> runs;
  int worst = kOk;
  for (const std::string& path : call.operands) {
    Exposed run{.file = path};
    worst = std::max(worst, OnFile(path, false, [&] { run = Read(path); }));
    runs.push_back(std::move(run));
  }
  const std::string text = Exposition(runs);
  if (const auto output = call.given.find("--output"); output != call.given.end()) {
    ReplaceByRename(output->second, text);
  } else {
#ifdef _WIN32
    // Line feeds alone, as on Linux: `metrics > run.prom` gives the bytes
    // that --output writes.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    Print(text);
  }
  return worst;
}

}  // namespace varnholt::cli
