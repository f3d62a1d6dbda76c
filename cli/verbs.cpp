// What the verbs share: how a command takes its file, and the run's position.
#include "verbs.h"

#include <filesystem>

#include "failure.h"
#include "process_file/keys.h"
#include "process_file/records.h"
#include "process_file/sections.h"

namespace varnholt::cli {

// Said by every verb that works on the current module when INDEX is missing.
std::string NoIndex() {
  return "No " + std::string(keys::kIndex) + ": the current module is section " +
         std::to_string(kIndexWhenMissing) + ".\n";
}

// The library reads a missing file as defaults and would create it on a
// write; a person means an existing file, so the snapshot's load says so
// first. A path with a folder goes to the library as given. On Windows a
// bare file name would be looked up in the Windows folder, not in the
// current one, so there it gets ".\\" in front; elsewhere it is taken from
// the current folder as it stands.
std::string Open(const std::string& given) {
#ifdef _WIN32
  const bool bare = !std::filesystem::path(given).has_parent_path();
  const std::string path = bare ? ".\\" + given : given;
#else
  const std::string& path = given;
#endif
  if (LoadFile(path.c_str()) != 1) {
    throw Trouble(given + ": path longer than " + std::to_string(VARNHOLT_MAX_PATH) + " bytes");
  }
  return path;
}

void RequireProcessFile(const std::string& path, const Snapshot& file) {
  if (const auto why = file.NotAProcessFile()) {
    throw Trouble(path + ": not a process file: " + *why);
  }
}

// What the run's position means, or nothing while a module is current.
std::optional<std::string> Position(const Snapshot& file, const SystemModuleInfo& system) {
  const int32_t current = file.CurrentIndex();
  if (file.IndexMissing()) return NoIndex();
  if (current >= system.COUNT) {
    return "Run finished: " + std::string(keys::kIndex) + " " + std::to_string(current) +
           " is past the last module.\n";
  }
  if (current < 0) {
    return std::string(keys::kIndex) + " " + std::to_string(current) +
           " is before the first module.\n";
  }
  return std::nullopt;
}

std::string CountersText(const ModuleChangeInfo& counters) {
  std::string text;
  for (const auto& f : records::kModuleChangeInfoStored) {
    text += " " + std::string(f.key) + "=" + std::to_string(counters.*f.integer);
  }
  return text.substr(1);
}

}  // namespace varnholt::cli
