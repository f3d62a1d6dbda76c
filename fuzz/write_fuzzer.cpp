// SPDX-License-Identifier: MIT
// A write into any file: it fails and leaves the file alone, or the edited
// key reads back the new value and every other key reads as before.
#include <cstring>
#include <string>
#include <vector>

#include "profile/text/syntax.h"
#include "profile/profile.h"
#include "scratch_file.h"

namespace {

std::string Text(const char* section, const char* key, const char* path) {
  char text[260];
  varnholt::profile::ReadText(section, key, text, sizeof text, path);
  return text;
}

}  // namespace

// The first six bytes choose the write: a 32-bit value, a section and a key.
// The rest is the file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace varnholt;
  if (size < 6) return 0;
  int32_t value;
  std::memcpy(&value, data, sizeof value);
  const char* section = fuzz::kSections[data[4] % std::size(fuzz::kSections)];
  const char* key = fuzz::kKeys[data[5] % std::size(fuzz::kKeys)];
  fuzz::WriteScratch(data + 6, size - 6);
  const std::string before_bytes = fuzz::ReadScratch();
  const char* path = fuzz::ScratchFile().c_str();

  std::vector<std::string> before;
  for (const char* s : fuzz::kSections) {
    for (const char* k : fuzz::kKeys) before.push_back(Text(s, k, path));
  }
  const std::string written = std::to_string(value);
  if (!profile::WriteText(section, key, written.c_str(), path)) {
    if (fuzz::ReadScratch() != before_bytes) __builtin_trap();  // a failed write changed the file
    return 0;
  }
  if (profile::ReadInt(section, key, value ^ 1, path) != value) __builtin_trap();
  std::size_t i = 0;
  for (const char* s : fuzz::kSections) {
    for (const char* k : fuzz::kKeys) {
      const bool edited = profile::NamesMatch(s, section) && profile::NamesMatch(k, key);
      const std::string now = Text(s, k, path);
      if (edited ? now != written : now != before[i]) __builtin_trap();
      ++i;
    }
  }
  return 0;
}
