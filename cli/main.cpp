// varnholt: look after an installation run's process file from the shell.
// module, progress and status go through the library's exported functions;
// get, set and progress's put-back use the profile functions of
// src/profile/ for any key; show and check read the file whole, once,
// through the engine's outline.
#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "arguments.h"
#include "check.h"
#include "failure.h"
#include "output.h"
#include "process_file/keys.h"
#include "process_file/records.h"
#include "process_file/sections.h"
#include "profile/profile.h"
#include "profile/write_rules.h"
#include "snapshot.h"
#include "varnholt.h"

namespace varnholt::cli {
namespace {

constexpr char kHelpText[] =
    "Shows, checks and updates the process file of an installation run.\n"
    "\n"
    "  show FILE          SYSTEM, then modules 0 to COUNT-1; \"> \" marks the current\n"
    "                     module, and a run of modules without a section is one line\n"
    "  module FILE [N]    the description and counters of module N (default: the\n"
    "                     current one), and whether it has a section\n"
    "  progress FILE      store the current module's counters; those not given keep\n"
    "                     their values. The run moves on when REDAYINSTALL is 4, or 3\n"
    "                     with both reboot counters 0; past the last module the run\n"
    "                     is finished, and progress says so. When a write fails,\n"
    "                     what was changed is put back, and the message says\n"
    "                     whether the file is as it was\n"
    "  status FILE N      store INSTALLSTATUS\n"
    "  check FILE         report the file's traps, one per line:\n"
    "                     FILE:LINE: error|warning: message\n"
    "  get FILE SECTION KEY\n"
    "                     print a value as the library reads a text (at most 259\n"
    "                     characters); exit 1 when the key is missing\n"
    "  set FILE SECTION KEY VALUE\n"
    "                     store a value; every other byte of the file stays. A value\n"
    "                     that would not read back as given (blanks around it, one\n"
    "                     pair of quotes around it, over 259 characters, a line\n"
    "                     break) is refused as a usage error\n"
    "\n"
    "  --json             JSON output for show, module, check and get\n"
    "  --                 every argument after it is an operand\n"
    "\n"
    "FILE must be an existing file; show, module, progress and status refuse one\n"
    "that is no process file (UTF-16, empty, binary, or without [SYSTEM]).\n"
    "Numbers are 32-bit decimals: digits with an optional '-', nothing else.\n"
    "Text output shows control characters (C0, DEL, C1) and bytes that are not\n"
    "valid UTF-8 as \\xNN. JSON keeps valid UTF-8 as it is and writes any other\n"
    "byte as \\udcNN.\n"
    "\n"
    "check reports as errors what reads otherwise than the file says, or is never\n"
    "read: keys before the first section, a key hidden by an earlier line of it, a\n"
    "repeated section, a header without ']', an integer that is not a plain decimal,\n"
    "a text over 259 characters, a NUL byte, a UTF-16 file, no [SYSTEM], module\n"
    "sections missing for 0 to COUNT-1, a section no index reaches (03, +3), a\n"
    "negative COUNT, and INDEX missing or outside 0 to COUNT. As warnings what reads\n"
    "as written but may surprise: a line without '=', an unknown key, an empty\n"
    "integer, ';' after a blank in a text (where other INI readers start a comment;\n"
    "here it is part of the value), a section outside 0 to COUNT-1 or not for a\n"
    "module, a byte-order mark, mixed line breaks.\n"
    "\n"
    "Exit status: 0 on success and when check finds no error; 1 when an operation\n"
    "fails or check finds an error; 2 on a usage error.\n";

const std::vector<Verb>& Verbs();

// The library reads a missing file as defaults and would create it on a
// write; a person means an existing file, so the snapshot's load says so
// first. A path with a folder goes to the library as given. On Windows a
// bare file name would be looked up in the Windows folder, not in the
// current one, so there it gets ".\\" in front; elsewhere it is taken from
// the current folder as it stands.
std::string Open(const std::string& given) {
#ifdef _WIN32
  const bool bare = !std::filesystem::path(given).has_parent_path();
  const std::string path = bare ? ".\\" + given : given;
#else
  const std::string& path = given;
#endif
  if (LoadFile(path.c_str()) != 1) {
    throw Failure{
        kFailed, given + ": path longer than " + std::to_string(VARNHOLT_MAX_PATH) + " characters"};
  }
  return path;
}

void RequireProcessFile(const std::string& path, const Snapshot& file) {
  if (const auto why = file.NotAProcessFile()) {
    throw Failure{kFailed, path + ": not a process file: " + *why};
  }
}

template <typename Record, std::size_t N>
Record RecordOf(const records::Field<Record> (&)[N]);

// The fields of `table` in the record's layout, as the header declares
// them; the table itself is in the order a fill reads.
template <auto& table>
const auto& InLayoutOrder() {
  using Record = decltype(RecordOf(table));
  static const auto order = [] {
    static const Record probe{};
    const auto offset = [](const auto* f) {
      const void* member = f->is_text() ? static_cast<const void*>(&(probe.*f->text))
                                        : static_cast<const void*>(&(probe.*f->integer));
      return static_cast<const char*>(member) - reinterpret_cast<const char*>(&probe);
    };
    std::array<const records::Field<Record>*, std::size(table)> fields{};
    for (std::size_t i = 0; i < fields.size(); ++i) fields[i] = &table[i];
    std::sort(fields.begin(), fields.end(),
              [&](const auto* a, const auto* b) { return offset(a) < offset(b); });
    return fields;
  }();
  return order;
}

template <auto& table, typename Record>
void AddFields(std::vector<Field>& out, const Record& record) {
  for (const records::Field<Record>* f : InLayoutOrder<table>()) {
    out.push_back(f->is_text() ? Text(f->key, record.*f->text)
                               : Integer(f->key, record.*f->integer));
  }
}

// The fields that the table of modules shows.
constexpr const char* kNameKey =
    records::KeyOf(records::kModuleInvariableInfo, &ModuleInvariableInfo::NAME);
constexpr const char* kTypeKey =
    records::KeyOf(records::kModuleInvariableInfo, &ModuleInvariableInfo::TYPE);

// Cells already made printable, padded to their columns by the characters
// a terminal shows.
std::string Row(const std::vector<std::string>& cells) {
  static constexpr std::size_t widths[] = {3, 26, 8, 13, 19, 12};
  std::string row;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    row += cells[i];
    if (i + 1 < cells.size()) {
      const std::size_t shown = DisplayWidth(cells[i]);
      row.append(shown < widths[i] ? widths[i] - shown : 1, ' ');
    }
  }
  return row + "\n";
}

std::string Marker(bool current) {
  return current ? "> " : "  ";
}

// Said by every verb that works on the current module when INDEX is missing.
std::string NoIndex() {
  return "No " + std::string(keys::kIndex) + ": the current module is section " +
         std::to_string(kIndexWhenMissing) + ".\n";
}

// What the run's position means, or nothing while a module is current.
std::optional<std::string> Position(const Snapshot& file, const SystemModuleInfo& system) {
  const int32_t current = file.CurrentIndex();
  if (file.IndexMissing()) return NoIndex();
  if (current >= system.COUNT) {
    return "Run finished: " + std::string(keys::kIndex) + " " + std::to_string(current) +
           " is past the last module.\n";
  }
  if (current < 0) {
    return std::string(keys::kIndex) + " " + std::to_string(current) +
           " is before the first module.\n";
  }
  return std::nullopt;
}

int Show(const Invocation& call) {
  const std::string& path = call.operands[0];
  const Snapshot file = Snapshot::Load(path);
  RequireProcessFile(path, file);
  Open(path);  // a path the library could not take is refused here as well
  const bool json = call.Has("--json");
  const SystemModuleInfo system = file.System();
  const int32_t current = file.CurrentIndex();
  std::vector<Field> system_fields;
  AddFields<records::kSystemModuleInfo>(system_fields, system);
  const std::vector<int32_t> present = file.ModulesWithSections(0, system.COUNT);

  // Rows go out as they are made; JSON collects its list of modules.
  std::vector<JsonObject> modules;
  const auto missing = [&](int64_t from, int64_t to) {  // modules [from, to] have no section
    if (from > to) return;
    if (json) {
      JsonObject run;
      if (from == to) {
        run.Number("index", from).Flag("current", from == current);
      } else {
        run.Number("from", from).Number("to", to);
      }
      modules.push_back(run.Flag("section", false));
      return;
    }
    const std::string range =
        from == to ? std::to_string(from) : std::to_string(from) + "-" + std::to_string(to);
    Print(Marker(from == current && from == to) + range +
          (from == to ? " (no section)\n" : " (no sections)\n"));
  };
  // A run that holds the current module is split around it.
  const auto gap = [&](int64_t from, int64_t to) {
    if (current >= from && current <= to) {
      missing(from, int64_t{current} - 1);
      missing(current, current);
      missing(int64_t{current} + 1, to);
    } else {
      missing(from, to);
    }
  };
  if (!json) {
    Print("Process file " + Printable(path) + "\n" + TextLines(system_fields));
    if (const auto position = Position(file, system)) Print(*position);
    Print(Row({"  #", kNameKey, kTypeKey, keys::kRebootCount, keys::kFirstRebootCount,
               keys::kRedayInstall}));
  }
  int64_t next = 0;
  for (const int32_t i : present) {
    gap(next, int64_t{i} - 1);
    next = int64_t{i} + 1;
    const ModuleInvariableInfo module = file.Description(i);
    const ModuleChangeInfo change = file.Counters(i);
    if (json) {
      modules.push_back(JsonObject()
                            .Number("index", i)
                            .Flag("current", i == current)
                            .Flag("section", true)
                            .Add({Text(kNameKey, module.NAME), Text(kTypeKey, module.TYPE),
                                  Integer(keys::kRebootCount, change.REBOOT_COUNT),
                                  Integer(keys::kFirstRebootCount, change.FIRST_REBOOT_COUNT),
                                  Integer(keys::kRedayInstall, change.REDAYINSTALL)}));
    } else {
      Print(Row({Marker(i == current) + std::to_string(i), Printable(module.NAME),
                 Printable(module.TYPE), std::to_string(change.REBOOT_COUNT),
                 std::to_string(change.FIRST_REBOOT_COUNT), std::to_string(change.REDAYINSTALL)}));
    }
  }
  gap(next, int64_t{system.COUNT} - 1);
  if (json) {
    Print(JsonObject()
              .Object(keys::kSystem, JsonObject().Add(system_fields))
              .Number("current", current)
              .Flag("finished", current >= system.COUNT)
              .List("modules", modules)
              .str() +
          "\n");
  }
  return kOk;
}

int Module(const Invocation& call) {
  const std::string& path = call.operands[0];
  const Snapshot file = Snapshot::Load(path);
  RequireProcessFile(path, file);
  Open(path);
  const bool given = call.operands.size() == 2;
  const int32_t index = given ? Number("INDEX", call.operands[1]) : ReadCurrentIndex();
  ModuleInvariableInfo module{};
  ModuleChangeInfo change{};
  GetModuleInvariableInfo(index, &module);
  GetModuleChangeInfo(index, &change);
  std::vector<Field> fields;
  AddFields<records::kModuleInvariableInfo>(fields, module);
  AddFields<records::kModuleChangeInfo>(fields, change);
  const bool section = file.ModuleSection(index) != nullptr;
  if (call.Has("--json")) {
    Print(JsonObject()
              .Number("index", index)
              .Flag("current", index == file.CurrentIndex())
              .Flag("section", section)
              .Add(fields)
              .str() +
          "\n");
    return kOk;
  }
  Print("Module " + std::to_string(index) + (index == file.CurrentIndex() ? " (current)" : "") +
        " of " + Printable(path) + "\n");
  if (file.IndexMissing()) Print(NoIndex());
  if (!section) {
    Print("  No section [" + std::to_string(index) + "]: every value is its default.\n");
  }
  Print(TextLines(fields));
  return kOk;
}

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
  errno = 0;
  if (SetCurrentModuleChangeInfo(&counters) != 1) {
    const int cause = errno;
    throw Failure{kFailed, path + ": the counters were not stored: " + Reason(cause) + "; " +
                               PutBack(library_path, before, index)};
  }
  const int32_t after = ReadCurrentIndex();
  std::string stored;
  for (const auto& f : records::kModuleChangeInfoStored) {
    stored += " " + std::string(f.key) + "=" + std::to_string(counters.*f.integer);
  }
  Stored(path, stored.substr(1));
  // As the library does, a finished run still stores; the output says so.
  const SystemModuleInfo system = before.System();
  const std::string moved = after == index ? "stays at " + Describe(index)
                            : after >= system.COUNT
                                ? "moved on past the last module: the run is finished"
                                : "moved on to " + Describe(after);
  Print(Position(before, system).value_or("") + Describe(index) + ": stored" + stored + "\n" +
        moved + "\n");
  return kOk;
}

