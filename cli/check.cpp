// SPDX-License-Identifier: MIT
#include "check.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "decimal.h"
#include "fields.h"
#include "output.h"
#include "process_file/keys.h"
#include "process_file/records.h"
#include "process_file/sections.h"
#include "profile/text/lines.h"
#include "profile/text/syntax.h"

namespace varnholt::cli {
namespace {

using profile::OutlineKey;
using profile::OutlineSection;

constexpr uint32_t kNoLine = std::numeric_limits<uint32_t>::max();

constexpr auto kCountField = records::FieldOf(records::kSystemModuleInfo, &SystemModuleInfo::COUNT);
constexpr auto kIndexField = records::FieldOf(records::kSystemModuleInfo, &SystemModuleInfo::INDEX);

std::string Header(std::string_view name) {
  return "[" + Shown(name) + "]";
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

// Whether reads drop the outer pair of quotes of `written` while the same
// quote stays inside, as in a command line that starts and ends with a
// quoted part. A value wrapped in one more pair on purpose, as set stores
// such a value, has an inside that itself starts and ends with a pair: it
// reads as what was meant, and is no trap.
bool LosesItsOuterQuotes(std::string_view written) {
  const std::string_view inside = profile::Unquote(written);
  return inside.size() != written.size() &&
         inside.find(written.front()) != std::string_view::npos &&
         profile::Unquote(inside).size() == inside.size();
}

class Checker {
 public:
  Checker(const Snapshot& file, const std::function<void(const Finding&)>& report)
      : file_(file), outline_(file.outline()), report_(report) {}

  void Run() {
    if (outline_.utf16()) {
      Send(Note(1, true,
                "the file is saved as UTF-16: Varnholt reads nothing from it and writes nothing "
                "to it"));
      return;
    }
    ReadRun();
    FirstLine();
    for (std::size_t i = 0; i < outline_.sections().size(); ++i) Section(i);
    Until(kNoLine);
  }

 private:
  static Finding Note(uint32_t line, bool error, std::string message) {
    Finding f;
    f.line = line;
    f.error = error;
    f.message = std::move(message);
    return f;
  }

  // A finding on the header line of `section`.
  static Finding OnHeader(const OutlineSection& section, bool error, std::string message) {
    Finding f = Note(section.line, error, std::move(message));
    f.section = section.name;
    return f;
  }

  // A finding on a key line, with what reads of it give when this line
  // answers them.
  static Finding OnKey(const OutlineSection& section, const OutlineKey& key, bool error,
                       std::string message, std::optional<KnownField> field) {
    Finding f = Note(key.line, error, std::move(message));
    if (section.line != 0) f.section = section.name;
    f.key = key.name;
    if (!key.has_value) return f;
    f.raw = key.value;
    if (key.status != OutlineKey::Status::kEffective) return f;
    f.integer = field && field->integer;
    f.value = f.integer ? std::to_string(profile::IntegerOf(&key, field->fallback))
                        : std::string(profile::TextOf(&key).substr(0, kLongestText));
    return f;
  }

  // The findings come from three walks, each in the order of lines: the
  // sections and their keys, the file-wide notes (NUL bytes, headers
  // without ']'), and the run's notes on COUNT and INDEX. They are merged
  // as they come: before a finding of the sections at `line`, the file-wide
  // notes up to it and the run's notes before it.
  void Report(const Finding& f) {
    Until(f.line);
    Send(f);
  }

  void Send(const Finding& f) { report_(f); }

  void Until(uint32_t line) {
    const std::vector<uint32_t>& nuls = outline_.lines_with_nul();
    const std::vector<profile::UnclosedHeader>& unclosed = outline_.unclosed_headers();
    for (;;) {
      const uint32_t nul = next_nul_ < nuls.size() ? nuls[next_nul_] : kNoLine;
      const uint32_t open =
          next_unclosed_ < unclosed.size() ? unclosed[next_unclosed_].line : kNoLine;
      const uint32_t run = next_run_ < run_notes_.size() ? run_notes_[next_run_].line : kNoLine;
      const uint32_t wide = std::min(nul, open);
      if (wide != kNoLine && wide <= line && wide <= run) {
        if (nul <= open) {
          Send(Note(nul, true, "a NUL byte: a text reads only up to it"));
          ++next_nul_;
        } else {
          Unclosed(unclosed[next_unclosed_++]);
        }
      } else if (run != kNoLine && run < line) {
        (this->*run_notes_[next_run_++].send)();
      } else {
        return;
      }
    }
  }

  void FirstLine() {
    if (outline_.byte_order_mark()) {
      Send(Note(1, false,
                "a UTF-8 byte-order mark: Varnholt's engine skips it, but Windows converts "
                "every text of such a file to the ANSI code page"));
    }
    const profile::LineBreakCounts& breaks = outline_.line_breaks();
    const int kinds = (breaks.crlf > 0) + (breaks.lf > 0) + (breaks.cr > 0);
    if (kinds > 1) {
      Send(Note(1, false,
                "mixed line breaks (" + std::to_string(breaks.crlf) + " CRLF, " +
                    std::to_string(breaks.lf) + " LF, " + std::to_string(breaks.cr) +
                    " CR alone): reads end a line at each, editors may not"));
    }
  }

  void Unclosed(const profile::UnclosedHeader& unclosed) {
    const OutlineSection& in = outline_.sections()[unclosed.section];
    Send(Note(unclosed.line, true,
              "a header without ']': reads skip this line, and the lines after it stay in " +
                  (in.line == 0 ? std::string("no section") : "section " + Header(in.name))));
  }

  void Section(std::size_t i) {
    const OutlineSection& section = outline_.sections()[i];
    if (section.line == 0) {
      outline_.EachKeyWithStatus(section, [&](const OutlineKey& key) {
        if (Hash(section, key)) return;
        Report(OnKey(section, key, true,
                     "key " + Quoted(key.name) +
                         " stands before the first section header: no read reaches it",
                     std::nullopt));
      });
      return;
    }
    HeaderTail(section);
    if (!section.effective) {
      Report(OnHeader(section, true,
                      "section " + Header(section.name) + " repeats the one on line " +
                          std::to_string(section.first_of_name) + ": nothing in it is read"));
      return;
    }
    std::optional<Records> kind;
    if (profile::NamesMatch(keys::kSystem, section.name)) {
      kind = Records::kSystem;
    } else if (const auto index = ModuleIndexOf(section.name)) {
      kind = Records::kModule;
      OutsideTheRun(section, *index);
    } else {
      Foreign(section);
    }
    outline_.EachKeyWithStatus(section, [&](const OutlineKey& key) { Key(section, key, kind); });
  }

  // Reads take a header line up to its last ']' and drop what follows.
  void HeaderTail(const OutlineSection& section) {
    const std::string_view text = file_.text();
    const std::size_t name_end =
        static_cast<std::size_t>(section.name.data() - text.data()) + section.name.size();
    const std::string_view rest =
        text.substr(name_end, profile::FindLineBreak(text, name_end) - name_end);
    const std::string_view tail = profile::Trim(rest.substr(rest.rfind(']') + 1));
    if (tail.empty() || tail.front() == ';') return;
    Report(OnHeader(section, true,
                    "text after ']' is dropped: reads take this line as the header " +
                        Header(section.name) + " alone, and " + Quoted(tail) + " is not read"));
  }

  // A section that is neither "SYSTEM" nor named as "%d" prints a module index.
  void Foreign(const OutlineSection& section) {
    const std::string_view name = section.name;
    const std::optional<Decimal> decimal = ParseDecimal(name);
    if (!decimal) {
      Report(OnHeader(section, false,
                      "section " + Header(name) + " is neither " + keys::kSystem +
                          " nor a module's: nothing reads it"));
      return;
    }
    std::string message = "no index reaches section " + Header(name);
    const std::string canonical = decimal->Canonical();
    if (ModuleIndexOf(canonical)) message += ": module " + canonical + " reads [" + canonical + "]";
    Report(OnHeader(section, true, message));
  }

  // A module section that modules 0 to COUNT-1 do not reach. The current
  // module is read and written whatever its index, so it is no trap; nor
  // is a missing INDEX here, which has its own finding.
  void OutsideTheRun(const OutlineSection& section, int32_t module) {
    if (!has_system_ || (module >= 0 && module < count_) || module == current_) return;
    const std::string range = std::string(" is outside 0 to ") + keys::kCount + "-1 (" +
                              keys::kCount + " is " + std::to_string(count_) + ")";
    Report(OnHeader(section, false,
                    "module " + std::to_string(module) + range +
                        (module == count_ ? ": only a finished run reads it, as its current module"
                                          : ": a run does not reach it")));
  }

  // A line whose name starts with '#', which other INI formats take for a
  // comment. Returns whether it was one.
  bool Hash(const OutlineSection& section, const OutlineKey& key) {
    if (key.name.empty() || key.name.front() != '#') return false;
    Report(OnKey(section, key, false,
                 "'#' starts no comment, only ';' does: this line is the key " + Quoted(key.name) +
                     (key.has_value ? " with the value " + Quoted(key.value) : std::string()),
                 std::nullopt));
    return true;
  }

  void Key(const OutlineSection& section, const OutlineKey& key, std::optional<Records> kind) {
    if (Hash(section, key)) return;
    if (key.status == OutlineKey::Status::kRepeated) {
      Report(OnKey(section, key, true,
                   key.answer_has_value ? "key " + Quoted(key.name) + " repeats line " +
                                              std::to_string(key.answered_by) + ": it is never read"
                                        : "key " + Quoted(key.name) + " is never read: line " +
                                              std::to_string(key.answered_by) +
                                              " names it without '=', and reads stop there",
                   std::nullopt));
      return;
    }
    if (!key.has_value) {
      Report(OnKey(section, key, false,
                   "no '=' on this line: " + Quoted(key.name) +
                       " reads as missing, and so does any later line of that key here",
                   std::nullopt));
      return;
    }
    if (!kind) return;
    const std::optional<KnownField> field = FindField(*kind, key.name);
    if (key.name.empty()) {
      Report(OnKey(section, key, false, "the key name is empty: no field is read from this line",
                   std::nullopt));
    } else if (!field) {
      Unknown(section, key, *kind);
    } else if (field->integer) {
      IntegerValue(section, key, *field, *kind);
    } else {
      TextValue(section, key, *field);
    }
  }

  void Unknown(const OutlineSection& section, const OutlineKey& key, Records kind) {
    std::string message = "unknown key " + Quoted(key.name);
    std::optional<KnownField> nearest;
    std::size_t best = 3;
    ForEachField(kind, [&](const KnownField& f) {
      // Names whose lengths differ by `best` are at least that far apart:
      // a long name costs no walk.
      const std::string_view known = f.key;
      const std::size_t longer = std::max(key.name.size(), known.size());
      if (longer - std::min(key.name.size(), known.size()) >= best) return;
      const std::size_t d = Distance(key.name, known);
      if (d < best) {
        best = d;
        nearest = f;
      }
    });
    const Records other = kind == Records::kSystem ? Records::kModule : Records::kSystem;
    if (nearest) {
      message += ": did you mean " + Quoted(nearest->key) + "?";
    } else if (FindField(other, key.name)) {
      message += other == Records::kModule ? ": it is a key of module sections"
                                           : ": it is a key of " + Header(keys::kSystem);
    }
    Report(OnKey(section, key, false, message, std::nullopt));
  }

  void IntegerValue(const OutlineSection& section, const OutlineKey& key, const KnownField& field,
                    Records kind) {
    const int32_t reads = profile::IntegerOf(&key, field.fallback);
    if (profile::TextOf(&key).empty()) {
      // An empty INDEX is the run's note: its readers differ on it.
      if (kind == Records::kSystem && profile::NamesMatch(key.name, keys::kIndex)) return;
      Report(OnKey(section, key, false,
                   Quoted(key.name) + " is empty: it reads as " + std::to_string(reads), field));
    } else if (DecimalValue(key.value) != reads) {
      Report(OnKey(section, key, true,
                   Quoted(key.name) + ": " + Quoted(key.value) + " is not a decimal: it reads as " +
                       std::to_string(reads),
                   field));
    }
  }

  void TextValue(const OutlineSection& section, const OutlineKey& key, const KnownField& field) {
    const std::string_view text = profile::TextOf(&key);
    const std::string_view read = text.substr(0, kLongestText);
    if (text.size() > kLongestText) {
      std::string message = Quoted(key.name) + " holds " + std::to_string(text.size()) +
                            " bytes: it reads cut to the first " + std::to_string(kLongestText);
      if (const auto split = SplitByCut(text, kLongestText)) {
        message += ", which splits a UTF-8 character: the text read ends in " + Quoted(*split);
      }
      Report(OnKey(section, key, true, message, field));
    }
    if (LosesItsOuterQuotes(key.value)) {
      const bool blanks = std::any_of(text.begin(), text.end(), profile::IsBlank);
      Report(OnKey(section, key, true,
                   Quoted(key.name) + " reads as " + Quoted(read) +
                       ": reads drop the outer pair of quotes and keep the ones inside" +
                       (blanks ? ", so that blanks quoted in the file are not quoted in what is "
                                 "read, and the other way round"
                               : "") +
                       "; wrapped in one more pair of quotes, it reads as written",
                   field));
    }
    const std::size_t semicolon = text.find(';');
    if (semicolon != std::string_view::npos && semicolon > 0 &&
        (text[semicolon - 1] == ' ' || text[semicolon - 1] == '\t')) {
      Report(OnKey(
          section, key, false,
          "';' starts no comment in a value: " + Quoted(key.name) + " reads as " + Quoted(read),
          field));
    }
  }

  // COUNT and INDEX, and the module sections there are, before the walk:
  // findings at module headers need them, and the run's notes stand on the
  // lines of COUNT and INDEX, wherever those are.
  void ReadRun() {
    const OutlineSection* system = outline_.Find(keys::kSystem);
    has_system_ = system != nullptr;
    if (!has_system_) {
      run_notes_.push_back({1, &Checker::NoSystem});
      return;
    }
    const std::optional<OutlineKey> count = outline_.FindKey(*system, keys::kCount);
    index_ = outline_.FindKey(*system, keys::kIndex);
    count_ = profile::IntegerOf(count ? &*count : nullptr, kCountField.fallback);
    current_ = file_.CurrentIndex();
    if (file_.IndexMissing() || current_ < 0 || current_ > count_) {
      run_notes_.push_back({index_ ? index_->line : system->line, &Checker::IndexNote});
    }
    run_notes_.push_back({count ? count->line : system->line, &Checker::CountNotes});
    std::stable_sort(run_notes_.begin(), run_notes_.end(),
                     [](const RunNote& a, const RunNote& b) { return a.line < b.line; });
    system_line_ = system->line;
    count_line_ = count ? count->line : system->line;
    modules_ = file_.ModulesWithSections(0, count_);
  }

  void NoSystem() {
    Send(Note(1, true, "no " + Header(keys::kSystem) + " section: this is no process file"));
  }

  // What each reader makes of INDEX: the SYSTEM record reads a missing or
  // empty one as 0, the current-module operations as kIndexWhenMissing.
  void IndexNote() {
    const std::string index = keys::kIndex;
    if (!file_.IndexMissing()) {
      Send(Note(index_->line, true,
                index + " " + std::to_string(current_) + " is outside 0 to " + keys::kCount + " (" +
                    std::to_string(count_) + ")"));
      return;
    }
    const std::string readers = ": the " + std::string(keys::kSystem) + " record reads it as " +
                                std::to_string(kIndexField.fallback) +
                                ", and the current module is section " +
                                Header(std::to_string(kIndexWhenMissing));
    if (index_ && index_->has_value) {
      Send(Note(index_->line, true, Quoted(index) + " is empty" + readers));
    } else {
      Send(Note(index_ ? index_->line : system_line_, true, "no " + index + readers));
    }
  }

  void CountNotes() {
    if (count_ < 0) {
      Send(Note(count_line_, true,
                std::string(keys::kCount) + " " + std::to_string(count_) + " is negative"));
    }
    int64_t expected = 0;
    for (const int32_t module : modules_) {
      Missing(expected, module);
      expected = int64_t{module} + 1;
    }
    Missing(expected, count_);
  }

  // Module sections [from, to) are missing.
  void Missing(int64_t from, int64_t to) {
    if (from >= to) return;
    Send(Note(count_line_, true,
              from + 1 == to ? "no section for module " + std::to_string(from)
                             : "no sections for modules " + std::to_string(from) + " to " +
                                   std::to_string(to - 1)));
  }

  struct RunNote {
    uint32_t line;
    void (Checker::*send)();
  };

  const Snapshot& file_;
  const profile::Outline& outline_;
  const std::function<void(const Finding&)>& report_;
  bool has_system_ = false;
  int32_t count_ = 0;
  int32_t current_ = kIndexWhenMissing;
  uint32_t system_line_ = 0;
  uint32_t count_line_ = 0;
  std::optional<OutlineKey> index_;
  std::vector<int32_t> modules_;  // with sections, in 0 to COUNT-1, ascending
  std::vector<RunNote> run_notes_;
  std::size_t next_run_ = 0;
  std::size_t next_nul_ = 0;
  std::size_t next_unclosed_ = 0;
};

}  // namespace

void Check(const Snapshot& file, const std::function<void(const Finding&)>& report) {
  Checker(file, report).Run();
}

}  // namespace varnholt::cli
