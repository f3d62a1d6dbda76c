#include "check.h"

#include <algorithm>

#include "decimal.h"
#include "output.h"
#include "process_file/keys.h"
#include "process_file/records.h"
#include "process_file/sections.h"
#include "profile/text/syntax.h"

namespace varnholt::cli {
namespace {

using profile::OutlineKey;
using profile::OutlineSection;

// A key that the library reads, and how.
struct KnownKey {
  const char* name;
  bool integer;
  int32_t fallback;
};

template <typename Record, std::size_t N>
void AddKeys(std::vector<KnownKey>& out, const records::Field<Record> (&table)[N]) {
  for (const records::Field<Record>& f : table) out.push_back({f.key, !f.is_text(), f.fallback});
}

std::vector<KnownKey> SystemKeys() {
  std::vector<KnownKey> keys;
  AddKeys(keys, records::kSystemModuleInfo);
  return keys;
}

std::vector<KnownKey> ModuleKeys() {
  std::vector<KnownKey> keys;
  AddKeys(keys, records::kModuleInvariableInfo);
  AddKeys(keys, records::kModuleChangeInfo);
  return keys;
}

const KnownKey* FindKnown(const std::vector<KnownKey>& keys, std::string_view name) {
  for (const KnownKey& k : keys) {
    if (profile::NamesMatch(k.name, name)) return &k;
  }
  return nullptr;
}

std::string Header(std::string_view name) {
  return "[" + Printable(name) + "]";
}

// Edits that turn one name into the other, without regard to case.
std::size_t Distance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      const bool same = profile::NamesMatch(a.substr(i - 1, 1), b.substr(j - 1, 1));
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

class Checker {
 public:
  explicit Checker(const Snapshot& file) : file_(file), outline_(file.outline()) {}

  std::vector<Finding> Run() {
    if (outline_.utf16()) {
      Error(1,
            "the file is saved as UTF-16: Varnholt reads nothing from it and writes nothing "
            "to it");
      return std::move(findings_);
    }
    FileWide();
    for (const OutlineSection& section : outline_.sections()) Section(section);
    RunAgainstCount();
    std::stable_sort(findings_.begin(), findings_.end(),
                     [](const Finding& a, const Finding& b) { return a.line < b.line; });
    return std::move(findings_);
  }

 private:
  void Error(uint32_t line, std::string message) {
    findings_.push_back({line, true, std::move(message)});
  }
  void Warning(uint32_t line, std::string message) {
    findings_.push_back({line, false, std::move(message)});
  }

  void FileWide() {
    if (outline_.byte_order_mark()) {
      Warning(1,
              "a UTF-8 byte-order mark: Varnholt's engine skips it, but Windows converts "
              "every text of such a file to the ANSI code page");
    }
    for (const uint32_t line : outline_.lines_with_nul()) {
      Error(line, "a NUL byte: a text reads only up to it");
    }
    const profile::LineBreakCounts& breaks = outline_.line_breaks();
    const int kinds = (breaks.crlf > 0) + (breaks.lf > 0) + (breaks.cr > 0);
    if (kinds > 1) {
      Warning(1, "mixed line breaks (" + std::to_string(breaks.crlf) + " CRLF, " +
                     std::to_string(breaks.lf) + " LF, " + std::to_string(breaks.cr) +
                     " CR alone): reads end a line at each, editors may not");
    }
    const auto& sections = outline_.sections();
    for (const profile::UnclosedHeader& unclosed : outline_.unclosed_headers()) {
      const OutlineSection& in = sections[unclosed.section];
      Error(unclosed.line,
            "a header without ']': reads skip this line, and the lines after it "
            "stay in " +
                (in.line == 0 ? std::string("no section") : "section " + Header(in.name)));
    }
  }

  void Section(const OutlineSection& section) {
    if (section.line == 0) {
      for (const OutlineKey& key : outline_.Keys(section)) {
        Error(key.line, "key " + Quoted(key.name) +
                            " stands before the first section header: no read reaches it");
      }
      return;
    }
    if (!section.effective) {
      Error(section.line, "section " + Header(section.name) + " repeats the one on line " +
                              std::to_string(section.first_of_name) + ": nothing in it is read");
      return;
    }
    const std::vector<KnownKey>* known = nullptr;
    if (profile::NamesMatch(keys::kSystem, section.name)) {
      known = &system_keys_;
    } else if (const auto index = ModuleIndexOf(section.name)) {
      known = &module_keys_;
      modules_.push_back({*index, section.line});
    } else {
      Foreign(section);
    }
    const std::vector<OutlineKey> keys = outline_.Keys(section);
    for (const OutlineKey& key : keys) Key(keys, key, known);
  }

  // A section that is neither "SYSTEM" nor named as "%d" prints a module index.
  void Foreign(const OutlineSection& section) {
    const std::string_view name = section.name;
    const std::optional<Decimal> decimal = ParseDecimal(name);
    if (!decimal) {
      Warning(section.line, "section " + Header(name) + " is neither " + keys::kSystem +
                                " nor a module's: nothing reads it");
      return;
    }
    std::string message = "no index reaches section " + Header(name);
    const std::string canonical = decimal->Canonical();
    if (ModuleIndexOf(canonical)) message += ": module " + canonical + " reads [" + canonical + "]";
    Error(section.line, message);
  }

