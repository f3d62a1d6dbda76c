// The profile functions on Windows are the platform's own.
#include <windows.h>

#include "profile/profile.h"

namespace varnholt::profile {

int32_t ReadInt(const char* section, const char* key, int32_t fallback, const char* path) {
  return static_cast<int32_t>(GetPrivateProfileIntA(section, key, fallback, path));
}

void ReadText(const char* section, const char* key, char* out, std::size_t size, const char* path) {
  GetPrivateProfileStringA(section, key, nullptr, out, static_cast<DWORD>(size), path);
}

bool WriteText(const char* section, const char* key, const char* value, const char* path) {
  return WritePrivateProfileStringA(section, key, value, path) != 0;
}

}  // namespace varnholt::profile
