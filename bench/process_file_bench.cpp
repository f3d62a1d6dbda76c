// SPDX-License-Identifier: MIT
// The engine and the library beside the physical floor: each benchmark
// measures its floor in the same run, on the same file, and reports the
// ratio ("x_floor"). Run with --benchmark_repetitions=5 for medians.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "fixture.h"
#include "floors.h"
#include "process_file/keys.h"
#include "process_file/records.h"
#include "profile/profile.h"
#include "varnholt.h"

namespace varnholt::bench {
namespace {

const int kSizes[] = {10, 100, 1000, 10000};

struct Position {
  const char* name;
  int (*index)(int modules);
};
const Position kPositions[] = {
    {"first", [](int) { return 0; }},
    {"middle", [](int n) { return n / 2; }},
    {"last", [](int n) { return n - 1; }},
};

// Runs `op` in the benchmark's loop, then times it side by side with its
// floor on the same file for the counters: the medians of both and their
// ratio. `bytes` is what one op has to scan, at the least.
void Measure(benchmark::State& state, const std::function<void()>& op,
             const std::function<void()>& floor, double bytes) {
  for (auto _ : state) op();
  const Medians medians = SideBySide(op, floor);
  state.counters["op_us"] = medians.op * 1e6;
  state.counters["floor_us"] = medians.floor * 1e6;
  state.counters["x_floor"] = medians.op / medians.floor;
  state.SetBytesProcessed(static_cast<int64_t>(bytes * static_cast<double>(state.iterations())));
}

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<char>& Buffer() {
  static std::vector<char> buffer;
  return buffer;
}

// The floor of `keys` reads of `section` that each stop at their key.
std::function<void()> StopAtKeyFloor(const Fixture& f, const std::string& section,
                                     std::vector<const char*> keys) {
  std::vector<std::size_t> bytes;
  for (const char* key : keys) bytes.push_back(BytesTo(f, section, key));
  return [&f, section, keys, bytes] {
    for (std::size_t k = 0; k < keys.size(); ++k) {
      ReadToKey(f.path, bytes[k], section, keys[k], Buffer());
    }
  };
}

double Sum(const Fixture& f, const std::string& section, const std::vector<const char*>& keys) {
  double total = 0;
  for (const char* key : keys) total += static_cast<double>(BytesTo(f, section, key));
  return total;
}

// The keys a record's fill reads, in its order.
template <typename Record, std::size_t N>
std::vector<const char*> KeysOf(const records::Field<Record> (&table)[N]) {
  std::vector<const char*> keys;
  for (const records::Field<Record>& f : table) keys.push_back(f.key);
  return keys;
}

const std::vector<const char*> kDescriptionKeys = KeysOf(records::kModuleInvariableInfo);
const std::vector<const char*> kSystemKeys = KeysOf(records::kSystemModuleInfo);
const std::vector<const char*> kCounterKeys = KeysOf(records::kModuleChangeInfo);

// The fields one-value reads fetch: the last of each kind in the record.
constexpr const char* kIntegerKey =
    records::KeyOf(records::kModuleInvariableInfo, &ModuleInvariableInfo::VERSION);
constexpr const char* kTextKey =
    records::KeyOf(records::kModuleInvariableInfo, &ModuleInvariableInfo::SELECTPATH);

void RegisterModuleBenchmarks(int modules, const Position& position) {
  const int index = position.index(modules);
  const Fixture& f = ProcessFile(modules, index);
  const std::string section = std::to_string(index);
  const std::string suffix = "/" + std::to_string(modules) + "/" + position.name;
  benchmark::RegisterBenchmark(("ReadInt" + suffix).c_str(), [&f, section](auto& s) {
    Measure(
        s,
        [&] {
          benchmark::DoNotOptimize(
              profile::ReadInt(section.c_str(), kIntegerKey, 0, f.path.c_str()));
        },
        StopAtKeyFloor(f, section, {kIntegerKey}),
        static_cast<double>(BytesTo(f, section, kIntegerKey)));
  });
  benchmark::RegisterBenchmark(("ReadText" + suffix).c_str(), [&f, section](auto& s) {
    char text[VARNHOLT_TEXT_SIZE];
    Measure(
        s, [&] { profile::ReadText(section.c_str(), kTextKey, text, sizeof text, f.path.c_str()); },
        StopAtKeyFloor(f, section, {kTextKey}), static_cast<double>(BytesTo(f, section, kTextKey)));
  });
  benchmark::RegisterBenchmark(
      ("GetModuleInvariableInfo" + suffix).c_str(), [&f, section, index](auto& s) {
        ModuleInvariableInfo info;
        LoadFile(f.path.c_str());
        Measure(
            s, [&] { GetModuleInvariableInfo(index, &info); },
            StopAtKeyFloor(f, section, kDescriptionKeys), Sum(f, section, kDescriptionKeys));
      });
  benchmark::RegisterBenchmark(
      ("GetCurrentModuleChangeInfo" + suffix).c_str(), [&f, section](auto& s) {
        ModuleChangeInfo info;
        LoadFile(f.path.c_str());
        const auto index_floor = StopAtKeyFloor(f, keys::kSystem, {keys::kIndex});
        const auto counters_floor = StopAtKeyFloor(f, section, kCounterKeys);
        Measure(
            s, [&] { GetCurrentModuleChangeInfo(&info); },
            [&] {
              index_floor();
              counters_floor();
            },
            Sum(f, section, kCounterKeys) +
                static_cast<double>(BytesTo(f, keys::kSystem, keys::kIndex)));
      });
  // The counters stored again as they are, as most calls of a run do: the
  // floor reads "INDEX", then reads and syncs the file once per counter.
  benchmark::RegisterBenchmark(("SetCurrentModuleChangeInfo" + suffix).c_str(), [&f](auto& s) {
    const ModuleChangeInfo counters{1, 0, 2};  // stored, does not advance
    LoadFile(f.path.c_str());
    SetCurrentModuleChangeInfo(&counters);
    const auto index_floor = StopAtKeyFloor(f, keys::kSystem, {keys::kIndex});
    Measure(
        s, [&] { SetCurrentModuleChangeInfo(&counters); },
        [&] {
          index_floor();
          for (int w = 0; w < 3; ++w) SyncUnchanged(f.path, Buffer());
        },
        3.0 * static_cast<double>(f.text.size()));
  });
}

void RegisterSystemBenchmarks(int modules) {
  const Fixture& f = ProcessFile(modules, 0);
  const std::string suffix = "/" + std::to_string(modules);
  benchmark::RegisterBenchmark(("GetCurrentSystemModuleInfo" + suffix).c_str(), [&f](auto& s) {
    SystemModuleInfo info;
    LoadFile(f.path.c_str());
    Measure(
        s, [&] { GetCurrentSystemModuleInfo(&info); },
        StopAtKeyFloor(f, keys::kSystem, kSystemKeys), Sum(f, keys::kSystem, kSystemKeys));
  });
  // Each store changes the value, 3 and 4 in turn: by rename, and in place
  // where a second link keeps the file from being replaced.
  benchmark::RegisterBenchmark(("SetInstallStatus" + suffix).c_str(), [&f](auto& s) {
    LoadFile(f.path.c_str());
    SetInstallStatus(3);
    const std::string text = Contents(f.path);
    int32_t status = 3;
    Measure(
        s, [&] { SetInstallStatus(status ^= 7); }, [&] { ReplaceDurably(f.path, text); },
        static_cast<double>(text.size()));
  });
  benchmark::RegisterBenchmark(("SetInstallStatusInPlace" + suffix).c_str(), [&f,
                                                                              modules](auto& s) {
    const std::string path = WriteBenchFile("in-place-" + std::to_string(modules) + ".ini", f.text);
    std::filesystem::remove(path + ".link");
    std::filesystem::create_hard_link(path, path + ".link");
    LoadFile(path.c_str());
    SetInstallStatus(3);
    const std::size_t at = BytesTo(f, keys::kSystem, keys::kInstallStatus) - 3;
    int32_t status = 3;
    char floor_status = '3';
    Measure(
        s, [&] { SetInstallStatus(status ^= 7); },
        [&] {
          floor_status ^= 7;
          RewriteInPlace(path, at, {&floor_status, 1}, Buffer());
        },
        static_cast<double>(f.text.size()));
  });
}

}  // namespace
}  // namespace varnholt::bench

int main(int argc, char** argv) {
  using namespace varnholt::bench;
  for (const int modules : kSizes) {
    for (const Position& position : kPositions) RegisterModuleBenchmarks(modules, position);
    RegisterSystemBenchmarks(modules);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(BenchFolder());
  return 0;
}
