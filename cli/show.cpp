// SPDX-License-Identifier: MIT
// show and module: the run, and one module, as text or JSON.
//
// show builds the rows of its table once (a module, or a run of modules
// without a section) and hands each to a renderer, text or JSON, as it is
// made: the output streams, and nothing but the file and the indexes of its
// module sections is held.
#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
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
void AddFields(std::vector<KeyValue>& out, const Record& record) {
  for (const records::Field<Record>* f : InLayoutOrder<table>()) {
    out.push_back(f->is_text() ? Text(f->key, record.*f->text)
                               : Integer(f->key, record.*f->integer));
  }
}

// One module as the library reads it, and whether the file has its section.
struct ModuleView {
  int32_t index = 0;
  bool current = false;
  bool has_section = false;
  ModuleInvariableInfo description{};
  ModuleChangeInfo counters{};
};

ModuleView ViewOf(const Snapshot& file, int32_t index, int32_t current) {
  const Snapshot::ModuleRecords records = file.Module(index);
  return {index, index == current, records.has_section, records.description, records.counters};
}

// The one JSON shape of a module, in show's list and from module alike.
JsonObject ModuleJson(const ModuleView& m) {
  JsonObject out;
  out.Number("index", m.index).Flag("current", m.current);
  if (m.has_section) {
    out.String("section", ModuleSectionName(m.index).text);
  } else {
    out.Null("section");
  }
  std::vector<KeyValue> fields;
  AddFields<records::kModuleInvariableInfo>(fields, m.description);
  AddFields<records::kModuleChangeInfo>(fields, m.counters);
  return out.Add(fields);
}

// A row of show's table: one module, or modules [from, to] (more than one)
// that have no section.
struct Row {
  const ModuleView* module = nullptr;
  int64_t from = 0;
  int64_t to = 0;
};

// Where show's rows go.
class Renderer {
 public:
  virtual ~Renderer() = default;
  virtual void Begin(const std::string& path, const Snapshot& file, const RunState& run) = 0;
  virtual void Add(const Row& row) = 0;
  virtual void End() = 0;
};

// Walks modules 0 to COUNT-1 and gives `out` a row for each module that has
// a section, for the current module, and for each run of modules between
// them; linear in the file, whatever COUNT says.
void EachRow(const Snapshot& file, const RunState& run, Renderer& out) {
  const int32_t current = run.current;
  const auto one = [&](int64_t index) {
    const ModuleView view = ViewOf(file, static_cast<int32_t>(index), current);
    out.Add({&view});
  };
  const auto missing = [&](int64_t from, int64_t to) {
    if (from == to) {
      one(from);
    } else if (from < to) {
      out.Add({nullptr, from, to});
    }
  };
  // A run that holds the current module is split around it.
  const auto gap = [&](int64_t from, int64_t to) {
    if (current >= from && current <= to) {
      missing(from, int64_t{current} - 1);
      one(current);
      missing(int64_t{current} + 1, to);
    } else {
      missing(from, to);
    }
  };
  int64_t next = 0;
  for (const int32_t i : file.ModulesWithSections(0, run.system.COUNT)) {
    gap(next, int64_t{i} - 1);
    one(i);
    next = int64_t{i} + 1;
  }
  gap(next, int64_t{run.system.COUNT} - 1);
}

// The counters that the table shows, in its order.
constexpr records::Field<ModuleChangeInfo> kCounterColumns[] = {
    records::FieldOf(records::kModuleChangeInfo, &ModuleChangeInfo::REBOOT_COUNT),
    records::FieldOf(records::kModuleChangeInfo, &ModuleChangeInfo::FIRST_REBOOT_COUNT),
    records::FieldOf(records::kModuleChangeInfo, &ModuleChangeInfo::REDAYINSTALL),
};
constexpr const char* kNameKey =
    records::KeyOf(records::kModuleInvariableInfo, &ModuleInvariableInfo::NAME);
constexpr const char* kTypeKey =
    records::KeyOf(records::kModuleInvariableInfo, &ModuleInvariableInfo::TYPE);

class TextTable : public Renderer {
 public:
  void Begin(const std::string& path, const Snapshot& file, const RunState& run) override {
    const SystemModuleInfo& system = run.system;
    std::vector<KeyValue> fields;
    AddFields<records::kSystemModuleInfo>(fields, system);
    Print("Process file " + Printable(path) + "\n" + TextLines(fields));
    Print(Position(run).value_or("") + Addressed(file, run));
    // Every column is as wide as its widest cell: the index column fits
    // the last index, the texts the longest of theirs (a text read is at
    // most 259 bytes, so a row stays short).
    widths_ = {2 + std::to_string(std::max(system.COUNT - 1, 0)).size(), 25, 7};
    for (const int32_t i : file.ModulesWithSections(0, system.COUNT)) {
      const auto [name, type] = file.NameAndType(i);
      widths_[1] = std::max(widths_[1], DisplayWidth(Printable(name)));
      widths_[2] = std::max(widths_[2], DisplayWidth(Printable(type)));
    }
    std::vector<std::string> header = {"  #", kNameKey, kTypeKey};
    for (const auto& f : kCounterColumns) header.emplace_back(f.key);
    Print(Line(header));
  }

