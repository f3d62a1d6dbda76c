// SPDX-License-Identifier: MIT
// The command's show, text and JSON, on large process files whose modules
// are all listed, beside one parse of the same file by Python's
// configparser, the INI reader an operator would reach for. All are timed
// as whole child processes, start-up included. Before the timing each is
// run once under /usr/bin/time, which gives its peak memory, and its output
// is checked to hold a row for every module: a benchmark that does less
// work than it names fails.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "child.h"
#include "fixture.h"

namespace varnholt::bench {
namespace {

// Runs `args` once to measure and check it (`rows`: how many times `row`
// must be in its output), then times it.
void Time(benchmark::State& state, const std::vector<std::string>& args, const std::string& row,
          std::size_t rows) {
  const ChildRun once = MeasureChild(args);
  const std::size_t shown = Occurrences(once.output, row);
  if (shown != rows) {
    state.SkipWithError(
        ("printed " + std::to_string(shown) + " rows, not " + std::to_string(rows)).c_str());
    return;
  }
  for (auto _ : state) RunChild(args);
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["peak_MB"] = once.peak_mb;
}

std::size_t Modules(const benchmark::State& state) {
  return static_cast<std::size_t>(state.range(0));
}

void CliShow(benchmark::State& state) {
  const Fixture& file = ProcessFile(static_cast<int>(Modules(state)), 0);
  // Every row ends in its REDAYINSTALL, after a typical TYPE column.
  Time(state, {VARNHOLT_CLI, "show", file.path}, "\\type ", Modules(state));
}

void CliShowJson(benchmark::State& state) {
  const Fixture& file = ProcessFile(static_cast<int>(Modules(state)), 0);
  Time(state, {VARNHOLT_CLI, "show", file.path, "--json"}, "\"section\":\"", Modules(state));
}

void ConfigParser(benchmark::State& state) {
  const Fixture& file = ProcessFile(static_cast<int>(Modules(state)), 0);
  Time(state,
       {"python3", "-c",
        "import configparser, sys\n"
        "p = configparser.ConfigParser(interpolation=None)\n"
        "p.read(sys.argv[1])\n"
        "print('section\\n' * len(p.sections()), end='')",
        file.path},
       "section\n", Modules(state) + 1);
}

BENCHMARK(CliShow)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(CliShowJson)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(ConfigParser)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace varnholt::bench
