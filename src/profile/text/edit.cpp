// SPDX-License-Identifier: MIT
#include "profile/text/edit.h"

#include <vector>

#include "profile/text/lines.h"

#include "profile/text/lookup.h"
#include "profile/text/syntax.h"

namespace varnholt::profile {

namespace {

std::string_view FileLineBreak(std::string_view text) {
  const std::size_t at = FindLineBreak(text, 0);
  if (at == text.size()) return "\r\n";  // a new file gets the Windows line break
  return text.substr(at, SkipLineBreak(text, at) - at);
}

}  // namespace

Edit PlanEdit(std::string_view text, std::string_view section, std::string_view key,
              std::string_view value) {
  const std::size_t start = ByteOrderMarkLength(text);
  Lookup lookup(section, key);
  lookup.Scan(text.substr(start), start);
  const KeyLocation& found = lookup.location();

  // The offsets lie inside `text`, so they fit a size_t on 32-bit builds too.
  const auto offset = [](uint64_t at) { return static_cast<std::size_t>(at); };
  if (found.key_found && found.has_value) {
    return {offset(found.value_begin), offset(found.value_end - found.value_begin),
            std::string(value)};
  }
  if (found.key_found) {  // a line with the key alone
    return {offset(found.key_end), 0, "=" + std::string(value)};
  }

  const std::string_view line_break = FileLineBreak(text);
  std::string lines;
  if (!found.section_found) {
    lines.append("[").append(Trim(section)).append("]").append(line_break);
  }
  lines.append(Trim(key)).append("=").append(value);

  const std::size_t at = found.section_found ? found.append_at : text.size();
  const bool after_unended_line =
      at == text.size() && text.size() > start && !IsLineBreak(text.back());
  if (after_unended_line) {
    lines.insert(0, line_break);
  } else {
    lines.append(line_break);
  }
  return {at, 0, std::move(lines)};
}

std::optional<Edit> PlanRemoval(std::string_view text, std::string_view section,
                                std::optional<std::string_view> key) {
  section = Trim(section);
  if (key) key = Trim(*key);
  // The byte ranges of the lines to remove, in file order; adjacent ones
  // are joined.
  std::vector<std::pair<std::size_t, std::size_t>> removed;
  bool in_section = false;
  for (std::size_t pos = ByteOrderMarkLength(text); pos < text.size();) {
    const std::size_t end = FindLineBreak(text, pos);
    const std::size_t next = SkipLineBreak(text, end);
    const Line line = ReadLine(text.substr(pos, end - pos));
    if (line.kind == Line::Kind::kHeader) in_section = NamesMatch(line.name, section);
    const bool remove =
        in_section && (key ? line.kind == Line::Kind::kKey && NamesMatch(line.name, *key) : true);
    if (remove) {
      if (!removed.empty() && removed.back().second == pos) {
        removed.back().second = next;
      } else {
        removed.emplace_back(pos, next);
      }
    }
    pos = next;
  }
  if (removed.empty()) return std::nullopt;
  Edit edit{removed.front().first, removed.back().second - removed.front().first, ""};
  for (std::size_t i = 1; i < removed.size(); ++i) {
    edit.insert.append(
        text.substr(removed[i - 1].second, removed[i].first - removed[i - 1].second));
  }
  // The last line went and had no line break: the line that is now last
  // loses its own, so that the file still ends without one.
  const bool unended = !IsLineBreak(text.back());
  if (unended && edit.at + edit.erase == text.size()) {
    std::string_view kept = text.substr(0, edit.at);
    if (!edit.insert.empty()) kept = edit.insert;
    std::size_t cut = kept.size();
    if (cut > 0 && kept[cut - 1] == '\n') --cut;
    if (cut > 0 && kept[cut - 1] == '\r') --cut;
    if (!edit.insert.empty()) {
      edit.insert.resize(cut);
    } else if (cut < kept.size() && cut >= ByteOrderMarkLength(text)) {
      edit.erase += edit.at - cut;
      edit.at = cut;
    }
  }
  return edit;
}

}  // namespace varnholt::profile
