/* SPDX-License-Identifier: MIT */
// A process file read once, whole, and outlined by the text layer's rules:
// what `show`, `list`, `check` and `watch` work from, so that they are
// linear in the file and hold it once, plus a few bytes a section, and what
// the other verbs look at before the library reads. The records it fills
// are those the library's readers would fill from the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "profile/text/outline.h"
#include "varnholt.h"

namespace varnholt::cli {

// What a refusal keeps from happening to a file.
enum class Access { kRead, kWrite };

// Why a UTF-16 file is refused: "it is saved as UTF-16, which Varnholt does
// not read" (or "write").
std::string Utf16Reason(Access access);

// The longest text a read gives: a text field's bytes before its zero byte.
inline constexpr std::size_t kLongestText = VARNHOLT_TEXT_SIZE - 1;

// Where a file's run stands, read once and handed to what tells it.
struct RunState {
  SystemModuleInfo system;
  int32_t current;     // the module the current-module readers address
  bool index_missing;  // INDEX has no key or an empty value: current is kIndexWhenMissing
  std::string name;    // the NAME of the current module, as it reads
};

class Snapshot {
 public:
  // Reads the file at `path` when the engine would (IsStoredFile); throws a
  // Failure naming the file and the system's reason when it cannot.
  static Snapshot Load(const std::string& path);
  // Reads standard input to its end, its bytes as they are.
  static Snapshot FromStandardInput();
  explicit Snapshot(std::string text);
  // The outline points into the text.
  Snapshot(const Snapshot&) = delete;
  Snapshot& operator=(const Snapshot&) = delete;

  const std::string& text() const { return text_; }
  const profile::Outline& outline() const { return outline_; }

  // Why the file is no process file (UTF-16, empty, binary, no "SYSTEM"),
  // or nothing.
  std::optional<std::string> NotAProcessFile() const;
  // Throws "PATH: WHAT: " and Utf16Reason when the file is saved as UTF-16.
  void RefuseUtf16(const std::string& path, const std::string& what, Access access) const;

  // The line of `key` in `section` that reads answer from, or nothing.
  // Blanks around either name are ignored, as reads ignore them.
  std::optional<profile::OutlineKey> Key(std::string_view section, std::string_view key) const;

  SystemModuleInfo System() const;
  // Both records of module `index`, from one walk of its section, and
  // whether the file has that section.
  struct ModuleRecords {
    bool has_section;
    ModuleInvariableInfo description;
    ModuleChangeInfo counters;
  };
  ModuleRecords Module(int32_t index) const;
  // Its NAME and TYPE alone.
  std::pair<std::string, std::string> NameAndType(int32_t index) const;
  // The SYSTEM record and the current module, from one look at INDEX.
  RunState Run() const;

  // The section of module `index`, or null when it has none.
  const profile::OutlineSection* ModuleSection(int32_t index) const;
  // The indexes whose sections exist, in [from, to), ascending.
  std::vector<int32_t> ModulesWithSections(int64_t from, int64_t to) const;

 private:
  std::string text_;
  profile::Outline outline_;
};

}  // namespace varnholt::cli
