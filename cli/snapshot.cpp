// SPDX-License-Identifier: MIT
#include "snapshot.h"

#include <fcntl.h>
#include <sys/stat.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "failure.h"
#include "process_file/keys.h"
#include "process_file/records.h"
#include "process_file/sections.h"
#include "profile/stored_file.h"
#include "profile/text/syntax.h"

namespace varnholt::cli {
namespace {

// The lines that reads of some keys of one section answer from, found in
// one walk of the section, and the records filled from them field by field
// as the library's readers fill them from the file.
class KeyLines {
 public:
  template <typename Record, std::size_t N>
  KeyLines& Want(const records::Field<Record> (&table)[N]) {
    for (const auto& f : table)
      keys_.push_back({f.key, profile::FirstKeyLine(f.key), std::nullopt});
    return *this;
  }

  KeyLines& Walk(const profile::Outline& outline, const profile::OutlineSection* section) {
    if (section == nullptr) return *this;
    std::size_t left = keys_.size();
    outline.EachKey(*section, [&](const profile::OutlineKey& key) {
      for (Wanted& w : keys_) {
        if (w.first.Answers(key.name)) {
          w.line = key;
          --left;
        }
      }
      return left > 0;
    });
    return *this;
  }

  template <typename Record, std::size_t N>
  Record Fill(const records::Field<Record> (&table)[N]) const {
    struct FromLines {
      const KeyLines& lines;
      void Text(const char* key, records::Text& out) {
        profile::CopyText(profile::TextOf(lines.Of(key)), out, sizeof out);
      }
      int32_t Integer(const char* key, int32_t fallback) {
        return profile::IntegerOf(lines.Of(key), fallback);
      }
    };
    Record record{};
    records::FillFields(record, table, FromLines{*this});
    return record;
  }

  const profile::OutlineKey* Of(const char* key) const {
    for (const Wanted& w : keys_) {
      if (w.key.data() == key) return w.line ? &*w.line : nullptr;
    }
    return nullptr;
  }

 private:
  struct Wanted {
    std::string_view key;  // the table's, so that Of can tell it by its address
    profile::FirstKeyLine first;
    std::optional<profile::OutlineKey> line;
  };
  std::vector<Wanted> keys_;
};

// Appends what is left of `stream` to `text`; throws a Failure naming
// `name` when a read fails.
void ReadRest(std::FILE* stream, const std::string& name, std::string& text) {
  char buffer[64 * 1024];
  // Ends at the first end of file: on a terminal a read past it (Ctrl-D)
  // would wait for more lines and a second one.
  while (!std::feof(stream) && !std::ferror(stream)) {
    text.append(buffer, std::fread(buffer, 1, sizeof buffer, stream));
  }
  if (std::ferror(stream)) throw FileFailure(name, "", errno);
}

}  // namespace

Snapshot Snapshot::Load(const std::string& path) {
  // Opened first and then looked at, so that what is read is what was found
  // regular; on Linux without waiting, so that a FIFO put at the name holds
  // no open for ever.
#ifdef _WIN32
  std::FILE* opened = std::fopen(path.c_str(), "rb");
#else
  const int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  std::FILE* opened = descriptor >= 0 ? fdopen(descriptor, "rb") : nullptr;
  if (descriptor >= 0 && opened == nullptr) {
    const int error = errno;  // before close sets its own
    close(descriptor);
    throw FileFailure(path, "", error);
  }
#endif
  if (opened == nullptr) throw FileFailure(path, "", errno);
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(opened, &std::fclose);
  struct stat status {};
  if (fstat(fileno(file.get()), &status) != 0) throw FileFailure(path, "", errno);
  if (!profile::IsStoredFile(fileno(file.get()), status)) throw FileFailure(path, "", errno);
  std::string text;
  text.reserve(static_cast<std::size_t>(status.st_size));
  ReadRest(file.get(), path, text);
  return Snapshot(std::move(text));
}

Snapshot Snapshot::FromStandardInput() {
#ifdef _WIN32
  _setmode(_fileno(stdin), _O_BINARY);  // the bytes as they are, CRs included
#else
  // The shell opens the name after '<', which may be a link someone put in a
  // shared folder: a device or a kernel file there is refused as when named
  // as FILE, since its bytes may never end. A pipe and a terminal are what
  // '-' is for.
  struct stat status {};
  if (fstat(STDIN_FILENO, &status) != 0) throw FileFailure("standard input", "", errno);
  const bool stream = S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode) || isatty(STDIN_FILENO);
  if (!stream && !profile::IsStoredFile(STDIN_FILENO, status)) {
    throw FileFailure("standard input", "", errno);
  }
#endif
  std::string text;
  ReadRest(stdin, "standard input", text);
  return Snapshot(std::move(text));
}

