// SPDX-License-Identifier: MIT
// The edit planner in memory: its edit, applied, makes the key read back the
// value written through the scanner, and leaves every other answer of the
// file as it was. A removal of the key, or of its section, takes away that
// answer alone.
#include <optional>
#include <string>
#include <string_view>

#include "profile/text/edit.h"
#include "profile/text/lines.h"
#include "profile/text/syntax.h"
#include "profile/text/write_rules.h"
#include "profile_text.h"

namespace {

using namespace varnholt;

const std::vector<std::string>& Values() {
  static const std::vector<std::string> values = {
      "1",   "-2147483648",        "", "  padded  ", "\"quoted\"", "x ; not a comment", "[x]",
      "a=b", std::string(300, 'v')};
  return values;
}

}  // namespace

// Three bytes choose the section, the key and the value; the rest is the
// file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 3, size - 3);
  if (profile::IsUtf16(text)) return 0;  // the writer refuses it before planning
  const std::string section =
      fuzz::PickName(data[0], fuzz::FixedSections(), text, fuzz::SectionNames);
  const std::string key = fuzz::PickName(data[1], fuzz::FixedKeys(), text, fuzz::KeyNames);
  const std::string value = fuzz::PickName(data[2], Values(), text, fuzz::KeyNames);
  if (profile::WriteRefusal(section, key, value) != nullptr) return 0;

  const profile::Edit edit = profile::PlanEdit(text, section, key, value);
  if (edit.at > text.size() || edit.erase > text.size() - edit.at) __builtin_trap();
  std::string edited(text);
  edited.replace(edit.at, edit.erase, edit.insert);

  const fuzz::Answer written = fuzz::Find(edited, section, key);
  if (!written.has_value || written.value != profile::Trim(value)) __builtin_trap();
  // The lookup target holds the scanner to the plain reading, so every
  // other answer is checked on that, all at once.
  fuzz::Answers expected = fuzz::Answers::Of(text);
  expected.Add(section, key, value);
  if (fuzz::Answers::Of(edited) != expected) __builtin_trap();

  const fuzz::Answers before = fuzz::Answers::Of(text);
  const std::string folded_section = fuzz::Folded(section);
  for (const bool whole : {false, true}) {
    const auto removal = profile::PlanRemoval(
        text, section, whole ? std::nullopt : std::optional<std::string_view>(key));
    std::string removed(text);
    if (removal) {
      if (removal->at > text.size() || removal->erase > text.size() - removal->at ||
          removal->insert.size() > removal->erase) {
        __builtin_trap();
      }
      removed.replace(removal->at, removal->erase, removal->insert);
    }
    fuzz::Answers left = before;
    if (whole) {
      left.sections.erase(folded_section);
      std::erase_if(left.keys, [&](const auto& k) { return k.first.first == folded_section; });
    } else {
      left.keys.erase({folded_section, fuzz::Folded(key)});
    }
    if (fuzz::Answers::Of(removed) != left) __builtin_trap();
    // A file without a final line break keeps its last line unended: the
    // result ends in a line break only when that line is a blank one, which
    // then ends the file without one.
    if (!text.empty() && !profile::IsLineBreak(text.back()) && !removed.empty() &&
        profile::IsLineBreak(removed.back())) {
      const bool blank_line = text.find("\n\n") != std::string_view::npos ||
                              text.find("\r\n\r\n") != std::string_view::npos ||
                              text.find("\r\r") != std::string_view::npos ||
                              text.find("\n\r") != std::string_view::npos;
      if (!blank_line) __builtin_trap();
    }
  }
  return 0;
}
