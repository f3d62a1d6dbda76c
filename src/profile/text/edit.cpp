#include "profile/text/edit.h"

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

}  // namespace varnholt::profile
