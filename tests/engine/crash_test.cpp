// SPDX-License-Identifier: MIT
// A writer killed at any moment of its writes: the file afterwards is the
// file as it was after some whole number of writes. A writer killed between
// naming its temp file and the rename leaves that file at the file's temp
// name, where the next write removes it: killed writers never leave more
// than one, and a write after the last of them leaves none.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>

#include "profile/profile.h"
#include "support/temp_dir.h"

namespace varnholt::profile {
namespace {

using namespace varnholt::testing;

constexpr int kKeys = 5;
constexpr char kHead[] = "; written by the crash test\r\n[SYSTEM]\r\nSENTINEL = kept \r\n";

// Write number `w` (from 1) stores w under key w % kKeys of section "1".
std::string Key(int k) {
  return "K" + std::to_string(k);
}

// The value each key has after `writes` writes; 0 before its first one.
int Expected(int key, int writes) {
  const int last = writes - ((writes - key) % kKeys + kKeys) % kKeys;
  return last >= 1 ? last : 0;
}

int Trials() {
  const char* value = std::getenv("VARNHOLT_CRASH_TRIALS");
  return value != nullptr ? std::atoi(value) : 1000;
}

TEST(Crash, AKilledWriterLeavesAWholeFile) {
  const TempDir dir;
  const std::string path = dir.File("process.ini");
  std::string initial = kHead;
  initial += "[1]\r\n";
  for (int k = 0; k < kKeys; ++k) initial += Key(k) + "=0\r\n";
  WriteFile(path, initial);

  std::mt19937 random(2026);
  int writes_done = 0;  // a lower bound: what the file showed after the last trial
  int corrupt = 0;
  int left = 0;  // killed writers whose temp file was there after them
  const auto temp_files = [&] {
    int found = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      const std::string name = entry.path().filename().string();
      if (name == "process.ini") continue;
      ++found;
      EXPECT_EQ(name, ".process.ini.vhtmp") << "not the file's temp file";
    }
    return found;
  };
  const int trials = Trials();
  for (int trial = 0; trial < trials; ++trial) {
    const int start = writes_done;
    const pid_t child = fork();
    if (child == 0) {
      for (int w = start + 1;; ++w) {
        WriteText("1", Key(w % kKeys).c_str(), std::to_string(w).c_str(), path.c_str());
      }
    }
    usleep(std::uniform_int_distribution<useconds_t>(0, 3000)(random));
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);

    // The number of whole writes the file shows is the largest value in it;
    // every key must then hold exactly what that many writes leave.
    int shown = start;
    for (int k = 0; k < kKeys; ++k) {
      shown = std::max(shown, static_cast<int>(ReadInt("1", Key(k).c_str(), -1, path.c_str())));
    }
    bool whole = ReadFile(path).starts_with(kHead);
    for (int k = 0; k < kKeys; ++k) {
      whole = whole && ReadInt("1", Key(k).c_str(), -1, path.c_str()) == Expected(k, shown);
    }
    if (!whole) {
      ++corrupt;
      ADD_FAILURE() << "trial " << trial << ": " << ::testing::PrintToString(ReadFile(path));
      WriteFile(path, initial);
      shown = 0;
    }
    writes_done = shown;
    const int temps = temp_files();
    EXPECT_LE(temps, 1) << "trial " << trial;
    left += temps;
  }
  // The write after the last killed one removes what that one left.
  ASSERT_TRUE(WriteText("1", Key(0).c_str(), "0", path.c_str()));
  EXPECT_EQ(temp_files(), 0);
  ReportFigure("crash trials: " + std::to_string(trials) +
               ", writes that landed: " + std::to_string(writes_done) +
               ", corrupt or lost results: " + std::to_string(corrupt) +
               ", killed writers that left their temp file: " + std::to_string(left) +
               ", temp files after one more write: 0");
  EXPECT_EQ(corrupt, 0);
}

}  // namespace
}  // namespace varnholt::profile
