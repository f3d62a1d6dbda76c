// SPDX-License-Identifier: MIT
// The platform's side of the differential test: runs a script through the
// DLL's own profile backend, kernel32's profile functions. Built for
// Windows, run under Wine.
//   oracle.exe FOLDER SCRIPT ANSWERS
#include <fstream>
#include <iterator>

#include "differential/script.h"
#include "profile/profile.h"

namespace {

struct Kernel32 {
  int32_t ReadInt(const char* section, const char* key, int32_t fallback, const char* path) {
    return varnholt::profile::ReadInt(section, key, fallback, path);
  }
  void ReadText(const char* section, const char* key, char* out, std::size_t size,
                const char* path) {
    varnholt::profile::ReadText(section, key, out, size, path);
  }
  bool WriteText(const char* section, const char* key, const char* value, const char* path) {
    return varnholt::profile::WriteText(section, key, value, path);
  }
  bool RemoveText(const char* section, const char* key, const char* path) {
    return varnholt::profile::RemoveText(section, key, path);
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  std::ifstream in(argv[2], std::ios::binary);
  const std::string script{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  Kernel32 backend;
  std::ofstream(argv[3], std::ios::binary)
      << varnholt::differential::RunScript(script, argv[1], '\\', backend);
  return 0;
}
