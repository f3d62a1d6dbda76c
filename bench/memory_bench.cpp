// SPDX-License-Identifier: MIT
// What the engine's calls hold in memory: each row runs in a process of its
// own, so that no row sees what another left, and reports
//   - peak_rss_mb: how far the process's resident memory rose during the call;
//   - peak_heap_mb: the most the process had allocated at once during it;
//   - held_after_kb: what was still allocated once the call had returned.
// Run without arguments; the rows' files go to VARNHOLT_BENCH_DIR, or the
// temp folder, and are removed at the end.
#include <malloc.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <stdexcept>
#include <string>

#include "profile/profile.h"

namespace {

std::atomic<std::size_t> allocated{0};
std::atomic<std::size_t> peak{0};

void* Allocate(std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  const std::size_t now = allocated += malloc_usable_size(p);
  std::size_t seen = peak.load();
  while (now > seen && !peak.compare_exchange_weak(seen, now)) {
  }
  return p;
}

void Release(void* p) {
  if (p == nullptr) return;
  allocated -= malloc_usable_size(p);
  std::free(p);
}

}  // namespace

void* operator new(std::size_t size) {
  return Allocate(size);
}
void* operator new[](std::size_t size) {
  return Allocate(size);
}
void operator delete(void* p) noexcept {
  Release(p);
}
void operator delete[](void* p) noexcept {
  Release(p);
}
void operator delete(void* p, std::size_t) noexcept {
  Release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  Release(p);
}

namespace {

constexpr std::size_t kMegabyte = 1 << 20;

// The resident memory of this process, or its peak, in bytes.
std::size_t Resident(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0)
      return std::strtoull(line.c_str() + std::strlen(field), nullptr, 10) * 1024;
  }
  return 0;
}

// A process file of about `size` bytes, written a section at a time so that
// the runner never holds it: "[SYSTEM]" first, modules of typical lines, and
// "[S]" with "K" at the end.
void WriteLargeFile(const std::string& path, std::size_t size) {
  std::ofstream out(path, std::ios::binary);
  out << "[SYSTEM]\r\nINDEX=0\r\n";
  std::size_t written = 0;
  for (int m = 0; written < size; ++m) {
    const std::string section = "\r\n[" + std::to_string(m) +
                                "]\r\nNAME=C:\\Setup\\module\\name\r\nVERSION=100\r\n"
                                "SELECTPATH=C:\\Setup\\module\\selectpath\r\nREDAYINSTALL=0\r\n";
    out << section;
    written += section.size();
  }
  out << "\r\n[S]\r\nK=v\r\n";
}

// One line of 200 MB before the key.
void WriteLongLineFile(const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  out << "[S]\r\nLONG=";
  const std::string piece(kMegabyte, 'x');
  for (int i = 0; i < 200; ++i) out << piece;
  out << "\r\nK=v\r\n";
}

// Reads "K" of "[S]", which must be `value`.
void ReadKey(const std::string& path, const char* value) {
  char text[260];
  varnholt::profile::ReadText("S", "K", text, sizeof text, path.c_str());
  if (std::strcmp(text, value) != 0) throw std::runtime_error("read the wrong value");
}

// Writes `value` to "INDEX" of "[SYSTEM]", at the top of the file, so that
// all that follows moves; the file must be replaced, or written in place,
// as `in_place` says.
void WriteIndex(const std::string& path, const char* value, bool in_place) {
  struct stat before {};
  struct stat after {};
  if (stat(path.c_str(), &before) != 0 ||
      !varnholt::profile::WriteText("SYSTEM", "INDEX", value, path.c_str()) ||
      stat(path.c_str(), &after) != 0) {
    throw std::runtime_error("write failed");
  }
  if ((before.st_ino == after.st_ino) != in_place)
    throw std::runtime_error("written the other way");
}
void WriteByRename(const std::string& path, const char* value) {
  WriteIndex(path, value, false);
}
void WriteInPlace(const std::string& path, const char* value) {
  WriteIndex(path, value, true);
}

struct Row {
  const char* name;
  const char* file;
  void (*prepare)(const std::string& folder);  // by the runner, before the row's process
  void (*call)(const std::string& path, const char* value);
  const char* value;
};

const Row kRows[] = {
    {"read, small file", "small.ini",
     [](const std::string& folder) { std::ofstream(folder + "/small.ini") << "[S]\r\nK=v\r\n"; },
     ReadKey, "v"},
    {"read, a 200 MB line", "long-line.ini",
     [](const std::string& folder) { WriteLongLineFile(folder + "/long-line.ini"); }, ReadKey, "v"},
    {"read, 157 MB file, key at the end", "large.ini",
     [](const std::string& folder) { WriteLargeFile(folder + "/large.ini", 157 * kMegabyte); },
     ReadKey, "v"},
    {"write by rename, 157 MB file", "large.ini", nullptr, WriteByRename, "12345"},
    // A second name for the file makes the write go in place.
    {"write in place, 157 MB file", "large.ini",
     [](const std::string& folder) {
       std::filesystem::create_hard_link(folder + "/large.ini", folder + "/large-link.ini");
     },
     WriteInPlace, "678901"},
};

// Runs one row in this process and prints its line.
int RunRow(const Row& row, const std::string& folder) {
  const std::string path = folder + "/" + row.file;
  std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
  const std::size_t resident = Resident("VmRSS:");
  const std::size_t before = allocated;
  peak = before;
  row.call(path, row.value);
  const std::size_t held = allocated - before;
  const std::size_t peak_rss = Resident("VmHWM:");
  std::printf("| %s | %.1f | %.1f | %.1f |\n", row.name,
              static_cast<double>(peak_rss > resident ? peak_rss - resident : 0) / kMegabyte,
              static_cast<double>(peak - before) / kMegabyte, static_cast<double>(held) / 1024);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3) {
    for (const Row& row : kRows) {
      if (row.name == std::string(argv[1])) return RunRow(row, argv[2]);
    }
    return 2;
  }
  const char* chosen = std::getenv("VARNHOLT_BENCH_DIR");
  const std::filesystem::path folder =
      (chosen != nullptr ? std::filesystem::path(chosen) : std::filesystem::temp_directory_path()) /
      ("varnholt-memory-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  std::printf("| Row | peak RSS MB | peak heap MB | held after KB |\n|---|---:|---:|---:|\n");
  std::fflush(stdout);
  int failed = 0;
  for (const Row& row : kRows) {
    if (row.prepare != nullptr) row.prepare(folder.string());
    const pid_t child = fork();
    if (child == 0) {
      execl("/proc/self/exe", argv[0], row.name, folder.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "%s: failed\n", row.name);
      failed = 1;
    }
  }
  std::filesystem::remove_all(folder);
  return failed;
}
