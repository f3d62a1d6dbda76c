// SPDX-License-Identifier: MIT
// Writers in several processes at once: every update lands, readers never
// see a torn file, and a writer that fails keeps the lock until it has
// cleaned up, so that the writer waiting on it loses nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "profile/linux/system_calls.h"
#include "profile/profile.h"
#include "support/fault_injection.h"
#include "support/temp_dir.h"
#include "varnholt.h"

namespace varnholt::profile {
namespace {

using namespace varnholt::testing;

constexpr int kWriters = 8;

// Every run takes a slice; tools/soak runs 1,000 writes per writer.
int Writes() {
  const char* value = std::getenv("VARNHOLT_CONCURRENCY_WRITES");
  return value != nullptr ? std::atoi(value) : 200;
}

template <typename Body>
pid_t Spawn(Body body) {
  const pid_t pid = fork();
  if (pid == 0) {
    // As a process of its own would: with the real calls, and without the
    // parent's descriptors, which would share the parent's locks.
    Sys() = RealSystemCalls();
    close_range(3, ~0u, 0);
    _exit(body());
  }
  return pid;
}

bool ExitedWell(pid_t pid) {
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Eight writers of their own keys, and two more through the exported
// functions: the install status, and the counters of the current module
// (never advancing, so INDEX stays 0). Through a second link every write
// goes in place; otherwise by rename, with a reader alongside that must
// always find the sentinel whole.
void WriteAtOnce(bool in_place) {
  const TempDir dir;
  const std::string path = dir.File("process.ini");
  WriteFile(path, "[SYSTEM]\r\nSENTINEL=7\r\nINDEX=0\r\n");
  if (in_place) std::filesystem::create_hard_link(path, dir.File("link.ini"));
  const int writes = Writes();

  std::vector<pid_t> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.push_back(Spawn([&, w] {
      const std::string key = "K" + std::to_string(w);
      const std::string section = std::to_string(w % 3);
      for (int i = 1; i <= writes; ++i) {
        if (!WriteText(section.c_str(), key.c_str(), std::to_string(i).c_str(), path.c_str())) {
          return 1;
        }
      }
      return 0;
    }));
  }
  writers.push_back(Spawn([&] {
    LoadFile(path.c_str());
    for (int i = 1; i <= writes; ++i) {
      if (SetInstallStatus(i) == 0) return 1;
    }
    return 0;
  }));
  writers.push_back(Spawn([&] {
    LoadFile(path.c_str());
    for (int i = 1; i <= writes; ++i) {
      const ModuleChangeInfo counters{0, 0, 4 + i};
      if (SetCurrentModuleChangeInfo(&counters) == 0) return 1;
    }
    return 0;
  }));
  // A write in place is not atomic for readers, as with the platform's.
  const pid_t reader = in_place ? -1 : Spawn([&] {
    for (int i = 0; i < 2 * writes; ++i) {
      if (ReadInt("SYSTEM", "SENTINEL", -1, path.c_str()) != 7) return 1;
    }
    return 0;
  });

  for (const pid_t pid : writers) EXPECT_TRUE(ExitedWell(pid)) << "a write failed";
  if (reader > 0) {
    EXPECT_TRUE(ExitedWell(reader)) << "a reader saw a torn file";
  }

  int lost = 0;
  for (int w = 0; w < kWriters; ++w) {
    const std::string key = "K" + std::to_string(w);
    if (ReadInt(std::to_string(w % 3).c_str(), key.c_str(), -1, path.c_str()) != writes) ++lost;
  }
  ASSERT_EQ(LoadFile(path.c_str()), 1);
  SystemModuleInfo system{};
  ASSERT_EQ(GetCurrentSystemModuleInfo(&system), 1);
  ModuleChangeInfo counters{};
  ASSERT_EQ(GetModuleChangeInfo(0, &counters), 1);
  lost += (system.INSTALLSTATUS != writes) + (counters.REDAYINSTALL != 4 + writes) +
          (system.INDEX != 0);
  EXPECT_EQ(lost, 0);
  if (in_place) {
    EXPECT_EQ(ReadFile(path), ReadFile(dir.File("link.ini")));
  }
  ReportFigure(std::string("concurrent writers x writes ") + (in_place ? "in place" : "by rename") +
               ": " + std::to_string(writers.size()) + " x " + std::to_string(writes) + " (" +
               std::to_string(kWriters) +
               " through the engine, 2 through the exported functions), lost updates: " +
               std::to_string(lost));
}

TEST(Concurrency, WritersByRenameLoseNoUpdate) {
  WriteAtOnce(false);
}

TEST(Concurrency, WritersInPlaceLoseNoUpdate) {
  WriteAtOnce(true);
}

// Threads of one process, calling the exported functions at once: reader
// threads of two records while one thread rewrites the install status. Each
// read finds the old value or the new one and every other field whole,
// although each thread's reads run through a buffer of its own, kept
// between calls, over a file that spans several of its chunks.
TEST(Concurrency, ReaderThreadsBesideAWriterThreadSeeWholeValues) {
  constexpr int kReaders = 4;
  constexpr int kReads = 300;
  constexpr int kWrites = 200;
  const TempDir dir;
  const std::string path = dir.File("process.ini");
  std::string text = "[SYSTEM]\r\nINDEX=0\r\nCOUNT=2\r\nLOG_FILE=run.log\r\n";
  for (int i = 0; i < 400; ++i) text += "; a line that pushes the module past the first chunks\r\n";
  text += "INSTALLSTATUS=3\r\n[0]\r\nNAME=alpha\r\nID=5\r\nEXEPATH=C:\\setup.exe\r\n";
  WriteFile(path, text);
  ASSERT_EQ(LoadFile(path.c_str()), 1);

  std::atomic<int> torn{0};
  std::atomic<int> failed_writes{0};
  std::vector<std::thread> threads;
  for (int r = 0; r < kReaders; ++r) {
    threads.emplace_back([&] {
      for (int i = 0; i < kReads; ++i) {
        SystemModuleInfo system{};
        ModuleInvariableInfo module{};
        const bool read =
            GetCurrentSystemModuleInfo(&system) == 1 && GetModuleInvariableInfo(0, &module) == 1;
        const bool whole = (system.INSTALLSTATUS == 3 || system.INSTALLSTATUS == 7) &&
                           system.COUNT == 2 && std::strcmp(system.LOG_FILE, "run.log") == 0 &&
                           std::strcmp(module.NAME, "alpha") == 0 && module.ID == 5 &&
                           std::strcmp(module.EXEPATH, "C:\\setup.exe") == 0;
        if (!read || !whole) ++torn;
      }
    });
  }
  threads.emplace_back([&] {
    for (int i = 0; i < kWrites; ++i) {
      if (SetInstallStatus(i % 2 == 0 ? 7 : 3) == 0) ++failed_writes;
    }
  });
  for (std::thread& thread : threads) thread.join();

  EXPECT_EQ(torn, 0) << "reads that found a torn or missing value";
  EXPECT_EQ(failed_writes, 0);
  SystemModuleInfo system{};
  ASSERT_EQ(GetCurrentSystemModuleInfo(&system), 1);
  EXPECT_EQ(system.INSTALLSTATUS, 3) << "the last of the alternating writes";
  ReportFigure("reader threads x reads beside one writer thread: " + std::to_string(kReaders) +
               " x " + std::to_string(kReads) + " (2 records each), " + std::to_string(kWrites) +
               " writes, torn reads: " + std::to_string(torn));
}

// The marker a writer made by Spawn leaves once it pauses for a lock.
std::string pause_marker;

// Makes the writer's pauses for a lock leave `pause_marker`.
void MarkPauses() {
  Sys().nanosleep = [](const struct timespec* wait, struct timespec* left) {
    std::ofstream{pause_marker};
    return RealSystemCalls().nanosleep(wait, left);
  };
}

struct Interleaving {
  const char* name;
  std::string before;  // empty: no file
  bool linked;         // a second link: the write goes in place
  std::vector<Fault> faults;
  Fault second_writer_at;  // the fault at which the second writer starts
  int error;               // errno of the failed first write
  std::string after;       // the file once both have run
};

// The first writer fails; at one of its faults a second writer starts and
// must be kept waiting for the lock, through any clean-up or undo, and its
// update must then land in whatever the first left.
TEST(Concurrency, ASecondWriterWaitsOutAFailedWriteAndLosesNothing) {
  const Interleaving cases[] = {
      // The file the first writer created goes again, still under its lock.
      {"failed after creating the file",
       "",
       false,
       {{Call::pwrite, 1, ENOSPC}},
       {Call::pwrite, 1, ENOSPC},
       ENOSPC,
       "[S]\r\nB=2\r\n"},
      // A failed folder sync leaves the new bytes in place; they are not
      // removed after the lock is free, when they could hold the second
      // writer's update.
      {"folder sync failed after creating the file",
       "",
       false,
       {{Call::fsync, 2, EIO}},
       {Call::fsync, 2, EIO},
       EIO,
       "[S]\r\nA=1\r\nB=2\r\n"},
      // In place, a write that fails halfway is undone.
      {"undone in place",
       "[S]\nX=0\n[T]\nY=1\n",
       true,
       {{Call::pwrite, 1, 0}, {Call::pwrite, 2, ENOSPC}},
       {Call::pwrite, 2, ENOSPC},
       ENOSPC,
       "[S]\nX=0\nB=2\n[T]\nY=1\n"},
      // And a second fault during the undo: errno still names the first,
      // and the second writer still waits until the first is done.
      {"undo failing too",
       "[S]\nX=0\n[T]\nY=1\n",
       true,
       {{Call::pwrite, 1, 0}, {Call::pwrite, 2, ENOSPC}, {Call::pwrite, 3, EIO}},
       {Call::pwrite, 3, EIO},
       ENOSPC,
       ""},
  };
  for (const Interleaving& c : cases) {
    SCOPED_TRACE(c.name);
    const TempDir dir;
    const std::string path = dir.File("process.ini");
    pause_marker = dir.File("paused");
    if (!c.before.empty()) WriteFile(path, c.before);
    if (c.linked) std::filesystem::create_hard_link(path, dir.File("link.ini"));
    pid_t second = -1;
    bool waited = false;
    bool stored = true;
    int error = 0;
    {
      const FaultInjection faults(c.faults, [&](const Fault& fault) {
        if (fault.call != c.second_writer_at.call ||
            fault.occurrence != c.second_writer_at.occurrence) {
          return;
        }
        second = Spawn([&] {
          MarkPauses();
          return WriteText("S", "B", "2", path.c_str()) ? 0 : 1;
        });
        for (int i = 0; i < 5000 && !waited; ++i) {
          waited = std::filesystem::exists(pause_marker);
          if (!waited) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
      });
      stored = WriteText("S", "A", "1", path.c_str());
      error = errno;
      EXPECT_EQ(faults.hits(), static_cast<int>(c.faults.size()));
    }
    EXPECT_FALSE(stored);
    EXPECT_EQ(error, c.error) << std::strerror(error);
    ASSERT_GT(second, 0) << "the second writer never started";
    EXPECT_TRUE(waited) << "the second writer did not pause for the lock";
    EXPECT_TRUE(ExitedWell(second)) << "the second write failed";
    EXPECT_EQ(ReadInt("S", "B", -1, path.c_str()), 2);
    if (!c.after.empty()) {
      EXPECT_EQ(ReadFile(path), c.after);
    }
    if (c.linked) {
      EXPECT_EQ(ReadFile(path), ReadFile(dir.File("link.ini")));
    }
  }
}

// A reader of the file that holds a shared lock for ever keeps every writer
// out: each write gives up 10 s after it started, with EWOULDBLOCK, the file
// untouched; a signal during a pause does not end the wait. The same
// deadline bounds a write whose file keeps being replaced under it, and one
// whose open waits for a lease on the file (a file server's) to be given up.
TEST(Concurrency, AWriteWaitsTenSecondsForALockAndNoLonger) {
  enum class Hold { kLock, kReplaced, kLease };
  const struct {
    const char* name;
    int pause_answer;
    Hold hold;
  } cases[] = {
      {"a lock held for ever", 0, Hold::kLock},
      {"a lock held for ever, and signals", EINTR, Hold::kLock},
      {"a file replaced whenever it is locked", 0, Hold::kReplaced},
      {"a lease held for ever", 0, Hold::kLease},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TempDir dir;
    const std::string path = dir.File("process.ini");
    const std::string before = "[SYSTEM]\r\nINSTALLSTATUS=3\r\n";
    WriteFile(path, before);
    const int holder = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // The lease's holder is told to let go by SIGIO, which would end the test.
    const sighandler_t told = signal(SIGIO, SIG_IGN);
    if (c.hold == Hold::kLease) {
      ASSERT_EQ(fcntl(holder, F_SETLEASE, F_RDLCK), 0) << std::strerror(errno);
    } else {
      ASSERT_EQ(flock(holder, c.hold == Hold::kLock ? LOCK_SH : LOCK_UN), 0);
    }
    const auto started = std::chrono::steady_clock::now();
    bool stored = true;
    int error = 0;
    int64_t waited = 0;
    {
      const FaultInjection counting;
      FakeClock::Use(c.pause_answer);
      if (c.hold == Hold::kReplaced) {
        Sys().statx = [](int, const char*, int, unsigned int, struct statx* status) {
          *status = {};
          status->stx_mode = S_IFREG | 0644;
          status->stx_ino = 1;
          return 0;
        };
      }
      const int64_t start = FakeClock::now;
      ASSERT_EQ(LoadFile(path.c_str()), 1);
      errno = 0;
      stored = SetInstallStatus(7) != 0;
      error = errno;
      waited = FakeClock::now - start;
    }
    close(holder);
    signal(SIGIO, told);
    EXPECT_FALSE(stored);
    EXPECT_EQ(error, EWOULDBLOCK) << std::strerror(error);
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_GE(waited, 10'000'000'000);
    EXPECT_LT(waited, 10'100'000'000) << "the wait ran past its deadline";
    if (c.hold != Hold::kReplaced) {
      EXPECT_GT(FakeClock::paused, 5'000'000'000) << "the writer polled without pausing";
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5))
        << "the test's clock was not the one the writer used";
  }
}

// The worst case of one exported call: each of its four writes finds the
// file held by a reader until just before its deadline, and the call still
// returns, stored, within 40 s.
int holder = -1;
std::string held_path;
int64_t write_started = 0;

TEST(Concurrency, ACallOfFourWritesWaitsFortySecondsAtMost) {
  const TempDir dir;
  held_path = dir.File("process.ini");
  WriteFile(held_path, "[SYSTEM]\r\nINDEX=0\r\n");
  ASSERT_EQ(LoadFile(held_path.c_str()), 1);
  const ModuleChangeInfo counters{0, 0, 4};  // moves INDEX on: four writes
  int result = 0;
  int64_t took = 0;
  {
    const FaultInjection counting;
    FakeClock::Use();
    static decltype(Sys().openat) counted_open;
    static decltype(Sys().nanosleep) fake_pause;
    counted_open = Sys().openat;
    fake_pause = Sys().nanosleep;
    // Each write's first open finds a reader's lock on the file ...
    Sys().openat = [](int folder, const char* path, int flags, mode_t mode) {
      if ((flags & O_EXCL) != 0 && folder == AT_FDCWD) {
        if (holder >= 0) close(holder);
        holder = open(held_path.c_str(), O_RDONLY | O_CLOEXEC);
        flock(holder, LOCK_SH);
        write_started = FakeClock::now;
      }
      return counted_open(folder, path, flags, mode);
    };
    // ... which lets go just before the write would give up.
    Sys().nanosleep = [](const struct timespec* wait, struct timespec* left) {
      if (FakeClock::now - write_started > 9'900'000'000 && holder >= 0) {
        close(holder);
        holder = -1;
      }
      return fake_pause(wait, left);
    };
    const int64_t start = FakeClock::now;
    result = SetCurrentModuleChangeInfo(&counters);
    took = FakeClock::now - start;
    EXPECT_EQ(counting.calls(Call::renameat), 4);
  }
  if (holder >= 0) close(holder);
  holder = -1;
  EXPECT_EQ(result, 1) << std::strerror(errno);
  EXPECT_GT(took, 39'000'000'000) << "the writes did not each wait";
  EXPECT_LE(took, 40'000'000'000);
  SystemModuleInfo system{};
  ASSERT_EQ(GetCurrentSystemModuleInfo(&system), 1);
  EXPECT_EQ(system.INDEX, 1);
}

}  // namespace
}  // namespace varnholt::profile