  void Key(const std::vector<OutlineKey>& keys, const OutlineKey& key,
           const std::vector<KnownKey>* known) {
    if (key.status == OutlineKey::Status::kRepeated) {
      const auto first = std::find_if(
          keys.begin(), keys.end(), [&](const OutlineKey& k) { return k.line == key.answered_by; });
      Error(key.line, first->has_value ? "key " + Quoted(key.name) + " repeats line " +
                                             std::to_string(key.answered_by) + ": it is never read"
                                       : "key " + Quoted(key.name) + " is never read: line " +
                                             std::to_string(key.answered_by) +
                                             " names it without '=', and reads stop there");
      return;
    }
    if (!key.has_value) {
      Warning(key.line, "no '=' on this line: " + Quoted(key.name) +
                            " reads as missing, and so does any later line of that key here");
      return;
    }
    if (known == nullptr) return;
    const KnownKey* k = FindKnown(*known, key.name);
    if (k == nullptr) {
      Unknown(key, *known);
    } else if (k->integer) {
      IntegerValue(key, *k);
    } else {
      TextValue(key);
    }
  }

  void Unknown(const OutlineKey& key, const std::vector<KnownKey>& known) {
    std::string message = "unknown key " + Quoted(key.name);
    const KnownKey* nearest = nullptr;
    std::size_t best = 3;
    for (const KnownKey& k : known) {
      const std::size_t d = Distance(key.name, k.name);
      if (d < best) {
        best = d;
        nearest = &k;
      }
    }
    const bool in_system = &known == &system_keys_;
    if (nearest != nullptr) {
      message += ": did you mean " + Quoted(nearest->name) + "?";
    } else if (FindKnown(in_system ? module_keys_ : system_keys_, key.name) != nullptr) {
      message += in_system ? ": it is a key of module sections"
                           : ": it is a key of " + Header(keys::kSystem);
    }
    Warning(key.line, message);
  }

  void IntegerValue(const OutlineKey& key, const KnownKey& known) {
    const std::string_view text = profile::TextOf(&key);
    const int32_t reads = profile::IntegerOf(&key, known.fallback);
    if (text.empty()) {
      Warning(key.line, Quoted(key.name) + " is empty: it reads as " + std::to_string(reads));
      return;
    }
    const bool plain = key.value == std::to_string(reads);
    if (!plain) {
      Error(key.line, Quoted(key.name) + ": " + Quoted(key.value) +
                          " is not a plain decimal: it reads as " + std::to_string(reads));
    }
  }

  void TextValue(const OutlineKey& key) {
    const std::string_view text = profile::TextOf(&key);
    if (text.size() >= VARNHOLT_TEXT_SIZE) {
      Error(key.line, Quoted(key.name) + " holds " + std::to_string(text.size()) +
                          " characters: it reads cut to the first " +
                          std::to_string(VARNHOLT_TEXT_SIZE - 1));
    }
    const std::size_t semicolon = text.find(';');
    if (semicolon != std::string_view::npos && semicolon > 0 &&
        (text[semicolon - 1] == ' ' || text[semicolon - 1] == '\t')) {
      Warning(key.line, "';' starts no comment in a value: " + Quoted(key.name) + " reads as " +
                            Quoted(text.substr(0, VARNHOLT_TEXT_SIZE - 1)));
    }
  }

  // COUNT and INDEX against the module sections there are.
  void RunAgainstCount() {
    const OutlineSection* system = outline_.Find(keys::kSystem);
    if (system == nullptr) {
      Error(1, "no " + Header(keys::kSystem) + " section: this is no process file");
      return;
    }
    const std::vector<OutlineKey> keys = outline_.Keys(*system);
    const OutlineKey* count_key = profile::FindKey(keys, keys::kCount);
    const OutlineKey* index_key = profile::FindKey(keys, keys::kIndex);
    const int32_t count = profile::IntegerOf(count_key, 0);
    const uint32_t count_line = count_key ? count_key->line : system->line;
    const int32_t index = file_.CurrentIndex();
    if (file_.IndexMissing()) {
      Error(index_key ? index_key->line : system->line, "no " + std::string(keys::kIndex) +
                                                            ": the current module is section " +
                                                            Header(std::to_string(index)));
    } else if (index < 0 || index > count) {
      Error(index_key->line, std::string(keys::kIndex) + " " + std::to_string(index) +
                                 " is outside 0 to " + keys::kCount + " (" + std::to_string(count) +
                                 ")");
    }
    if (count < 0) {
      Error(count_line, std::string(keys::kCount) + " " + std::to_string(count) + " is negative");
    }
    std::sort(modules_.begin(), modules_.end());
    int64_t expected = 0;
    for (const auto& [module, line] : modules_) {
      if (module < 0 || module >= count) {
        Warning(line, "module " + std::to_string(module) + " is outside 0 to " + keys::kCount +
                          "-1 (" + keys::kCount + " is " + std::to_string(count) +
                          "): a run does not reach it");
        continue;
      }
      Missing(count_line, expected, module);
      expected = int64_t{module} + 1;
    }
    Missing(count_line, expected, count);
  }

  // Module sections [from, to) are missing.
  void Missing(uint32_t line, int64_t from, int64_t to) {
    if (from >= to) return;
    Error(line, from + 1 == to ? "no section for module " + std::to_string(from)
                               : "no sections for modules " + std::to_string(from) + " to " +
                                     std::to_string(to - 1));
  }

  const Snapshot& file_;
  const profile::Outline& outline_;
  const std::vector<KnownKey> system_keys_ = SystemKeys();
  const std::vector<KnownKey> module_keys_ = ModuleKeys();
  std::vector<std::pair<int32_t, uint32_t>> modules_;  // index, header line
  std::vector<Finding> findings_;
};

}  // namespace

std::vector<Finding> Check(const Snapshot& file) {
  return Checker(file).Run();
}

}  // namespace varnholt::cli
