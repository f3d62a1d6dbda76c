// show and module: the run, and one module, as text or JSON.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "failure.h"
#include "output.h"
#include "process_file/keys.h"
#include "process_file/records.h"
#include "process_file/sections.h"
#include "verbs.h"

namespace varnholt::cli {
namespace {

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

}  // namespace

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

}  // namespace varnholt::cli