  void Add(const Row& row) override {
    if (row.module == nullptr) {
      Print("  " + std::to_string(row.from) + "-" + std::to_string(row.to) + " (no sections)\n");
      return;
    }
    const ModuleView& m = *row.module;
    const std::string index = (m.current ? "> " : "  ") + std::to_string(m.index);
    if (!m.has_section) {
      Print(index + " (no section)\n");
      return;
    }
    std::vector<std::string> cells = {index, Printable(m.description.NAME),
                                      Printable(m.description.TYPE)};
    for (const auto& f : kCounterColumns) cells.push_back(std::to_string(m.counters.*f.integer));
    Print(Line(cells));
  }

  void End() override {}

 private:
  // Cells already made printable, each padded to its column by the
  // characters a terminal shows; a counter's column is as wide as its key.
  std::string Line(const std::vector<std::string>& cells) const {
    std::string row;
    for (std::size_t i = 0; i < cells.size(); ++i) {
      row += cells[i];
      if (i + 1 == cells.size()) break;
      const std::size_t width =
          i < widths_.size() ? widths_[i] : std::string_view(kCounterColumns[i - 3].key).size();
      const std::size_t shown = DisplayWidth(cells[i]);
      row.append(shown < width ? width - shown + 1 : 1, ' ');
    }
    return row + "\n";
  }

  std::array<std::size_t, 3> widths_{};
};

// The members of a file's JSON object that say where its run stands:
// "file", "SYSTEM", "current_module" and "finished".
JsonObject RunJson(const std::string& path, const RunState& run) {
  std::vector<KeyValue> fields;
  AddFields<records::kSystemModuleInfo>(fields, run.system);
  return JsonObject()
      .String("file", path)
      .Object(keys::kSystem, JsonObject().Add(fields))
      .Number("current_module", run.current)
      .Flag("finished", run.current >= run.system.COUNT);
}

// One JSON object, written as it is made: the modules one by one.
class JsonDocument : public Renderer {
 public:
  void Begin(const std::string& path, const Snapshot&, const RunState& run) override {
    Print(RunJson(path, run).OpenList("modules"));
  }

  void Add(const Row& row) override {
    Print(first_ ? "" : ",");
    first_ = false;
    if (row.module != nullptr) {
      Print(ModuleJson(*row.module).str());
    } else {
      Print(JsonObject().Number("from", row.from).Number("to", row.to).Null("section").str());
    }
  }

  void End() override { Print("]}\n"); }

 private:
  bool first_ = true;
};

}  // namespace

int Show(const Invocation& call) {
  return EachFile(call, [&](const std::string& path) {
    const Snapshot file = Snapshot::Load(path);
    RequireProcessFile(path, file);
    Open(path);  // a path the library could not take is refused here as well
    const RunState run = file.Run();
    std::unique_ptr<Renderer> out;
    if (call.Has("--json")) {
      out = std::make_unique<JsonDocument>();
    } else {
      out = std::make_unique<TextTable>();
    }
    out->Begin(path, file, run);
    EachRow(file, run, *out);
    out->End();
    return run;
  });
}

int ShowStatus(const Invocation& call) {
  const bool several = call.operands.size() > 1;
  return EachFile(
      call,
      [&](const std::string& path) {
        const Snapshot file = Snapshot::Load(path);
        RequireProcessFile(path, file);
        Open(path);
        const RunState run = file.Run();
        if (call.Has("--json")) {
          Print(RunJson(path, run).str() + "\n");
        } else {
          Print((several ? Printable(path) + ": " : "") + keys::kInstallStatus + "=" +
                std::to_string(run.system.INSTALLSTATUS) + "\n");
        }
        return run;
      },
      true);
}

namespace {

// module's report on module `index` of `path`, or on the current one.
void ModuleOf(const std::string& path, std::optional<int32_t> index, bool json) {
  // What the library reads comes from the library; the snapshot, dropped
  // before it reads, says what the file holds, so that the file is held
  // once at a time.
  std::optional<std::string> position;
  bool has_section = false;
  bool current = false;
  std::string outside;
  {
    const Snapshot file = Snapshot::Load(path);
    RequireProcessFile(path, file);
    const RunState run = file.Run();
    if (!index) {
      index = run.current;
      position = Position(run).value_or("") + Addressed(file, run);
    }
    has_section = file.ModuleSection(*index) != nullptr;
    current = *index == run.current;
    const int32_t count = run.system.COUNT;
    if (!current && (*index < 0 || *index >= count)) {
      outside = "  Module " + std::to_string(*index) + " is outside the run: 0 to COUNT-1 (COUNT " +
                "is " + std::to_string(count) + ").\n";
    }
  }
  Open(path);
  ModuleView m{*index, current, has_section, {}, {}};
  GetModuleInvariableInfo(*index, &m.description);
  GetModuleChangeInfo(*index, &m.counters);
  if (json) {
    Print(ModuleJson(m).str() + "\n");
    return;
  }
  Print("Module " + std::to_string(*index) + (current ? " (current)" : "") + " of " +
        Printable(path) + "\n" + position.value_or("") + outside);
  if (!has_section) {
    Print("  No section [" + std::string(ModuleSectionName(*index).text) +
          "]: every value is its default.\n");
  }
  std::vector<KeyValue> fields;
  AddFields<records::kModuleInvariableInfo>(fields, m.description);
  AddFields<records::kModuleChangeInfo>(fields, m.counters);
  Print(TextLines(fields));
}

}  // namespace

int Module(const Invocation& call) {
  const std::string& path = call.operands[0];
  const bool given = call.operands.size() == 2;
  std::optional<int32_t> index;
  if (given) index = Number("INDEX", call.operands[1]);
  const bool json = call.Has("--json");
  return OnFile(path, json, [&] { ModuleOf(path, index, json); });
}

}  // namespace varnholt::cli