Snapshot::Snapshot(std::string text) : text_(std::move(text)), outline_(text_) {}

std::optional<std::string> Snapshot::NotAProcessFile() const {
  if (outline_.utf16()) return Utf16Reason(Access::kRead);
  if (outline_.Find(keys::kSystem) != nullptr) return std::nullopt;
  if (text_.empty()) return "it is empty";
  const std::string no_system = std::string("no [") + keys::kSystem + "] section";
  if (!outline_.lines_with_nul().empty()) return "it holds binary data and " + no_system;
  return "it has " + no_system;
}

void Snapshot::RefuseUtf16(const std::string& path, const std::string& what, Access access) const {
  if (outline_.utf16()) throw Trouble(path + ": " + what + ": " + Utf16Reason(access));
}

std::optional<profile::OutlineKey> Snapshot::Key(std::string_view section,
                                                 std::string_view key) const {
  const profile::OutlineSection* found = outline_.Find(section);
  return found ? outline_.FindKey(*found, key) : std::nullopt;
}

SystemModuleInfo Snapshot::System() const {
  return KeyLines()
      .Want(records::kSystemModuleInfo)
      .Walk(outline_, outline_.Find(keys::kSystem))
      .Fill(records::kSystemModuleInfo);
}

Snapshot::ModuleRecords Snapshot::Module(int32_t index) const {
  const profile::OutlineSection* section = ModuleSection(index);
  KeyLines lines;
  lines.Want(records::kModuleInvariableInfo)
      .Want(records::kModuleChangeInfo)
      .Walk(outline_, section);
  return {section != nullptr, lines.Fill(records::kModuleInvariableInfo),
          lines.Fill(records::kModuleChangeInfo)};
}

std::pair<std::string, std::string> Snapshot::NameAndType(int32_t index) const {
  constexpr records::Field<ModuleInvariableInfo> kShown[] = {
      records::FieldOf(records::kModuleInvariableInfo, &ModuleInvariableInfo::NAME),
      records::FieldOf(records::kModuleInvariableInfo, &ModuleInvariableInfo::TYPE),
  };
  KeyLines lines;
  lines.Want(kShown).Walk(outline_, ModuleSection(index));
  const ModuleInvariableInfo module = lines.Fill(kShown);
  return {module.NAME, module.TYPE};
}

RunState Snapshot::Run() const {
  const auto index = Key(keys::kSystem, keys::kIndex);
  const profile::OutlineKey* line = index ? &*index : nullptr;
  const int32_t current = profile::IntegerOf(line, kIndexWhenMissing);
  return {System(), current, profile::TextOf(line).empty(), NameAndType(current).first};
}

const profile::OutlineSection* Snapshot::ModuleSection(int32_t index) const {
  return outline_.Find(ModuleSectionName(index).text);
}

std::vector<int32_t> Snapshot::ModulesWithSections(int64_t from, int64_t to) const {
  std::vector<int32_t> found;
  for (const profile::OutlineSection& section : outline_.sections()) {
    if (!section.effective) continue;
    const auto index = ModuleIndexOf(section.name);
    if (index && *index >= from && *index < to) found.push_back(*index);
  }
  std::sort(found.begin(), found.end());
  return found;
}

std::string Utf16Reason(Access access) {
  return std::string("it is saved as UTF-16, which Varnholt does not ") +
         (access == Access::kRead ? "read" : "write");
}

}  // namespace varnholt::cli
