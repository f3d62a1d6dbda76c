// A whole profile file at once, as its reads see it: every section with its
// header line, every key with its line and its value as written, and for
// each key whether reads reach it or why they do not. Built by the engine's
// own scanner, so that a tool which shows or checks a file in one pass sees
// exactly what reads key by key would. Read-only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace varnholt::profile {

struct OutlineKey {
  enum class Status {
    kEffective,          // reads of its section and name answer from this line
    kRepeated,           // an earlier line of its name in the section answers
    kInRepeatedSection,  // an earlier section of the same name answers
    kOutsideSections,    // before the first header, where no section name reaches
  };
  uint32_t line = 0;  // counted from 1; CRLF, LF and a lone CR each end a line
  std::string_view name;
  bool has_value = false;  // false for a line without '=': it reads as missing
  std::string_view value;  // as written: blanks trimmed, quotes kept
  Status status = Status::kEffective;
  uint32_t answered_by = 0;      // kRepeated: the line that answers instead
  bool answer_has_value = true;  // kRepeated: whether that line has '='
};

struct OutlineSection {
  uint32_t line = 0;           // of its header; 0 for the lines before the first header
  std::string_view name;       // trimmed; empty for the lines before the first header
  bool effective = false;      // the one that reads of its name answer from
  uint32_t first_of_name = 0;  // not effective: the header line of the one that is
  std::size_t begin = 0;       // its lines, after the header, in the text
  std::size_t end = 0;
  uint32_t first_line = 0;  // the line number at `begin`
};

// A line that starts with '[' but has no ']': reads skip it, and the lines
// after it stay in the section before it.
struct UnclosedHeader {
  uint32_t line = 0;
  std::size_t section = 0;  // index into sections()
};

struct LineBreakCounts {
  std::size_t crlf = 0;
  std::size_t lf = 0;
  std::size_t cr = 0;  // a CR alone
};

class Outline {
 public:
  // Keeps a view of `text`, which must outlive the outline.
  explicit Outline(std::string_view text);

  // A UTF-16 file: reads find nothing in it, and the outline is empty.
  bool utf16() const { return utf16_; }
  bool byte_order_mark() const { return byte_order_mark_; }  // UTF-8's: reads skip it
  uint32_t lines() const { return lines_; }
  const std::vector<uint32_t>& lines_with_nul() const { return lines_with_nul_; }
  const LineBreakCounts& line_breaks() const { return line_breaks_; }
  const std::vector<UnclosedHeader>& unclosed_headers() const { return unclosed_headers_; }

  // In file order. The first stands for the lines before the first header,
  // even when there are none.
  const std::vector<OutlineSection>& sections() const { return sections_; }

  // The section that reads of `name` answer from, or null. Blanks around
  // `name` are ignored, as reads ignore them.
  const OutlineSection* Find(std::string_view name) const;

  // Calls `visit` for each key line of `section`, in file order. Walks its
  // lines: linear in the section, holding one entry per distinct key name
  // and no key, so that a section of millions of lines costs no more.
  void ForEachKey(const OutlineSection& section,
                  const std::function<void(const OutlineKey&)>& visit) const;

  // The key lines of `section`, in file order, as ForEachKey gives them.
  std::vector<OutlineKey> Keys(const OutlineSection& section) const;

  // The key line of `section` that reads of `name` answer from, or nothing;
  // blanks around `name` are ignored. Walks the section up to that line.
  std::optional<OutlineKey> Answer(const OutlineSection& section, std::string_view name) const;

 private:
  // Calls `visit(key)` with each key line of `section`, its status not yet
  // set, until `visit` returns false.
  template <typename Visit>
  void Walk(const OutlineSection& section, Visit&& visit) const;

  std::string_view text_;
  bool utf16_ = false;
  bool byte_order_mark_ = false;
  uint32_t lines_ = 0;
  std::vector<uint32_t> lines_with_nul_;
  LineBreakCounts line_breaks_;
  std::vector<UnclosedHeader> unclosed_headers_;
  std::vector<OutlineSection> sections_;
  std::unordered_map<std::string, std::size_t> effective_;  // by folded name
};

// Whether two section or key names match, as reads match them.
bool SameName(std::string_view a, std::string_view b);

// The key of `keys` that reads of `name` answer from, or null; blanks around
// `name` are ignored, as reads ignore them.
const OutlineKey* FindKey(const std::vector<OutlineKey>& keys, std::string_view name);

// What the profile functions' ReadInt and ReadText answer for `key` (null
// for a missing key).
int32_t ReadInt(const OutlineKey* key, int32_t fallback);
void ReadText(const OutlineKey* key, char* out, std::size_t size);

// The text that ReadText would copy, before its buffer cuts it.
std::string_view TextOf(const OutlineKey* key);

}  // namespace varnholt::profile
