// SPDX-License-Identifier: MIT
#include "frame/profile_access.h"

#include <cstdio>

#include "frame/current_path.h"
#include "profile/profile.h"

namespace varnholt::frame {

// Both reads and the write ask CurrentPath afresh on each call, so a newly accepted LoadFile
// redirects the very next one.
int32_t ReadIntValue(const char* section, const char* key, int32_t fallback) {
  return profile::ReadInt(section, key, fallback, CurrentPath());
}

void ReadTextValue(const char* section, const char* key, TextBuffer& field) {
  // TextBuffer& keeps the array type, so sizeof gives VARNHOLT_TEXT_SIZE here, not a pointer's
  // size.
  profile::ReadText(section, key, field, sizeof field, CurrentPath());
}

int WriteIntValue(const char* section, const char* key, int32_t value) {
  char text[VARNHOLT_TEXT_SIZE] = {};
  std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
  return profile::WriteText(section, key, text, CurrentPath()) ? 1 : 0;
}

}  // namespace varnholt::frame
