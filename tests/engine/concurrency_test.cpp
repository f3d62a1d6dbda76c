// Writers in several processes at once: every update lands, and readers
// never see a torn file.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "profile/profile.h"
#include "support/temp_dir.h"
#include "varnholt.h"

namespace varnholt::profile {
namespace {

using varnholt::testing::ReportFigure;
using varnholt::testing::TempDir;
using varnholt::testing::WriteFile;

constexpr int kWriters = 8;
constexpr int kWrites = 40;

template <typename Body>
pid_t Spawn(Body body) {
  const pid_t pid = fork();
  if (pid == 0) _exit(body());
  return pid;
}

TEST(Concurrency, WritersOfDifferentKeysLoseNoUpdate) {
  const TempDir dir;
  const std::string path = dir.File("process.ini");
  WriteFile(path, "[SYSTEM]\r\nSENTINEL=7\r\nINDEX=0\r\n");

  std::vector<pid_t> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.push_back(Spawn([&, w] {
      const std::string key = "K" + std::to_string(w);
      const std::string section = std::to_string(w % 3);
      for (int i = 1; i <= kWrites; ++i) {
        if (!WriteText(section.c_str(), key.c_str(), std::to_string(i).c_str(), path.c_str())) {
          return 1;
        }
      }
      return 0;
    }));
  }
  // Two more through the exported functions: the install status, and the
  // counters of the current module (never advancing, so INDEX stays 0).
  writers.push_back(Spawn([&] {
    LoadFile(path.c_str());
    for (int i = 1; i <= kWrites; ++i) {
      if (SetInstallStatus(i) == 0) return 1;
    }
    return 0;
  }));
  writers.push_back(Spawn([&] {
    LoadFile(path.c_str());
    for (int i = 1; i <= kWrites; ++i) {
      const ModuleChangeInfo counters{0, 0, 4 + i};
      if (SetCurrentModuleChangeInfo(&counters) == 0) return 1;
    }
    return 0;
  }));
  // A reader alongside: the sentinel is always there, whole.
  const pid_t reader = Spawn([&] {
    for (int i = 0; i < 2000; ++i) {
      if (ReadInt("SYSTEM", "SENTINEL", -1, path.c_str()) != 7) return 1;
    }
    return 0;
  });

  for (const pid_t pid : writers) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a write failed";
  }
  int status = 0;
  ASSERT_EQ(waitpid(reader, &status, 0), reader);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a reader saw a torn file";

  int lost = 0;
  for (int w = 0; w < kWriters; ++w) {
    const std::string key = "K" + std::to_string(w);
    if (ReadInt(std::to_string(w % 3).c_str(), key.c_str(), -1, path.c_str()) != kWrites) ++lost;
  }
  LoadFile(path.c_str());
  SystemModuleInfo system{};
  GetCurrentSystemModuleInfo(&system);
  ModuleChangeInfo counters{};
  GetModuleChangeInfo(0, &counters);
  lost += (system.INSTALLSTATUS != kWrites) + (counters.REDAYINSTALL != 4 + kWrites) +
          (system.INDEX != 0);
  EXPECT_EQ(lost, 0);
  ReportFigure("concurrent writers x writes: " + std::to_string(writers.size()) + " x " +
               std::to_string(kWrites) + " (" + std::to_string(kWriters) +
               " through the engine, 2 through the exported functions), lost updates: " +
               std::to_string(lost));
}

}  // namespace
}  // namespace varnholt::profile
