#include "snapshot.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "decimal.h"
#include "failure.h"
#include "process_file/keys.h"
#include "process_file/records.h"
#include "process_file/sections.h"
#include "profile/text/syntax.h"

namespace varnholt::cli {
namespace {

// A record filled from one section's keys, field by field as the library's
// readers fill it from the file, in one walk of the section.
template <typename Record, std::size_t N>
Record Fill(const profile::Outline& outline, const profile::OutlineSection* section,
            const records::Field<Record> (&table)[N]) {
  std::array<std::optional<profile::OutlineKey>, N> found;
  if (section != nullptr) {
    outline.EachKey(*section, [&](const profile::OutlineKey& key) {
      for (std::size_t i = 0; i < N; ++i) {
        if (!found[i] && profile::NamesMatch(key.name, table[i].key)) found[i] = key;
      }
      return true;
    });
  }
  const auto line_of = [&](const char* key) -> const profile::OutlineKey* {
    for (std::size_t i = 0; i < N; ++i) {
      if (table[i].key == key) return found[i] ? &*found[i] : nullptr;
    }
    return nullptr;
  };
  struct FromOutline {
    decltype(line_of)& lines;
    void Text(const char* key, records::Text& out) {
      profile::CopyText(profile::TextOf(lines(key)), out, sizeof out);
    }
    int32_t Integer(const char* key, int32_t fallback) {
      return profile::IntegerOf(lines(key), fallback);
    }
  };
  Record record{};
  records::FillFields(record, table, FromOutline{line_of});
  return record;
}

}  // namespace

Snapshot Snapshot::Load(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) throw FileFailure(path, "", errno);
  if (!S_ISREG(status.st_mode)) throw Failure{kFailed, path + ": not a regular file"};
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                             &std::fclose);
  if (!file) throw FileFailure(path, "", errno);
  std::string text;
  text.reserve(static_cast<std::size_t>(status.st_size));
  char buffer[64 * 1024];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) text.append(buffer, got);
  if (std::ferror(file.get())) throw FileFailure(path, "", errno);
  return Snapshot(std::move(text));
}

Snapshot::Snapshot(std::string text) : text_(std::move(text)), outline_(text_) {}

std::optional<std::string> Snapshot::NotAProcessFile() const {
  if (outline_.utf16()) return std::string(kUtf16) + " read";
  if (outline_.Find(keys::kSystem) != nullptr) return std::nullopt;
  if (text_.empty()) return "it is empty";
  const std::string no_system = std::string("no [") + keys::kSystem + "] section";
  if (!outline_.lines_with_nul().empty()) return "it holds binary data and " + no_system;
  return "it has " + no_system;
}

std::optional<profile::OutlineKey> Snapshot::Key(std::string_view section,
                                                 std::string_view key) const {
  const profile::OutlineSection* found = outline_.Find(section);
  return found ? outline_.FindKey(*found, key) : std::nullopt;
}

SystemModuleInfo Snapshot::System() const {
  return Fill(outline_, outline_.Find(keys::kSystem), records::kSystemModuleInfo);
}

ModuleInvariableInfo Snapshot::Description(int32_t index) const {
  return Fill(outline_, ModuleSection(index), records::kModuleInvariableInfo);
}

ModuleChangeInfo Snapshot::Counters(int32_t index) const {
  return Fill(outline_, ModuleSection(index), records::kModuleChangeInfo);
}

int32_t Snapshot::CurrentIndex() const {
  const auto index = Key(keys::kSystem, keys::kIndex);
  return profile::IntegerOf(index ? &*index : nullptr, kIndexWhenMissing);
}

bool Snapshot::IndexMissing() const {
  const auto index = Key(keys::kSystem, keys::kIndex);
  return profile::TextOf(index ? &*index : nullptr).empty();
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

std::optional<int32_t> ModuleIndexOf(std::string_view name) {
  const std::optional<Decimal> decimal = ParseDecimal(name);
  if (!decimal || decimal->sign == '+') return std::nullopt;
  const std::optional<int32_t> index = decimal->Value();
  if (!index || name != ModuleSectionName(*index).text) return std::nullopt;
  return index;
}

}  // namespace varnholt::cli