int Status(const Invocation& call) {
  const std::string& path = call.operands[0];
  const int32_t status = Number("status", call.operands[1]);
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

int CheckFile(const Invocation& call) {
  const std::string& path = call.operands[0];
  const Snapshot file = Snapshot::Load(path);
  const std::vector<Finding> findings = Check(file);
  std::size_t errors = 0;
  for (const Finding& f : findings) errors += f.error;
  const std::size_t warnings = findings.size() - errors;
  if (call.Has("--json")) {
    std::vector<JsonObject> list;
    for (const Finding& f : findings) {
      list.push_back(JsonObject()
                         .Number("line", f.line)
                         .String("severity", f.error ? "error" : "warning")
                         .String("message", f.message));
    }
    Print(JsonObject()
              .String("file", path)
              .Number("errors", static_cast<int64_t>(errors))
              .Number("warnings", static_cast<int64_t>(warnings))
              .List("findings", list)
              .str() +
          "\n");
  } else {
    for (const Finding& f : findings) {
      Print(Printable(path) + ":" + std::to_string(f.line) + ": " +
            (f.error ? "error: " : "warning: ") + f.message + "\n");
    }
    const auto count = [](std::size_t n, const std::string& what) {
      return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
    };
    Print(Printable(path) + ": " + count(errors, "error") + ", " + count(warnings, "warning") +
          "\n");
  }
  return errors > 0 ? kFailed : kOk;
}

int Get(const Invocation& call) {
  const std::string& path = call.operands[0];
  const std::string& section = call.operands[1];
  const std::string& key = call.operands[2];
  const Snapshot file = Snapshot::Load(path);
  const std::string library_path = Open(path);
  char value[VARNHOLT_TEXT_SIZE] = {};
  errno = 0;
  profile::ReadText(section.c_str(), key.c_str(), value, sizeof value, library_path.c_str());
  if (errno == EILSEQ) throw Failure{kFailed, path + ": not read: " + kUtf16 + " read"};
  const auto found = file.Key(section, key);
  const bool present = found && found->has_value;
  if (call.Has("--json")) {
    Print(JsonObject()
              .String("section", section)
              .String("key", key)
              .Flag("found", present)
              .String("value", value)
              .str() +
          "\n");
  } else if (present) {
    Print(Printable(value) + "\n");
  }
  if (!present) {
    throw Failure{kFailed,
                  path + ": no key " + Printable(key) + " in [" + Printable(section) + "]"};
  }
  return kOk;
}

// Why `value` would not read back as given, or nothing.
std::optional<std::string> ReadBackRefusal(std::string_view value) {
  const std::string_view back = profile::ReadsBackAs(value);
  const std::string as = Quoted(value) + " would read back as " +
                         Quoted(back.substr(0, VARNHOLT_TEXT_SIZE - 1)) + ": ";
  if (back.size() != value.size()) {
    return as + (profile::StoredName(value).size() != value.size()
                     ? "reads trim the blanks around a value"
                     : "reads drop one pair of matching quotes around a value");
  }
  if (back.size() >= VARNHOLT_TEXT_SIZE) {
    return "a value of " + std::to_string(back.size()) + " characters would read back cut to " +
           std::to_string(VARNHOLT_TEXT_SIZE - 1);
  }
  return std::nullopt;
}

int Set(const Invocation& call) {
  const std::string& path = call.operands[0];
  const std::string& section = call.operands[1];
  const std::string& key = call.operands[2];
  const std::string& value = call.operands[3];
  Snapshot::Load(path);  // an existing, readable file
  if (const char* why = profile::WriteRefusal(section, key, value)) {
    throw Failure{kUsage, path + ": not stored: " + why, false};
  }
  if (const auto why = ReadBackRefusal(value)) {
    throw Failure{kUsage, path + ": not stored: " + *why, false};
  }
  const std::string library_path = Open(path);
  errno = 0;
  if (!profile::WriteText(section.c_str(), key.c_str(), value.c_str(), library_path.c_str())) {
    if (errno == EILSEQ) {
      throw Failure{kFailed, path + ": " + Printable(key) + " not stored: " + kUtf16 + " write"};
    }
    throw FileFailure(path, Printable(key) + " not stored", errno);
  }
  const std::string stored = "[" + Printable(profile::StoredName(section)) + "] " +
                             Printable(profile::StoredName(key)) + "=" + Printable(value);
  Stored(path, stored);
  Print(stored + "\n");
  return kOk;
}

const std::vector<Verb>& Verbs() {
  static const std::vector<Verb> verbs = {
      {"show", {"FILE"}, {"--json"}, Show},
      {"module", {"FILE", "[INDEX]"}, {"--json"}, Module},
      {"progress", {"FILE"}, CounterOptions(), Progress, true},
      {"status", {"FILE", "N"}, {}, Status},
      {"check", {"FILE"}, {"--json"}, CheckFile},
      {"get", {"FILE", "SECTION", "KEY"}, {"--json"}, Get},
      {"set", {"FILE", "SECTION", "KEY", "VALUE"}, {}, Set},
  };
  return verbs;
}

int Run(const std::vector<std::string>& args) {
  const Invocation call = Parse(args, Verbs());
  if (call.help) {
    Print(Synopsis(Verbs()) + "\n" + kHelpText);
    return kOk;
  }
  if (call.version) {
    Print("varnholt " + std::to_string(VARNHOLT_VERSION_MAJOR) + "." +
          std::to_string(VARNHOLT_VERSION_MINOR) + "." + std::to_string(VARNHOLT_VERSION_PATCH) +
          "\n");
    return kOk;
  }
  try {
    return call.verb->run(call);
  } catch (const std::bad_alloc&) {  // as for a file larger than memory
    throw FileFailure(call.operands[0], "", ENOMEM);
  } catch (const std::exception& e) {
    throw Failure{kFailed, call.operands[0] + ": " + e.what()};
  }
}

}  // namespace
}  // namespace varnholt::cli

int main(int argc, char** argv) {
  using namespace varnholt::cli;
#ifdef SIGPIPE
  // A reader that goes away (show | head) is a failed write that exits 1,
  // not a death by signal.
  std::signal(SIGPIPE, SIG_IGN);
#endif
  int code;
  try {
    code = Run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const Failure& failure) {
    FlushOutput();  // what was printed goes before the message
    std::fprintf(stderr, "varnholt: %s\n", failure.message.c_str());
    if (failure.code == kUsage && failure.synopsis) std::fputs(Synopsis(Verbs()).c_str(), stderr);
    code = failure.code;
  } catch (const std::exception& e) {
    FlushOutput();
    std::fprintf(stderr, "varnholt: %s\n", e.what());
    code = kFailed;
  }
  FlushOutput();
  if (const std::string failed = OutputFailure(); !failed.empty()) {
    std::fprintf(stderr, "varnholt: %s\n", failed.c_str());
    return kFailed;
  }
  return code;
}
