#include "fixture.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>

#include "process_file/keys.h"

namespace varnholt::bench {
namespace {

void Line(std::string& text, const char* key, const std::string& value) {
  text.append(key).append("=").append(value).append("\r\n");
}

std::string Generate(int modules, int current) {
  using namespace keys;
  std::string text = "; Process file of a generated roll-out\r\n[SYSTEM]\r\n";
  Line(text, kIndex, std::to_string(current));
  Line(text, kCount, std::to_string(modules));
  Line(text, kDebug, "0");
  Line(text, kInstallStatus, "0");
  Line(text, kSystemLogFile, "C:\\Setup\\Logs\\rollout.log");
  Line(text, kHotKey, "F12");
  Line(text, kLanguageId, "0409");
  Line(text, kRunBeginTest, "C:\\Setup\\Tools\\precheck.exe /quiet");
  Line(text, kRunEndTest, "C:\\Setup\\Tools\\postcheck.exe /report C:\\Setup\\Logs\\post.txt");
  for (int m = 0; m < modules; ++m) {
    const std::string n = std::to_string(m);
    text += "\r\n[" + n + "]\r\n";
    Line(text, kGroup, "Group " + std::to_string(m / 10));
    Line(text, kName, "Module " + n + " of the generated roll-out");
    Line(text, kId, std::to_string(1000 + m));
    Line(text, kHardId, "PCI\\VEN_8086&DEV_" + std::to_string(4000 + m));
    Line(text, kDescription, "Drivers and tools for component " + n + ", silent install");
    Line(text, kExePath, "C:\\Setup\\Packets\\module" + n + "\\setup.exe");
    Line(text, kCommandLine, "/quiet /norestart /log C:\\Setup\\Logs\\module" + n + ".log");
    Line(text, kPacketName, "module" + n + ".cab");
    Line(text, kPacketPath, "C:\\Setup\\Packets\\module" + n);
    Line(text, kType, m % 3 == 0 ? "MSI" : "EXE");
    Line(text, kTimeout, "600");
    Line(text, kFirstTimeout, "900");
    Line(text, kResultValue, "0");
    Line(text, kModuleLogFile, "C:\\Setup\\Logs\\module" + n + ".log");
    Line(text, kVersion, std::to_string(1 + m % 17));
    Line(text, kSelectPath, "C:\\Setup\\Select\\module" + n);
    Line(text, kRebootCount, "0");
    Line(text, kFirstRebootCount, "0");
    Line(text, kRedayInstall, m < current ? "4" : "0");
  }
  return text;
}

}  // namespace

std::string BenchFolder() {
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
  static std::map<std::pair<int, int>, Fixture> files;
  Fixture& f = files[{modules, current}];
  if (f.path.empty()) {
    f.text = Generate(modules, current);
    f.path = BenchFolder() + "/process-" + std::to_string(modules) + "-" + std::to_string(current) +
             ".ini";
    std::ofstream(f.path, std::ios::binary) << f.text;
  }
  return f;
}

std::size_t BytesTo(const Fixture& fixture, const std::string& section, const char* key) {
  const std::size_t header = fixture.text.find("\r\n[" + section + "]\r\n");
  const std::size_t line = fixture.text.find(std::string("\r\n") + key + "=", header + 2);
  if (header == std::string::npos || line == std::string::npos) {
    throw std::logic_error("no " + std::string(key) + " in [" + section + "]");
  }
  return fixture.text.find("\r\n", line + 2) + 2;
}

}  // namespace varnholt::bench
