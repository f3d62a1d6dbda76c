// SPDX-License-Identifier: MIT
#include "frame/current_path.h"

#include <cstring>

#include "frame/boundary.h"
#include "varnholt.h"

namespace varnholt::frame {
namespace {
char current_path[VARNHOLT_TEXT_SIZE];
}

const char* CurrentPath() {
  return current_path;
}

}  // namespace varnholt::frame

int VARNHOLT_CALL LoadFile(const char* path) {
  if (path == nullptr) return 0;
  // strnlen stops at the limit, so an unterminated path is never overread.
  const std::size_t length = strnlen(path, VARNHOLT_MAX_PATH + 1);
  if (length > VARNHOLT_MAX_PATH) return 0;
  std::memcpy(varnholt::frame::current_path, path, length + 1);
  return 1;
}

int VARNHOLT_CALL FileIsUse(void) {
  return 1;
}
