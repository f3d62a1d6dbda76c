// The memory one write takes at its peak, beside the size of the file: the
// engine's own allocations, counted by a global operator new of this
// program, while a write goes in place (a second link) and by rename.
// Prints one row a case. Build with the bench preset; run
// build/bench/bench/varnholt_write_memory_bench.
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>

#include "profile/profile.h"

namespace {

std::size_t live = 0;
std::size_t peak = 0;

void* Allocate(std::size_t size) {
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  live += malloc_usable_size(block);
  if (live > peak) peak = live;
  return block;
}

void Release(void* block) noexcept {
  if (block == nullptr) return;
  live -= malloc_usable_size(block);
  std::free(block);
}

}  // namespace

void* operator new(std::size_t size) {
  return Allocate(size);
}
void* operator new[](std::size_t size) {
  return Allocate(size);
}
void operator delete(void* block) noexcept {
  Release(block);
}
void operator delete[](void* block) noexcept {
  Release(block);
}
void operator delete(void* block, std::size_t) noexcept {
  Release(block);
}
void operator delete[](void* block, std::size_t) noexcept {
  Release(block);
}

int main() {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("varnholt-memory-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string path = (dir / "process.ini").string();
  std::printf("%-10s %-9s %12s %12s %8s\n", "file", "road", "file_bytes", "peak_bytes", "x_file");
  for (const std::size_t megabytes : {1, 16, 157}) {
    for (const bool in_place : {true, false}) {
      {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << "[SYSTEM]\r\nINSTALLSTATUS=3\r\n";
        const std::string line = "; " + std::string(76, 'x') + "\r\n";
        for (std::size_t i = 0; i < megabytes * 1024 * 1024 / line.size(); ++i) out << line;
      }
      const std::string link = (dir / "link.ini").string();
      fs::remove(link);
      if (in_place) fs::create_hard_link(path, link);
      const auto size = fs::file_size(path);
      peak = live;
      const std::size_t base = live;
      // The value grows, so the whole file after it moves.
      const bool stored =
          varnholt::profile::WriteText("SYSTEM", "INSTALLSTATUS", "12345", path.c_str());
      const std::size_t used = peak - base;
      std::printf("%-10s %-9s %12ju %12zu %8.2f%s\n", (std::to_string(megabytes) + " MB").c_str(),
                  in_place ? "in place" : "rename", static_cast<uintmax_t>(size), used,
                  static_cast<double>(used) / static_cast<double>(size), stored ? "" : "  FAILED");
    }
  }
  fs::remove_all(dir);
  return 0;
}
