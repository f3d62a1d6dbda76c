// SPDX-License-Identifier: MIT
// Any file reads without fault: every read of every name, into buffers of
// several sizes.
#include <cstring>

#include "profile/profile.h"
#include "scratch_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace varnholt;
  fuzz::WriteScratch(data, size);
  const char* path = fuzz::ScratchFile().c_str();
  for (const char* section : fuzz::kSections) {
    for (const char* key : fuzz::kKeys) {
      profile::ReadInt(section, key, -1, path);
      for (const std::size_t capacity : {1u, 2u, 16u, 260u}) {
        char text[260];
        std::memset(text, 0x7f, sizeof text);
        profile::ReadText(section, key, text, capacity, path);
        if (std::memchr(text, '\0', capacity) == nullptr) __builtin_trap();
      }
    }
  }
  return 0;
}
