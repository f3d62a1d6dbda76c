// SPDX-License-Identifier: MIT
// list and unset: the sections and keys as the file stores them, and their
// removal through the profile functions. list --null gives scripts and the
// shell completion the names as raw bytes, NUL-terminated.
#include <cerrno>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "failure.h"
#include "output.h"
#include "profile/profile.h"
#include "profile/text/syntax.h"
#include "verbs.h"

namespace varnholt::cli {
namespace {

using profile::OutlineKey;
using profile::OutlineSection;

// Every section named `name` (blanks around it ignored, case too), in file
// order; the first is the one reads answer from.
std::vector<const OutlineSection*> SectionsNamed(const Snapshot& file, std::string_view name) {
  std::vector<const OutlineSection*> found;
  const auto& sections = file.outline().sections();
  for (std::size_t i = 1; i < sections.size(); ++i) {
    if (profile::NamesMatch(sections[i].name, profile::Trim(name))) found.push_back(&sections[i]);
  }
  return found;
}

// SectionsNamed, or a "no section" Failure naming `path` when there is none.
std::vector<const OutlineSection*> SectionsToList(const std::string& path, const Snapshot& file,
                                                  std::string_view name) {
  std::vector<const OutlineSection*> found = SectionsNamed(file, name);
  if (found.empty()) throw No(path + ": no section [" + Shown(name) + "]");
  return found;
}

// The names that list prints, each followed by a NUL byte: those of the
// sections, or of the key lines of every section named `section`. A name
// holding a NUL byte would read as two; no argument can carry it, so it is
// left out.
void ListNames(const std::string& path, const Snapshot& file, const std::string* section) {
  const auto print = [](std::string_view name) {
    if (name.find('\0') != std::string_view::npos) return;
    Print(name);
    Print(std::string_view("", 1));
  };
  if (section == nullptr) {
    const auto& sections = file.outline().sections();
    for (std::size_t i = 1; i < sections.size(); ++i) print(sections[i].name);
    return;
  }
  for (const OutlineSection* s : SectionsToList(path, file, *section)) {
    file.outline().EachKey(*s, [&](const OutlineKey& key) {
      print(key.name);
      return true;
    });
  }
}

// Why reads do not reach `key`, or "" when they do.
std::string Unread(const OutlineKey& key) {
  switch (key.status) {
    case OutlineKey::Status::kRepeated:
      return "not read: line " + std::to_string(key.answered_by) + " answers";
    case OutlineKey::Status::kInRepeatedSection:
      return "not read: an earlier section of this name answers";
    case OutlineKey::Status::kOutsideSections:
      return "not read: before the first section";
    case OutlineKey::Status::kEffective:
      break;
  }
  return key.has_value ? "" : "reads as missing: no '='";
}

// Names and values are written as they are walked, a piece at a time: in
// JSON whole, in text with a name cut as Shown cuts it, so that a long one
// is held once, in the file's text.
void ListSections(const std::string& path, const Snapshot& file, bool json) {
  const auto& sections = file.outline().sections();
  if (json) Print(JsonObject().String("file", path).OpenList("sections"));
  for (std::size_t i = 1; i < sections.size(); ++i) {
    const OutlineSection& s = sections[i];
    if (json) {
      Print(i > 1 ? ",{\"section\":" : "{\"section\":");
      PrintJsonString(s.name);
      Print(",\"line\":" + std::to_string(s.line) +
            ",\"read\":" + (s.effective ? "true" : "false") + "}");
    } else {
      Print(std::to_string(s.line) + ": [" + Shown(s.name) + "]" +
            (s.effective ? ""
                         : "  (not read: line " + std::to_string(s.first_of_name) + " answers)") +
            "\n");
    }
  }
  if (json) Print("]}\n");
}

void ListKeys(const std::string& path, const Snapshot& file, const std::string& name, bool json) {
  const std::vector<const OutlineSection*> found = SectionsToList(path, file, name);
  if (json) {
    Print("{\"file\":" + JsonString(path) + ",\"section\":");
    PrintJsonString(found.front()->name);
    Print(",\"keys\":[");
  }
  bool first = true;
  for (const OutlineSection* section : found) {
    if (!json) Print(std::to_string(section->line) + ": [" + Shown(section->name) + "]\n");
    // The headers without ']' among its lines, which reads skip, in the
    // text output, each where it stands.
    const auto& sections = file.outline().sections();
    const auto& unclosed = file.outline().unclosed_headers();
    auto skipped = unclosed.begin();
    const auto skipped_until = [&](uint32_t line) {
      for (; !json && skipped != unclosed.end() && skipped->line < line; ++skipped) {
        if (&sections[skipped->section] != section) continue;
        Print(std::to_string(skipped->line) + ":   " + Shown(skipped->text) +
              "  (skipped: a header without ']'; the lines after it stay in [" +
              Shown(section->name) + "])\n");
      }
    };
    file.outline().EachKeyWithStatus(*section, [&](const OutlineKey& key) {
      skipped_until(key.line);
      const std::string unread = Unread(key);
      if (json) {
        Print(first ? "{\"key\":" : ",{\"key\":");
        PrintJsonString(key.name);
        Print(",\"line\":" + std::to_string(key.line) + ",\"stored\":");
        if (key.has_value) {
          PrintJsonString(key.value);
        } else {
          Print("null");
        }
        Print(std::string(",\"read\":") + (unread.empty() ? "true" : "false") + "}");
      } else {
        Print(std::to_string(key.line) + ":   " + Shown(key.name));
        if (key.has_value) {
          Print("=");
          PrintPrintable(key.value);
        }
        Print((unread.empty() ? "" : "  (" + unread + ")") + "\n");
      }
      first = false;
      return true;
    });
    skipped_until(std::numeric_limits<uint32_t>::max());
  }
  if (json) Print("]}\n");
}

}  // namespace

int List(const Invocation& call) {
  if (call.Has("--null") && call.Has("--json"))
    throw Usage("list takes --json or --null, not both");
  const std::string& path = call.operands[0];
  const Snapshot file = Snapshot::Load(path);
  file.RefuseUtf16(path, "not read", Access::kRead);
  if (call.Has("--null")) {
    ListNames(path, file, call.operands.size() == 1 ? nullptr : &call.operands[1]);
  } else if (call.operands.size() == 1) {
    ListSections(path, file, call.Has("--json"));
  } else {
    ListKeys(path, file, call.operands[1], call.Has("--json"));
  }
  return kOk;
}

int Unset(const Invocation& call) {
  const std::string& path = call.operands[0];
  const std::string& section = call.operands[1];
  // A forgotten KEY must not remove a whole section: that is asked for.
  const bool whole = call.Has("--section");
  if (whole && call.operands.size() == 3) {
    throw Usage("unset --section removes every section of a name and takes no KEY");
  }
  if (!whole && call.operands.size() == 2) {
    throw Usage("unset needs KEY; to remove every section [" + Shown(profile::Trim(section)) +
                "], give --section: unset --section FILE SECTION");
  }
  const std::string& key = whole ? section : call.operands[2];
  std::size_t lines = 0;
  {
    const Snapshot file = Snapshot::Load(path);
    file.RefuseUtf16(path, "not removed", Access::kWrite);
    if (whole) {
      lines = SectionsNamed(file, section).size();
    } else {
      for (const OutlineSection* s : SectionsNamed(file, section)) {
        file.outline().EachKey(*s, [&](const OutlineKey& k) {
          lines += profile::NamesMatch(k.name, profile::Trim(key));
          return true;
        });
      }
    }
  }
  const std::string what =
      whole ? "[" + Printable(profile::Trim(section)) + "]"
            : Printable(profile::Trim(key)) + " in [" + Printable(profile::Trim(section)) + "]";
  if (lines == 0) throw No(path + ": no " + (whole ? "section " : "key ") + what);
  const std::string library_path = Open(path);
  errno = 0;
  // Names go trimmed: reads ignore the blanks around them, the platform's
  // removal does not.
  const std::string section_name(profile::Trim(section));
  const std::string key_name(profile::Trim(key));
  if (!profile::RemoveText(section_name.c_str(), whole ? nullptr : key_name.c_str(),
                           library_path.c_str())) {
    throw FileFailure(path, what + " not removed", errno);
  }
  const std::string removed =
      what + " removed: " + std::to_string(lines) +
      (whole ? (lines == 1 ? " section" : " sections") : (lines == 1 ? " line" : " lines"));
  Stored(path, "the removal of " + what);
  Print(removed + "\n");
  return kOk;
}

}  // namespace varnholt::cli
