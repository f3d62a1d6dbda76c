// SPDX-License-Identifier: MIT
// The outline, and the records the command fills from it, against the
// profile functions and the nine exported functions, on the differential
// test's generated files: one pass over a file must answer as reads key by
// key do.
#include <gtest/gtest.h>

#include <cstring>

#include "differential/generator.h"
#include "process_file/records.h"
#include "profile/profile.h"
#include "profile/text/outline.h"
#include "snapshot.h"
#include "support/outline_keys.h"
#include "support/temp_dir.h"
#include "varnholt.h"

namespace varnholt::cli {
namespace {

using profile::OutlineKey;
using testing::EffectiveKey;
using testing::KeysOf;
using testing::ReportFigure;
using testing::TempDir;
using testing::WriteFile;

// Checks one pass over a file's text against separate reads by key, on generated files written in
// turn to one temporary path. The first test walks the outline of each text twice, as generated
// and as marked by Marked, because two lines of a key can hold equal values and only a mark tells
// which one answered. The second compares records filled from a snapshot with those the exported
// functions fill. Each text must be on disk before the reads it is compared with.
constexpr std::size_t kBuffer = 4096;  // more than any generated value

// The names are copied because a view has no ending zero byte of its own. Returning c_str() drops
// the rest of the buffer after the text's end.
std::string Read(const std::string& path, std::string_view section, std::string_view key) {
  std::string out(kBuffer, '\0');
  profile::ReadText(std::string(section).c_str(), std::string(key).c_str(), out.data(), kBuffer,
                    path.c_str());
  return out.c_str();
}

// `text` with "M<line>|" put after the first '=' of every line that is not
// a header or a comment, so that a read tells which line it came from.
// Lines end as the engine ends them: CRLF, LF or a lone CR.
std::string Marked(const std::string& text) {
  std::string out;
  uint32_t line = 1;
  std::size_t pos = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  out += text.substr(0, pos);
  while (pos < text.size()) {
    std::size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    std::string content = text.substr(pos, end - pos);
    const std::size_t first = content.find_first_not_of(" \t\v\f\x1a");
    const std::size_t equals = content.find('=');
    if (first != std::string::npos && content[first] != '[' && content[first] != ';' &&
        equals != std::string::npos) {
      content.insert(equals + 1, "M" + std::to_string(line) + "|");
    }
    std::size_t next = end;
    // A CRLF must count as one break; counted as two, it would put `line` ahead of the outline's
    // numbers and spoil every later mark.
    if (next < text.size()) next += text.compare(next, 2, "\r\n") == 0 ? 2 : 1;
    out += content + text.substr(end, next - end);
    pos = next;
    ++line;
  }
  return out;
}

TEST(Outline, EffectiveKeysReadBackAndHiddenOnesDoNot) {
  const TempDir dir;
  const std::string path = dir.File("case.ini");
  int effective = 0;
  int hidden = 0;
  for (const differential::Case& c : differential::Generate(20261219, 3000)) {
    SCOPED_TRACE(::testing::PrintToString(c.text));
    const std::string marked = Marked(c.text);
    for (const std::string* text : {&c.text, &marked}) {
      WriteFile(path, *text);
      const profile::Outline outline(*text);
      for (const profile::OutlineSection& section : outline.sections()) {
        for (const OutlineKey& key : KeysOf(outline, section)) {
          SCOPED_TRACE(::testing::Message() << "line " << key.line);
          const std::string read = Read(path, section.name, key.name);
          const std::string mark = "M" + std::to_string(key.line) + "|";
          const bool answers = read.compare(0, mark.size(), mark) == 0;
          if (key.status != OutlineKey::Status::kEffective) {
            // Only the marked text can show this: in the plain one a hidden line may hold the same
            // value as the effective line.
            if (text == &marked) {
              EXPECT_FALSE(answers) << "a hidden key reads back";
            }
            hidden += text == &marked;
            continue;
          }
          effective += text == &marked;
          EXPECT_EQ(read, std::string(profile::TextOf(&key)));
          // Names looked for are trimmed, by reads and by the outline alike.
          const std::string padded_section = " " + std::string(section.name) + "\t";
          const std::string padded_key = "\t" + std::string(key.name) + " ";
          // Compares addresses, not names: several sections can share a name, and an effective key
          // must lie in the one Find picks.
          EXPECT_EQ(outline.Find(padded_section), &section);
          const std::vector<OutlineKey> keys = KeysOf(outline, section);
          const OutlineKey* found = EffectiveKey(keys, padded_key);
          ASSERT_NE(found, nullptr);
          EXPECT_EQ(found->line, key.line);
          const std::optional<OutlineKey> walked = outline.FindKey(section, padded_key);
          ASSERT_TRUE(walked.has_value());
          EXPECT_EQ(walked->line, key.line);
          EXPECT_EQ(Read(path, padded_section, padded_key), read);
          // A key line without '=' got no mark, so it has none to answer with.
          if (text == &marked && key.has_value) {
            EXPECT_TRUE(answers);
          }
          // With two fallbacks, a value that happens to parse as one of them still differs from
          // the other.
          for (const int32_t fallback : {-1, 77}) {
            EXPECT_EQ(profile::ReadInt(std::string(section.name).c_str(),
                                       std::string(key.name).c_str(), fallback, path.c_str()),
                      profile::IntegerOf(&key, fallback));
          }
        }
      }
    }
  }
  ReportFigure("outline: " + std::to_string(effective) + " effective and " +
               std::to_string(hidden) + " hidden keys checked against reads");
}

template <typename Record>
void ExpectSame(const Record& a, const Record& b) {
  // Bytes after a text's ending zero count too, and a read may leave those alone, so the library's
  // records below start zeroed.
  EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
}

TEST(Outline, RecordsFromOneSnapshotAreThoseTheLibraryReads) {
  const TempDir dir;
  const std::string path = dir.File("case.ini");
  // The path is loaded once, before the file is first written; later calls must see each case's
  // new contents without another LoadFile.
  ASSERT_EQ(LoadFile(path.c_str()), 1);
  int records = 0;
  for (const differential::Case& c : differential::Generate(20261220, 3000)) {
    SCOPED_TRACE(::testing::PrintToString(c.text));
    WriteFile(path, c.text);
    const Snapshot snapshot(c.text);
    SystemModuleInfo system{};
    GetCurrentSystemModuleInfo(&system);
    ExpectSame(snapshot.System(), system);
    ModuleChangeInfo current{};
    GetCurrentModuleChangeInfo(&current);
    ExpectSame(snapshot.Module(snapshot.Run().current).counters, current);
    // All but 3 are names the generator gives to sections; 3 checks a module whose section is
    // missing.
    for (const int32_t index : {-1, 0, 1, 2, 10, 3}) {
      ModuleInvariableInfo module{};
      ModuleChangeInfo change{};
      GetModuleInvariableInfo(index, &module);
      GetModuleChangeInfo(index, &change);
      const Snapshot::ModuleRecords read = snapshot.Module(index);
      ExpectSame(read.description, module);
      ExpectSame(read.counters, change);
      records += 2;
    }
    // Six indexes with two records each, plus these two, make 14 a case.
    records += 2;
  }
  ReportFigure("show's records: " + std::to_string(records) +
               " filled from one outline, each the same as the library's");
}

}  // namespace
}  // namespace varnholt::cli
