// Every system call of the write path failing in turn: a write either fails
// and leaves the file as it was, or succeeds with the data durable.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "profile/profile.h"
#include "support/fault_injection.h"
#include "support/prerequisite.h"
#include "support/temp_dir.h"

namespace varnholt::profile {
namespace {

using namespace varnholt::testing;

struct Scenario {
  const char* name;
  bool exists;
  std::string before;
  std::string after;
};

std::size_t FileCount(const TempDir& dir) {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir.path()),
                                                std::filesystem::directory_iterator()));
}

TEST(WriteFailure, EveryCallOfTheWritePathFailingInTurn) {
  const Scenario scenarios[] = {
      {"replace", true, "; keep\r\n[S]\r\nK = 1 \r\n[T]\r\nX=2\r\n",
       "; keep\r\n[S]\r\nK = 2 \r\n[T]\r\nX=2\r\n"},
      {"add key", true, "[S]\nA=1", "[S]\nA=1\nK=2"},
      {"new file", false, "", "[S]\r\nK=2\r\n"},
  };
  int injected = 0;
  int mishandled = 0;
  for (const Scenario& s : scenarios) {
    const TempDir dir;
    const std::string path = dir.File("process.ini");
    const auto reset = [&] {
      std::filesystem::remove(path);
      if (s.exists) WriteFile(path, s.before);
    };
    reset();
    std::array<int, static_cast<std::size_t>(Call::kCount)> baseline{};
    {
      const FaultInjection counting;
      ASSERT_TRUE(WriteText("S", "K", "2", path.c_str()));
      for (std::size_t c = 0; c < baseline.size(); ++c) baseline[c] = counting.calls(Call(c));
    }
    ASSERT_EQ(ReadFile(path), s.after);

    for (std::size_t c = 0; c < baseline.size(); ++c) {
      for (int occurrence = 1; occurrence <= baseline[c]; ++occurrence) {
        for (const int error : {EIO, ENOSPC, EINTR, 0}) {
          if (error == 0 && Call(c) != Call::kWrite) continue;
          SCOPED_TRACE(::testing::Message()
                       << s.name << ": " << Name(Call(c)) << " #" << occurrence << " fails with "
                       << (error ? std::strerror(error) : "a short write"));
          reset();
          bool stored = false;
          {
            const FaultInjection fault({Call(c), occurrence, error});
            stored = WriteText("S", "K", "2", path.c_str());
            ASSERT_TRUE(fault.hit());
          }
          ++injected;
          const bool present = std::filesystem::exists(path);
          const bool intact = s.exists ? present && ReadFile(path) == s.before : !present;
          const bool durable_claim_false = stored && Call(c) == Call::kFsync && error != EINTR;
          const bool ok = stored ? !durable_claim_false && ReadFile(path) == s.after : intact;
          const bool clean = FileCount(dir) == (present ? 1u : 0u);
          EXPECT_TRUE(ok) << (stored ? "reported stored" : "reported failed") << ", file now "
                          << ::testing::PrintToString(present ? ReadFile(path) : "<missing>");
          EXPECT_TRUE(clean) << "a temp file was left behind";
          if (!ok || !clean) ++mishandled;
        }
      }
    }
  }
  ReportFigure("fault points injected: " + std::to_string(injected) +
               ", failures mishandled: " + std::to_string(mishandled));
}

// A real full disk: a small tmpfs holding a file that the temp copy of a
// write can no longer fit beside.
TEST(WriteFailure, AFullDiskFailsTheWriteAndKeepsTheFile) {
  const TempDir dir;
  const std::string mount_point = dir.File("disk");
  std::filesystem::create_directory(mount_point);
  VARNHOLT_NEEDS(
      mount("varnholt-test", mount_point.c_str(), "tmpfs", 0, "size=256k") == 0,
      "cannot mount a tmpfs here (" << std::strerror(errno) << "); the full-disk case needs root");
  const std::string path = mount_point + "/process.ini";
  std::string text = "[SYSTEM]\r\nINDEX=1\r\n";
  while (text.size() < 160 * 1024) text += "; filler to take most of the disk\r\n";
  WriteFile(path, text);
  EXPECT_FALSE(WriteText("SYSTEM", "INDEX", "2", path.c_str()));
  EXPECT_EQ(ReadFile(path), text);
  EXPECT_EQ(FileCount(dir), 1u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(mount_point),
                          std::filesystem::directory_iterator()),
            1);
  umount(mount_point.c_str());
}

}  // namespace
}  // namespace varnholt::profile
