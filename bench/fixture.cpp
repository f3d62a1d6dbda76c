// SPDX-License-Identifier: MIT
#include "fixture.h"

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <stdexcept>

#include "process_file/keys.h"
#include "process_file/records.h"

namespace varnholt::bench {
namespace {

// One line per field of `table`, in the order a fill reads them: an integer
// field holds `integer`, a text a path of typical length under `folder`
// that ends in the key's name.
template <typename Record, std::size_t N>
void Fields(std::string& text, const records::Field<Record> (&table)[N], const std::string& folder,
            const std::function<std::string(const char* key)>& integer) {
  for (const records::Field<Record>& f : table) {
    text.append(f.key).append("=");
    if (f.is_text()) {
      text.append(folder).append("\\");
      // SELECTPATH under C:\Setup\module7 becomes SELECTPATH=C:\Setup\module7\selectpath. The cast
      // matters because tolower is undefined for negative char values.
      for (const char* c = f.key; *c != '\0'; ++c) {
        text += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
      }
    } else {
      text.append(integer(f.key));
    }
    text.append("\r\n");
  }
}

std::string Generate(int modules, int current) {
  std::string text = "; Process file of a generated roll-out\r\n[SYSTEM]\r\n";
  Fields(text, records::kSystemModuleInfo, "C:\\Setup\\Run", [&](const char* key) {
    // Compares the key's characters, not its address. Integer fields other than these two get 0.
    if (std::strcmp(key, keys::kIndex) == 0) return std::to_string(current);
    if (std::strcmp(key, keys::kCount) == 0) return std::to_string(modules);
    return std::string("0");
  });
  for (int m = 0; m < modules; ++m) {
    const std::string n = std::to_string(m);
    text += "\r\n[" + n + "]\r\n";
    const std::string folder = "C:\\Setup\\module" + n;
    // Stays at three digits so that a value's length does not depend on the module: 0 gives 100,
    // 899 gives 999, 900 gives 100 again.
    const std::string value = std::to_string(100 + m % 900);
    const auto integer = [&value](const char*) { return value; };
    Fields(text, records::kModuleInvariableInfo, folder, integer);
    Fields(text, records::kModuleChangeInfo, folder, integer);
  }
  return text;
}

}  // namespace

std::string BenchFolder() {
  // Worked out on the first call and kept, so a later change of the variable has no effect. The
  // process id keeps concurrent runs apart.
  static const std::string folder = [] {
    const char* chosen = std::getenv("VARNHOLT_BENCH_DIR");
    const std::filesystem::path base =
        chosen != nullptr ? std::filesystem::path(chosen) : std::filesystem::temp_directory_path();
    const auto folder_path = base / ("varnholt-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder_path);
    return folder_path.string();
  }();
  return folder;
}

const Fixture& ProcessFile(int modules, int current) {
  // References to map entries stay valid as others are added, so callers may hold a Fixture while
  // more sizes are generated.
  static std::map<std::pair<int, int>, Fixture> files;
  Fixture& f = files[{modules, current}];
  // An empty path marks an entry just created; later calls return it without writing the file
  // again.
  if (f.path.empty()) {
    f.text = Generate(modules, current);
    f.path = BenchFolder() + "/process-" + std::to_string(modules) + "-" + std::to_string(current) +
             ".ini";
    // The temporary stream closes at the end of this statement, so the file is flushed before a
    // caller opens it.
    std::ofstream(f.path, std::ios::binary) << f.text;
  }
  return f;
}

std::string WriteBenchFile(const std::string& name, const std::string& text) {
  const std::string path = BenchFolder() + "/" + name;
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

std::size_t BytesTo(const Fixture& fixture, const std::string& section, const char* key) {
  // Matching the brackets and both line breaks keeps section "1" from matching "[10]".
  const std::size_t header = fixture.text.find("\r\n[" + section + "]\r\n");
  // header + 2 is the opening bracket, so the break that ends the header line can serve as the one
  // before the first key.
  const std::size_t line = fixture.text.find(std::string("\r\n") + key + "=", header + 2);
  if (header == std::string::npos || line == std::string::npos) {
    throw std::logic_error("no " + std::string(key) + " in [" + section + "]");
  }
  // In "\r\n[0]\r\nK=1\r\n" the key's preceding break is at 5 and its closing one at 10, so the
  // result is 12, line break included.
  return fixture.text.find("\r\n", line + 2) + 2;
}

}  // namespace varnholt::bench
