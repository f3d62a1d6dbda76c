// SPDX-License-Identifier: MIT
#include "scratch_file.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace varnholt::fuzz {

// Built on the first call and kept until exit, so pointers from c_str() stay valid between calls.
// The process id keeps fuzzers running in parallel apart.
const std::string& ScratchFile() {
  static const std::string path = [] {
    const std::filesystem::path shm = "/dev/shm";
    const auto folder =
        std::filesystem::is_directory(shm) ? shm : std::filesystem::temp_directory_path();
    return (folder / ("varnholt-fuzz-" + std::to_string(getpid()) + ".ini")).string();
  }();
  return path;
}

void WriteScratch(const uint8_t* data, std::size_t size) {
  // The temporary stream closes at the end of this statement, so the bytes are flushed before a
  // later read.
  std::ofstream(ScratchFile(), std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

std::string ReadScratch() {
  std::ifstream in(ScratchFile(), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace varnholt::fuzz
