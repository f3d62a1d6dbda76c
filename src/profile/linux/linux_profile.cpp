// SPDX-License-Identifier: MIT
// The profile functions on platforms that lack them.
#include "profile/linux/file_reader.h"
#include "profile/linux/file_writer.h"
#include "profile/profile.h"
#include "profile/text/syntax.h"

namespace varnholt::profile {

// The value found is a view into the local buffer, so it is turned into a number before the buffer
// goes.
int32_t ReadInt(const char* section, const char* key, int32_t fallback, const char* path) {
  ReadBuffer buffer;
  return IntegerRead(FindValue(path, section, key, buffer), fallback);
}

void ReadText(const char* section, const char* key, char* out, std::size_t size, const char* path) {
  // With no room at all, the file is not opened and out is left untouched.
  if (size == 0) return;
  ReadBuffer buffer;
  CopyText(TextRead(FindValue(path, section, key, buffer)), out, size);
}

bool WriteText(const char* section, const char* key, const char* value, const char* path) {
  return WriteValue(path, section, key, value);
}

// A null key removes each section of that name whole; it becomes nullopt because a string_view
// cannot be built from null.
bool RemoveText(const char* section, const char* key, const char* path) {
  return RemoveValues(path, section,
                      key != nullptr ? std::optional<std::string_view>(key) : std::nullopt);
}

}  // namespace varnholt::profile
