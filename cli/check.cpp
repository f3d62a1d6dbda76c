// SPDX-License-Identifier: MIT
#include "check.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "decimal.h"
#include "fields.h"
#include "nearest.h"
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

constexpr auto kIndexField = records::FieldOf(records::kSystemModuleInfo, &SystemModuleInfo::INDEX);

std::string Header(std::string_view name) {
  return "[" + Shown(name) + "]";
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

using Findings = std::vector<Finding>;

Finding At(uint32_t line, Trap trap, std::string message) {
  Finding f;
  f.line = line;
  f.trap = trap;
  f.message = std::move(message);
  return f;
}

// A finding on the header line of `section`.
Finding OnHeader(const OutlineSection& section, Trap trap, std::string message) {
  Finding f = At(section.line, trap, std::move(message));
  f.section = section.name;
  return f;
}

// A finding on a key line, with what reads of it give when this line
// answers them.
Finding OnKey(const OutlineSection& section, const OutlineKey& key, Trap trap, std::string message,
              std::optional<KnownField> field = std::nullopt) {
  Finding f = At(key.line, trap, std::move(message));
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

// ---- The file as a whole.

Findings FirstLineNotes(const profile::Outline& outline) {
  Findings out;
  if (outline.byte_order_mark()) {
    out.push_back(At(1, Trap::kByteOrderMark,
                     "a UTF-8 byte-order mark: Varnholt's engine skips it, but Windows converts "
                     "every text of such a file to the ANSI code page"));
  }
  const profile::LineBreakCounts& breaks = outline.line_breaks();
  const int kinds = (breaks.crlf > 0) + (breaks.lf > 0) + (breaks.cr > 0);
  if (kinds > 1) {
    const auto name = [](profile::LineBreak kind) {
      return kind == profile::LineBreak::kCrLf ? "CRLF"
             : kind == profile::LineBreak::kLf ? "LF"
                                               : "a CR alone";
    };
    out.push_back(At(1, Trap::kMixedLineBreaks,
                     "mixed line breaks (" + std::to_string(breaks.crlf) + " CRLF, " +
                         std::to_string(breaks.lf) + " LF, " + std::to_string(breaks.cr) +
                         " CR alone): line " + std::to_string(breaks.first_other_line) +
                         " is the first to end in " + name(breaks.other) +
                         ", where those before "
                         "it end in " +
                         name(breaks.first) + "; reads end a line at each, editors may not"));
  }
  return out;
}

Finding NulByte(uint32_t line) {
  return At(line, Trap::kNulByte, "a NUL byte: a text reads only up to it");
}

Finding Unclosed(const profile::Outline& outline, const profile::UnclosedHeader& unclosed) {
  const OutlineSection& in = outline.sections()[unclosed.section];
  return At(unclosed.line, Trap::kUnclosedHeader,
            "a header without ']': reads skip this line, and the lines after it stay in " +
                (in.line == 0 ? std::string("no section") : "section " + Header(in.name)));
}

// ---- The run.

// COUNT and INDEX, the lines they stand on, and the module sections there
// are: findings at module headers need them, and the run's findings stand
// on the lines of COUNT and INDEX, wherever those are.
struct RunFacts {
  const OutlineSection* system = nullptr;  // null: the file has no SYSTEM section
  RunState state{};
  std::optional<OutlineKey> count;
  std::optional<OutlineKey> index;
  std::vector<int32_t> modules;  // with sections, in 0 to COUNT-1, ascending

  int32_t count_value() const { return state.system.COUNT; }
  uint32_t count_line() const { return count ? count->line : system->line; }
  uint32_t index_line() const { return index ? index->line : system->line; }
};

RunFacts ReadRun(const Snapshot& file) {
  RunFacts run;
  const profile::Outline& outline = file.outline();
  run.system = outline.Find(keys::kSystem);
  if (run.system == nullptr) return run;
  run.state = file.Run();
  run.count = outline.FindKey(*run.system, keys::kCount);
  run.index = outline.FindKey(*run.system, keys::kIndex);
  run.modules = file.ModulesWithSections(0, run.count_value());
  return run;
}

// What each reader makes of INDEX: the SYSTEM record reads a missing or
// empty one as 0, the current-module operations as kIndexWhenMissing.
std::optional<Finding> IndexNote(const RunFacts& run) {
  const std::string index = keys::kIndex;
  const int32_t current = run.state.current;
  if (!run.state.index_missing) {
    if (current >= 0 && current <= run.count_value()) return std::nullopt;
    return At(run.index->line, Trap::kIndexOutsideRun,
              index + " " + std::to_string(current) + " is outside 0 to " + keys::kCount + " (" +
                  std::to_string(run.count_value()) + ")");
  }
  const std::string readers = ": the " + std::string(keys::kSystem) + " record reads it as " +
                              std::to_string(kIndexField.fallback) +
                              ", and the current module is section " +
                              Header(std::to_string(kIndexWhenMissing));
  if (run.index && run.index->has_value) {
    return At(run.index->line, Trap::kIndexMissing, Quoted(index) + " is empty" + readers);
  }
  return At(run.index_line(), Trap::kIndexMissing, "no " + index + readers);
}

// COUNT below 0, and the module sections below COUNT that the file lacks.
Findings CountNotes(const RunFacts& run) {
  Findings out;
  const int32_t count = run.count_value();
  if (count < 0) {
    out.push_back(At(run.count_line(), Trap::kCountNegative,
                     std::string(keys::kCount) + " " + std::to_string(count) + " is negative"));
  }
  // Module sections [from, to) are missing.
  const auto missing = [&](int64_t from, int64_t to) {
    if (from >= to) return;
    out.push_back(At(run.count_line(), Trap::kModulesMissing,
                     from + 1 == to ? "no section for module " + std::to_string(from)
                                    : "no sections for modules " + std::to_string(from) + " to " +
                                          std::to_string(to - 1)));
  };
  int64_t expected = 0;
  for (const int32_t module : run.modules) {
    missing(expected, module);
    expected = int64_t{module} + 1;
  }
  missing(expected, count);
  return out;
}

// The run's findings in the order of their lines.
Findings RunNotes(const RunFacts& run) {
  if (run.system == nullptr) {
    return {At(1, Trap::kNoSystem,
               "no " + Header(keys::kSystem) + " section: this is no process file")};
  }
  Findings out;
  if (auto index = IndexNote(run)) out.push_back(std::move(*index));
  for (Finding& f : CountNotes(run)) out.push_back(std::move(f));
  std::stable_sort(out.begin(), out.end(),
                   [](const Finding& a, const Finding& b) { return a.line < b.line; });
  return out;
}

// ---- A section's header.

// Reads take a header line up to its last ']' and drop what follows.
std::optional<Finding> TextAfterHeader(const OutlineSection& section) {
  const std::string_view tail = section.tail;
  if (tail.empty() || tail.front() == ';') return std::nullopt;
  return OnHeader(section, Trap::kTextAfterHeader,
                  "text after ']' is dropped: reads take this line as the header " +
                      Header(section.name) + " alone, and " + Quoted(tail) + " is not read");
}

// A section that is neither "SYSTEM" nor named as "%d" prints a module index.
Finding NeitherSystemNorModule(const OutlineSection& section) {
  const std::string_view name = section.name;
  const std::optional<Decimal> decimal = ParseDecimal(name);
  if (!decimal) {
    return OnHeader(section, Trap::kNeitherSystemNorModule,
                    "section " + Header(name) + " is neither " + keys::kSystem +
                        " nor a module's: nothing reads it");
  }
  std::string message = "no index reaches section " + Header(name);
  const std::string canonical = decimal->Canonical();
  if (const auto index = ModuleIndexOf(canonical)) {
    message += ": module " + canonical + " reads " + Header(ModuleSectionName(*index).text);
  }
  return OnHeader(section, Trap::kNoIndexReaches, message);
}

// A module section that modules 0 to COUNT-1 do not reach. The current
// module is read and written whatever its index, so it is no trap; nor
// is a missing INDEX here, which has its own finding.
std::optional<Finding> ModuleOutsideRun(const RunFacts& run, const OutlineSection& section,
                                        int32_t module) {
  const int32_t count = run.count_value();
  if (run.system == nullptr || (module >= 0 && module < count) || module == run.state.current) {
    return std::nullopt;
  }
  const std::string range = std::string(" is outside 0 to ") + keys::kCount + "-1 (" +
                            keys::kCount + " is " + std::to_string(count) + ")";
  return OnHeader(section, Trap::kModuleOutsideRun,
                  "module " + std::to_string(module) + range +
                      (module == count ? ": only a finished run reads it, as its current module"
                                       : ": a run does not reach it"));
}

// ---- A key line.

// A line whose name starts with '#', which other INI formats take for a
// comment.
std::optional<Finding> HashIsNoComment(const OutlineSection& section, const OutlineKey& key) {
  if (key.name.empty() || key.name.front() != '#') return std::nullopt;
  return OnKey(section, key, Trap::kHashIsNoComment,
               "'#' starts no comment, only ';' does: this line is the key " + Quoted(key.name) +
                   (key.has_value ? " with the value " + Quoted(key.value) : std::string()));
}

// A line that reads do not reach, or that reads as missing.
std::optional<Finding> Unread(const OutlineSection& section, const OutlineKey& key) {
  if (key.status == OutlineKey::Status::kOutsideSections) {
    return OnKey(
        section, key, Trap::kKeyBeforeSections,
        "key " + Quoted(key.name) + " stands before the first section header: no read reaches it");
  }
  if (key.status == OutlineKey::Status::kRepeated) {
    const std::string name = "key " + Quoted(key.name);
    const std::string first = std::to_string(key.answered_by);
    return OnKey(section, key, Trap::kRepeatedKey,
                 key.answer_has_value ? name + " repeats line " + first + ": it is never read"
                                      : name + " is never read: line " + first +
                                            " names it without '=', and reads stop there");
  }
  if (!key.has_value) {
    return OnKey(section, key, Trap::kNoEquals,
                 "no '=' on this line: " + Quoted(key.name) +
                     " reads as missing, and so does any later line of that key here");
  }
  return std::nullopt;
}

Finding UnknownKey(const OutlineSection& section, const OutlineKey& key, Records kind) {
  std::string message = "unknown key " + Quoted(key.name);
  std::vector<std::string_view> known;
  ForEachField(kind, [&](const KnownField& f) { known.push_back(f.key); });
  const std::optional<std::string_view> nearest = Nearest(key.name, known);
  const Records other = kind == Records::kSystem ? Records::kModule : Records::kSystem;
  if (nearest) {
    message += ": did you mean " + Quoted(*nearest) + "?";
  } else if (FindField(other, key.name)) {
    message += other == Records::kModule ? ": it is a key of module sections"
                                         : ": it is a key of " + Header(keys::kSystem);
  }
  return OnKey(section, key, Trap::kUnknownKey, message);
}

std::optional<Finding> IntegerValue(const OutlineSection& section, const OutlineKey& key,
                                    const KnownField& field, Records kind) {
  const int32_t reads = profile::IntegerOf(&key, field.fallback);
  if (profile::TextOf(&key).empty()) {
    // An empty INDEX is the run's finding: its readers differ on it.
    if (kind == Records::kSystem && profile::NamesMatch(key.name, keys::kIndex)) {
      return std::nullopt;
    }
    return OnKey(section, key, Trap::kEmptyInteger,
                 Quoted(key.name) + " is empty: it reads as " + std::to_string(reads), field);
  }
  if (DecimalValue(key.value) == reads) return std::nullopt;
  return OnKey(section, key, Trap::kNotDecimal,
               Quoted(key.name) + ": " + Quoted(key.value) + " is not a decimal: it reads as " +
                   std::to_string(reads),
               field);
}

Findings TextValue(const OutlineSection& section, const OutlineKey& key, const KnownField& field) {
  Findings out;
  const std::string_view text = profile::TextOf(&key);
  const std::string_view read = text.substr(0, kLongestText);
  if (text.size() > kLongestText) {
    std::string message = Quoted(key.name) + " holds " + std::to_string(text.size()) +
                          " bytes: it reads cut to the first " + std::to_string(kLongestText);
    if (const auto split = SplitByCut(text, kLongestText)) {
      message += ", which splits a UTF-8 character: the text read ends in " + Quoted(*split);
    }
    out.push_back(OnKey(section, key, Trap::kTextCut, message, field));
  }
  if (LosesItsOuterQuotes(key.value)) {
    const bool blanks = std::any_of(text.begin(), text.end(), profile::IsBlank);
    // In quotes other than the file's outer ones, which the text read keeps.
    const char quote = key.value.front() == '\'' ? '"' : '\'';
    out.push_back(OnKey(section, key, Trap::kOuterQuotesDropped,
                        Quoted(key.name) + " reads as " + Quoted(read, quote) +
                            ": reads drop the outer pair of quotes and keep the ones inside" +
                            (blanks ? ", so that blanks quoted in the file are not quoted in "
                                      "what is read, and the other way round"
                                    : "") +
                            "; wrapped in one more pair of quotes, as set --keep-quotes "
                            "stores it, it reads as written",
                        field));
  }
  const std::size_t semicolon = text.find(';');
  if (semicolon != std::string_view::npos && semicolon > 0 &&
      (text[semicolon - 1] == ' ' || text[semicolon - 1] == '\t')) {
    out.push_back(
        OnKey(section, key, Trap::kSemicolonInValue,
              "';' starts no comment in a value: " + Quoted(key.name) + " reads as " + Quoted(read),
              field));
  }
  return out;
}

// What the value of a key of a SYSTEM or module section says against
// what reads make of it.
Findings FieldValue(const OutlineSection& section, const OutlineKey& key, Records kind) {
  if (key.name.empty()) {
    return {OnKey(section, key, Trap::kEmptyKeyName,
                  "the key name is empty: no field is read from this line")};
  }
  const std::optional<KnownField> field = FindField(kind, key.name);
  if (!field) return {UnknownKey(section, key, kind)};
  if (!field->integer) return TextValue(section, key, *field);
  if (auto f = IntegerValue(section, key, *field, kind)) return {std::move(*f)};
  return {};
}

Findings KeyFindings(const OutlineSection& section, const OutlineKey& key,
                     std::optional<Records> kind) {
  if (auto f = HashIsNoComment(section, key)) return {std::move(*f)};
  if (auto f = Unread(section, key)) return {std::move(*f)};
  if (!kind) return {};
  return FieldValue(section, key, *kind);
}

// ---- A section, header and keys.

// The records that `section`'s keys fill, and what its header says.
std::optional<Records> SectionKind(const RunFacts& run, const OutlineSection& section,
                                   Findings& out) {
  const std::optional<Records> kind = RecordsOf(section.name);
  if (kind == Records::kModule) {
    if (auto f = ModuleOutsideRun(run, section, *ModuleIndexOf(section.name))) {
      out.push_back(std::move(*f));
    }
  } else if (!kind) {
    out.push_back(NeitherSystemNorModule(section));
  }
  return kind;
}

// The findings of one section, header first, then its keys, in the order
// of lines.
Findings SectionFindings(const Snapshot& file, const RunFacts& run, const OutlineSection& section) {
  Findings out;
  const auto keys = [&](std::optional<Records> kind) {
    file.outline().EachKeyWithStatus(section, [&](const OutlineKey& key) {
      for (Finding& f : KeyFindings(section, key, kind)) out.push_back(std::move(f));
    });
  };
  if (section.line == 0) {
    keys(std::nullopt);
    return out;
  }
  if (auto f = TextAfterHeader(section)) out.push_back(std::move(*f));
  if (!section.effective) {
    out.push_back(OnHeader(section, Trap::kRepeatedSection,
                           "section " + Header(section.name) + " repeats the one on line " +
                               std::to_string(section.first_of_name) + ": nothing in it is read"));
    return out;
  }
  keys(SectionKind(run, section, out));
  return out;
}

// ---- The merge.

// One rule's findings in the order of their lines, made as the merge
// reaches them: a file can have a NUL byte or a finding on every line, and
// only what one section gives is held at a time.
class Stream {
 public:
  explicit Stream(std::function<std::optional<Finding>()> next) : next_(std::move(next)) {
    head_ = next_();
  }

  uint32_t line() const { return head_ ? head_->line : kNoLine; }

  Finding Take() {
    Finding f = std::move(*head_);
    head_ = next_();
    return f;
  }

 private:
  std::function<std::optional<Finding>()> next_;
  std::optional<Finding> head_;
};

// The items of `list` from the first, each made into a finding by `make`.
template <typename List, typename Make>
Stream Each(const List& list, Make make) {
  return Stream([&list, make, next = std::size_t{0}]() mutable -> std::optional<Finding> {
    if (next == list.size()) return std::nullopt;
    return make(list[next++]);
  });
}

Stream Held(Findings findings) {
  return Stream(
      [held = std::move(findings), next = std::size_t{0}]() mutable -> std::optional<Finding> {
        if (next == held.size()) return std::nullopt;
        return std::move(held[next++]);
      });
}

// The sections' findings, one section at a time.
Stream Sections(const Snapshot& file, const RunFacts& run) {
  return Stream([&file, &run, section = std::size_t{0}, held = Findings(),
                 taken = std::size_t{0}]() mutable -> std::optional<Finding> {
    const std::vector<OutlineSection>& sections = file.outline().sections();
    while (taken == held.size()) {
      if (section == sections.size()) return std::nullopt;
      held = SectionFindings(file, run, sections[section++]);
      taken = 0;
    }
    return std::move(held[taken++]);
  });
}

// Hands on the findings of `streams` by line; of findings on one line,
// those of the earlier stream first.
void MergeByLine(std::vector<Stream>& streams, const std::function<void(const Finding&)>& report) {
  for (;;) {
    Stream* first = nullptr;
    for (Stream& s : streams) {
      if (s.line() != kNoLine && (first == nullptr || s.line() < first->line())) first = &s;
    }
    if (first == nullptr) return;
    report(first->Take());
  }
}

}  // namespace

Findings NameFindings(const Snapshot& file, std::string_view section, std::string_view key) {
  const RunFacts run = ReadRun(file);
  OutlineSection header;
  header.effective = true;
  header.name = profile::Trim(section);
  OutlineKey line;
  line.has_value = true;
  line.name = profile::Trim(key);
  Findings out;
  const std::optional<Records> kind = SectionKind(run, header, out);
  if (auto f = HashIsNoComment(header, line)) out.push_back(std::move(*f));
  if (kind && !line.name.empty() && !FindField(*kind, line.name)) {
    out.push_back(UnknownKey(header, line, *kind));
  }
  return out;
}

void Check(const Snapshot& file, const std::function<void(const Finding&)>& report) {
  const profile::Outline& outline = file.outline();
  if (outline.utf16()) {
    report(At(1, Trap::kUtf16,
              "the file is saved as UTF-16: Varnholt reads nothing from it and writes nothing "
              "to it"));
    return;
  }
  const RunFacts run = ReadRun(file);
  // On one line: what the first line says of the whole file, the NUL
  // bytes, a header without ']', the sections' findings, and last the run's.
  std::vector<Stream> streams;
  streams.reserve(5);
  streams.push_back(Held(FirstLineNotes(outline)));
  streams.push_back(Each(outline.lines_with_nul(), NulByte));
  streams.push_back(Each(outline.unclosed_headers(), [&outline](const profile::UnclosedHeader& u) {
    return Unclosed(outline, u);
  }));
  streams.push_back(Sections(file, run));
  streams.push_back(Held(RunNotes(run)));
  MergeByLine(streams, report);
}

}  // namespace varnholt::cli
