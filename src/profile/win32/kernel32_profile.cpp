// SPDX-License-Identifier: MIT
// The profile functions on Windows are the platform's own.
#include <windows.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "profile/profile.h"

namespace varnholt::profile {
namespace {

// The bytes of the file at `path`, or nothing when it cannot be read.
std::optional<std::string> Contents(const char* path) {
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path, "rb"), &std::fclose);
  if (!file) return std::nullopt;
  std::string text;
  char buffer[64 * 1024];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) text.append(buffer, got);
  return text;
}

}  // namespace

int32_t ReadInt(const char* section, const char* key, int32_t fallback, const char* path) {
  return static_cast<int32_t>(GetPrivateProfileIntA(section, key, fallback, path));
}

void ReadText(const char* section, const char* key, char* out, std::size_t size, const char* path) {
  GetPrivateProfileStringA(section, key, nullptr, out, static_cast<DWORD>(size), path);
}

bool WriteText(const char* section, const char* key, const char* value, const char* path) {
  return WritePrivateProfileStringA(section, key, value, path) != 0;
}

// A null value removes one line of a key, a null key one section of a
// name; the call is repeated until it changes the file no more, so that
// every copy goes, those that no read sees included.
bool RemoveText(const char* section, const char* key, const char* path) {
  std::optional<std::string> before = Contents(path);
  while (before) {
    if (WritePrivateProfileStringA(section, key, nullptr, path) == 0) return false;
    std::optional<std::string> after = Contents(path);
    if (after == before) return true;
    before = std::move(after);
  }
  return true;  // no file: nothing to remove
}

}  // namespace varnholt::profile
