// SPDX-License-Identifier: MIT
// The command's peak memory on files of pathological shape: many sections,
// one very long line, many repeats of one key, many distinct keys, a key
// name and a section name of 64 MB of NUL bytes. Each verb
// should hold the file once, a few bytes a section or key, and what it is
// printing. One run each under /usr/bin/time; the rows give the peak beside
// the file's size, and the output is checked to be what the verb names.
#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <vector>

#include "child.h"
#include "fixture.h"

namespace varnholt::bench {
namespace {

constexpr int kSections = 2'000'000;
constexpr std::size_t kLongLine = 100'000'000;
constexpr int kRepeats = 2'000'000;
constexpr std::size_t kLongName = 64 * 1024 * 1024;

const std::string& ManySections() {
  static const std::string path = [] {
    std::string text = "[SYSTEM]\r\nCOUNT=" + std::to_string(kSections) + "\r\nINDEX=0\r\n";
    for (int i = 0; i < kSections; ++i) text += "[" + std::to_string(i) + "]\r\n";
    return WriteBenchFile("many-sections.ini", text);
  }();
  return path;
}

const std::string& LongLine() {
  static const std::string path = WriteBenchFile(
      "long-line.ini",
      "[SYSTEM]\r\nCOUNT=1\r\nINDEX=0\r\n[0]\r\nNAME=" + std::string(kLongLine, 'n') + "\r\n");
  return path;
}

const std::string& RepeatedKeys() {
  static const std::string path = [] {
    std::string text = "[SYSTEM]\r\nCOUNT=1\r\nINDEX=0\r\n[0]\r\n";
    for (int i = 0; i < kRepeats; ++i) text += "NAME=x\r\n";
    return WriteBenchFile("repeated-keys.ini", text);
  }();
  return path;
}

const std::string& DistinctKeys() {
  static const std::string path = [] {
    std::string text = "[SYSTEM]\r\nCOUNT=1\r\nINDEX=0\r\n[0]\r\n";
    for (int i = 0; i < kRepeats; ++i) text += "K" + std::to_string(i) + "=1\r\n";
    return WriteBenchFile("distinct-keys.ini", text);
  }();
  return path;
}

// A name a text output cuts, and JSON gives whole: as a key, and as a
// section.
const std::string& LongKeyName() {
  static const std::string path =
      WriteBenchFile("long-key-name.ini", "[SYSTEM]\r\nCOUNT=0\r\nINDEX=0\r\n" +
                                              std::string(kLongName, '\0') + "=1\r\n");
  return path;
}

const std::string& LongSectionName() {
  static const std::string path =
      WriteBenchFile("long-section-name.ini", "[SYSTEM]\r\nCOUNT=0\r\nINDEX=0\r\n[" +
                                                  std::string(kLongName, '\0') + "]\r\nA=1\r\n");
  return path;
}

struct Shape {
  const char* name;
  const std::string& (*file)();
  std::vector<std::string> args;  // after the file
  std::string row;                // printed `rows` times
  std::size_t rows;
  int status = 0;
};

void Peak(benchmark::State& state, const Shape& shape) {
  const std::string& path = shape.file();
  std::vector<std::string> args = {VARNHOLT_CLI, shape.args[0], path};
  args.insert(args.end(), shape.args.begin() + 1, shape.args.end());
  ChildRun run;
  for (auto _ : state) run = MeasureChild(args, shape.status);
  const std::size_t shown = Occurrences(run.output, shape.row);
  if (shown != shape.rows) {
    state.SkipWithError(
        ("printed " + std::to_string(shown) + " rows, not " + std::to_string(shape.rows)).c_str());
    return;
  }
  state.counters["peak_MB"] = run.peak_mb;
  state.counters["output_MB"] = static_cast<double>(run.output.size()) / (1024.0 * 1024.0);
}

// The end of a row of show's table: its last two counters, both 0.
const std::string kRowEnd = "0" + std::string(18, ' ') + "0\n";

const Shape kShapes[] = {
    {"show/2M_sections", ManySections, {"show"}, kRowEnd, kSections},
    {"show_json/2M_sections", ManySections, {"show", "--json"}, "\"section\":\"", kSections},
    {"list/2M_sections", ManySections, {"list"}, "]\n", kSections + 1},
    {"module/100MB_line", LongLine, {"module", "0"}, "NAME                nnn", 1},
    {"get/100MB_line", LongLine, {"get", "0", "NAME"}, "nnnn\n", 1},
    {"show/100MB_line", LongLine, {"show"}, kRowEnd, 1},
    {"show/2M_repeated_keys", RepeatedKeys, {"show"}, kRowEnd, 1},
    {"module/2M_repeated_keys", RepeatedKeys, {"module", "0"}, "NAME                x\n", 1},
    {"list/2M_repeated_keys", RepeatedKeys, {"list", "0"}, "NAME=x  (not read", kRepeats - 1},
    {"check/2M_sections", ManySections, {"check"}, ": 0 errors, 0 warnings\n", 1},
    {"check/100MB_line", LongLine, {"check"}, "reads cut to the first 259\n", 1, 1},
    {"check/2M_repeated_keys", RepeatedKeys, {"check"}, "' repeats line 5", kRepeats - 1, 1},
    {"check_json/2M_repeated_keys",
     RepeatedKeys,
     {"check", "--json"},
     "repeats line 5",
     kRepeats - 1,
     1},
    {"check/2M_distinct_keys", DistinctKeys, {"check"}, "warning: unknown key", kRepeats},
    {"check/64MB_key_name", LongKeyName, {"check"}, " bytes more)\n", 1, 1},
    {"check_json/64MB_key_name", LongKeyName, {"check", "--json"}, "\"key\":\"\\u0000", 1, 1},
    {"list/64MB_key_name", LongKeyName, {"list", "SYSTEM"}, " bytes more)=1\n", 1},
    {"list_json/64MB_key_name", LongKeyName, {"list", "--json", "SYSTEM"}, "{\"key\":\"\\u0000", 1},
    {"check/64MB_section_name", LongSectionName, {"check"}, " bytes more)] is neither", 1, 1},
    {"list/64MB_section_name", LongSectionName, {"list"}, " bytes more)]\n", 1},
    {"list_json/64MB_section_name",
     LongSectionName,
     {"list", "--json"},
     "{\"section\":\"\\u0000",
     1},
};

const bool registered = [] {
  for (const Shape& shape : kShapes) {
    benchmark::RegisterBenchmark(("Peak/" + std::string(shape.name)).c_str(),
                                 [&shape](benchmark::State& state) { Peak(state, shape); })
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace
}  // namespace varnholt::bench
