// The profile functions on platforms that lack them.
#include <algorithm>

#include "profile/portable/file_reader.h"
#include "profile/portable/file_writer.h"
#include "profile/portable/syntax.h"
#include "profile/profile.h"

namespace varnholt::profile {

int32_t ReadInt(const char* section, const char* key, int32_t fallback, const char* path) {
  const auto value = FindValue(path, section, key);
  if (!value) return fallback;
  const std::string_view text = Unquote(*value);
  // A value that is empty once unquoted counts as missing, so ParseInteger is not given empty
  // text.
  return text.empty() ? fallback : ParseInteger(text);
}

void ReadText(const char* section, const char* key, char* out, std::size_t size, const char* path) {
  // Without room for even the terminator nothing is written, and size - 1 below would wrap around.
  if (size == 0) return;
  const auto value = FindValue(path, section, key);
  const std::string_view text = value ? Unquote(*value) : std::string_view();
  // One byte is kept for the terminator: with size 4, "hello" is stored as "hel". A missing key
  // gives an empty string.
  const std::size_t length = std::min(text.size(), size - 1);
  std::copy_n(text.data(), length, out);
  out[length] = '\0';
}

bool WriteText(const char* section, const char* key, const char* value, const char* path) {
  return WriteValue(path, section, key, value);
}

}  // namespace varnholt::profile
