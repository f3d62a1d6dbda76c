// SPDX-License-Identifier: MIT
// The Linux engine against the platform's profile functions: the same
// generated files, the same reads and writes, the same answers.
#include <gtest/gtest.h>

#include <cstdlib>

#include "differential/generator.h"
#include "differential/script.h"
#include "profile/linux/file_reader.h"
#include "profile/profile.h"
#include "profile/text/syntax.h"
#include "support/temp_dir.h"

namespace varnholt::differential {
namespace {

using varnholt::testing::ReadFile;
using varnholt::testing::ReportFigure;
using varnholt::testing::TempDir;
using varnholt::testing::WriteFile;

// The engine's side. For each answer it notes whether the platform is known
// to get it wrong: a quoted text that fills the buffer arrives one character
// short from the platform. That loses data, so the engine does not copy it.
struct Engine {
  int32_t ReadInt(const char* s, const char* k, int32_t fallback, const char* path) {
    cut_short_by_platform.push_back(false);
    return profile::ReadInt(s, k, fallback, path);
  }
  void ReadText(const char* s, const char* k, char* out, std::size_t size, const char* path) {
    profile::ReadBuffer buffer;
    const auto raw = profile::FindValue(path, s, k, buffer);
    cut_short_by_platform.push_back(raw && profile::Unquote(*raw).size() != raw->size() &&
                                    profile::Unquote(*raw).size() + 1 >= size && size > 1);
    profile::ReadText(s, k, out, size, path);
  }
  bool WriteText(const char* s, const char* k, const char* value, const char* path) {
    cut_short_by_platform.push_back(false);
    return profile::WriteText(s, k, value, path);
  }
  bool RemoveText(const char* s, const char* k, const char* path) {
    cut_short_by_platform.push_back(false);
    return profile::RemoveText(s, k, path);
  }
  std::vector<bool> cut_short_by_platform;
};

int FromEnvironment(const char* name, int fallback) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::atoi(value) : fallback;
}

// Wine maps the root of the Unix file system to drive Z:.
std::string WindowsPath(std::string path) {
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return "Z:" + path;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

TEST(Differential, EngineAnswersAsThePlatform) {
  const auto seed = static_cast<uint32_t>(FromEnvironment("VARNHOLT_DIFFERENTIAL_SEED", 20261218));
  const int count = FromEnvironment("VARNHOLT_DIFFERENTIAL_CASES", 3000);
  const std::vector<Case> cases = Generate(seed, count);

  const TempDir dir;
  std::filesystem::create_directory(dir.path() / "engine");
  std::filesystem::create_directory(dir.path() / "platform");
  std::string script;
  int reads = 0;
  int writes = 0;
  for (const Case& c : cases) {
    WriteFile((dir.path() / "engine" / c.file_name).string(), c.text);
    WriteFile((dir.path() / "platform" / c.file_name).string(), c.text);
    script += c.script;
    reads += c.reads;
    writes += c.writes;
  }
  WriteFile(dir.File("script.txt"), script);

  Engine engine;
  const std::vector<std::string> ours =
      Lines(RunScript(script, (dir.path() / "engine").string(), '/', engine));
  const std::string command =
      std::string(VARNHOLT_WINE_RUN) + " " + VARNHOLT_WINE_PREFIX + " " + VARNHOLT_ORACLE + " '" +
      WindowsPath((dir.path() / "platform").string()) + "' '" +
      WindowsPath(dir.File("script.txt")) + "' '" + WindowsPath(dir.File("answers.txt")) + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const std::vector<std::string> theirs = Lines(ReadFile(dir.File("answers.txt")));
  ASSERT_EQ(ours.size(), theirs.size());

  int disagreements = 0;
  int platform_faults = 0;
  std::size_t line = 0;
  for (const Case& c : cases) {
    const std::vector<std::string> queries = Lines(c.script);
    for (std::size_t q = 1; q < queries.size(); ++q, ++line) {
      if (ours[line] == theirs[line]) continue;
      if (engine.cut_short_by_platform[line] && ours[line].size() == theirs[line].size() + 2 &&
          ours[line].starts_with(theirs[line])) {
        ++platform_faults;
        continue;
      }
      if (++disagreements <= 12) {
        ADD_FAILURE() << c.file_name << " " << ::testing::PrintToString(c.text) << "\n  query "
                      << ::testing::PrintToString(queries[q]) << "\n  engine:   " << ours[line]
                      << "\n  platform: " << theirs[line];
      }
    }
  }
  ReportFigure("differential: " + std::to_string(count) + " cases (seed " + std::to_string(seed) +
               "), " + std::to_string(reads) + " reads, " + std::to_string(writes) + " writes, " +
               std::to_string(disagreements) + " disagreements; " +
               std::to_string(platform_faults) + " quoted texts the platform cut one short");
  EXPECT_EQ(disagreements, 0);
}

// Runs `script` through the platform's profile functions under Wine, on
// the files in `folder`; returns its answers.
std::string RunOnPlatform(const TempDir& dir, const std::filesystem::path& folder,
                          const std::string& script) {
  WriteFile(dir.File("script.txt"), script);
  const std::string command = std::string(VARNHOLT_WINE_RUN) + " " + VARNHOLT_WINE_PREFIX + " " +
                              VARNHOLT_ORACLE + " '" + WindowsPath(folder.string()) + "' '" +
                              WindowsPath(dir.File("script.txt")) + "' '" +
                              WindowsPath(dir.File("answers.txt")) + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return ReadFile(dir.File("answers.txt"));
}

// `text` with every line break a CRLF, and one at the end: the form in which
// the platform writes a file back.
std::string CrlfForm(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      out += "\r\n";
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  if (!out.empty() && !out.ends_with("\r\n")) out += "\r\n";
  return out;
}

// Removal, byte for byte: the engine's result is the one given, and the
// platform's, removing one copy a call until none is left, is the same but
// for the line breaks, which the platform rewrites as CRLF.
TEST(Differential, RemovalLeavesTheBytesThePlatformLeaves) {
  struct Removal {
    const char* before;
    const char* section;
    const char* key;  // null: the whole section
    const char* after;
  };
  const Removal cases[] = {
      {"[a]\r\nK=1\r\nL=2\r\n", "a", "K", "[a]\r\nL=2\r\n"},
      // Every line of the key, whatever its case and blanks, in every section of
      // the name.
      {"[a]\r\nK=1\r\n k = 2\r\nL=3\r\nk=4\r\n[b]\r\nK=5\r\n[A]\r\nK=6\r\nM=7\r\n", "A", "k",
       "[a]\r\nL=3\r\n[b]\r\nK=5\r\n[A]\r\nM=7\r\n"},
      {"[a]\nL=1\nK=2", "a", "K", "[a]\nL=1"},
      {"[a]\r\nK\r\nL=1\r\nK=2\r\n", "a", "K", "[a]\r\nL=1\r\n"},
      {"[a]\r\nK=1\r\n", "a", "Z", "[a]\r\nK=1\r\n"},
      {"[a]\r\nK=1\r\n", "z", "K", "[a]\r\nK=1\r\n"},
      // Every section of the name, with its comments and blank lines.
      {"; top\r\n[a]\r\nK=1\r\n; c\r\n\r\n[b]\r\nX=1\r\n[A]\r\nK=2\r\n", "a", nullptr,
       "; top\r\n[b]\r\nX=1\r\n"},
      {"[a]\nK=1\n[b]\nK=2", "b", nullptr, "[a]\nK=1"},
      {"[a]\nK=1\n", "b", nullptr, "[a]\nK=1\n"},
  };
  const TempDir dir;
  std::filesystem::create_directory(dir.path() / "engine");
  std::filesystem::create_directory(dir.path() / "platform");
  std::string script;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Removal& c = cases[i];
    const std::string name = "removal" + std::to_string(i) + ".ini";
    WriteFile((dir.path() / "engine" / name).string(), c.before);
    WriteFile((dir.path() / "platform" / name).string(), c.before);
    const std::string line = std::string("R ") + c.section + "\t" + (c.key ? c.key : "") + "\t" +
                             (c.key ? "k" : "s") + "\n";
    script += "C " + name + "\n" + line;
    Engine engine;
    const std::string answer =
        RunScript("C " + name + "\n" + line, (dir.path() / "engine").string(), '/', engine);
    EXPECT_EQ(answer, "R 1\n") << name;
    EXPECT_EQ(ReadFile((dir.path() / "engine" / name).string()), c.after) << name;
  }
  const std::string theirs = RunOnPlatform(dir, dir.path() / "platform", script);
  std::string removed;
  for (std::size_t i = 0; i < std::size(cases); ++i) removed += "R 1\n";
  EXPECT_EQ(theirs, removed);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const std::string name = "removal" + std::to_string(i) + ".ini";
    EXPECT_EQ(CrlfForm(ReadFile((dir.path() / "platform" / name).string())),
              CrlfForm(cases[i].after))
        << name;
  }
}

}  // namespace
}  // namespace varnholt::differential
