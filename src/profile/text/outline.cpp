#include "profile/text/outline.h"

#include <cstring>

#include "profile/text/lines.h"
#include "profile/text/syntax.h"

namespace varnholt::profile {

Outline::Outline(std::string_view text) : text_(text) {
  sections_.emplace_back();
  if (IsUtf16(text)) {
    utf16_ = true;
    return;
  }
  const std::size_t start = ByteOrderMarkLength(text);
  byte_order_mark_ = start > 0;
  sections_.back().begin = start;
  sections_.back().first_line = 1;
  uint32_t number = 1;
  for (std::size_t pos = start; pos < text.size(); ++number) {
    const std::size_t end = FindLineBreak(text, pos);
    const std::string_view content = text.substr(pos, end - pos);
    const std::size_t next = SkipLineBreak(text, end);
    if (next - end == 2) {
      ++line_breaks_.crlf;
    } else if (next > end) {
      ++(text[end] == '\n' ? line_breaks_.lf : line_breaks_.cr);
    }
    if (std::memchr(content.data(), '\0', content.size()) != nullptr) {
      lines_with_nul_.push_back(number);
    }
    const Line line = ReadLine(content);
    if (line.kind == Line::Kind::kHeader) {
      sections_.back().end = pos;
      OutlineSection& section = sections_.emplace_back();
      section.line = number;
      section.name = line.name;
      section.begin = next;
      section.first_line = number + 1;
    } else if (line.kind == Line::Kind::kUnclosedHeader) {
      unclosed_headers_.push_back({number, sections_.size() - 1});
    }
    pos = next;
  }
  lines_ = number - 1;
  sections_.back().end = text.size();

  // The lines before the first header are no section: no name reaches them.
  for (std::size_t i = 1; i < sections_.size(); ++i) {
    OutlineSection& section = sections_[i];
    const auto [first, inserted] = effective_.try_emplace(FoldedName(section.name), i);
    section.effective = inserted;
    section.first_of_name = sections_[first->second].line;
  }
}

const OutlineSection* Outline::Find(std::string_view name) const {
  const auto found = effective_.find(FoldedName(Trim(name)));
  return found == effective_.end() ? nullptr : &sections_[found->second];
}

template <typename Visit>
void Outline::Walk(const OutlineSection& section, Visit&& visit) const {
  uint32_t number = section.first_line;
  for (std::size_t pos = section.begin; pos < section.end; ++number) {
    const std::size_t end = FindLineBreak(text_, pos);
    const Line line = ReadLine(text_.substr(pos, end - pos));
    pos = SkipLineBreak(text_, end);
    if (line.kind != Line::Kind::kKey) continue;
    OutlineKey key;
    key.line = number;
    key.name = line.name;
    key.has_value = line.has_value;
    key.value = line.value;
    if (!visit(key)) return;
  }
}

void Outline::ForEachKey(const OutlineSection& section,
                         const std::function<void(const OutlineKey&)>& visit) const {
  const bool outside = &section == &sections_.front();
  struct First {
    uint32_t line;
    bool has_value;
  };
  std::unordered_map<std::string, First> first;
  Walk(section, [&](OutlineKey& key) {
    if (outside) {
      key.status = OutlineKey::Status::kOutsideSections;
    } else if (!section.effective) {
      key.status = OutlineKey::Status::kInRepeatedSection;
    } else if (const auto [found, inserted] =
                   first.try_emplace(FoldedName(key.name), First{key.line, key.has_value});
               !inserted) {
      key.status = OutlineKey::Status::kRepeated;
      key.answered_by = found->second.line;
      key.answer_has_value = found->second.has_value;
    }
    visit(key);
    return true;
  });
}

std::vector<OutlineKey> Outline::Keys(const OutlineSection& section) const {
  std::vector<OutlineKey> keys;
  ForEachKey(section, [&](const OutlineKey& key) { keys.push_back(key); });
  return keys;
}

std::optional<OutlineKey> Outline::Answer(const OutlineSection& section,
                                          std::string_view name) const {
  std::optional<OutlineKey> answer;
  if (&section == &sections_.front() || !section.effective) return answer;
  name = Trim(name);
  Walk(section, [&](const OutlineKey& key) {
    if (NamesMatch(key.name, name)) answer = key;
    return !answer;
  });
  return answer;
}

bool SameName(std::string_view a, std::string_view b) {
  return NamesMatch(a, b);
}

const OutlineKey* FindKey(const std::vector<OutlineKey>& keys, std::string_view name) {
  for (const OutlineKey& key : keys) {
    if (key.status == OutlineKey::Status::kEffective && NamesMatch(key.name, Trim(name))) {
      return &key;
    }
  }
  return nullptr;
}

std::string_view TextOf(const OutlineKey* key) {
  return key != nullptr && key->has_value ? TextRead(key->value) : std::string_view();
}

int32_t ReadInt(const OutlineKey* key, int32_t fallback) {
  return key != nullptr && key->has_value ? IntegerRead(key->value, fallback) : fallback;
}

void ReadText(const OutlineKey* key, char* out, std::size_t size) {
  CopyText(TextOf(key), out, size);
}

}  // namespace varnholt::profile
