/* SPDX-License-Identifier: MIT */
/* Makes inotify_add_watch() refuse, with ENOSPC as a kernel past
 * max_user_watches does, every watch after the first
 * VARNHOLT_INOTIFY_WATCHES in the command it is preloaded into. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

/* Exported, since the build hides symbols by default. */
__attribute__((visibility("default"))) int inotify_add_watch(int fd, const char* path,
                                                             uint32_t mask) {
  static int watches;
  const char* allowed = getenv("VARNHOLT_INOTIFY_WATCHES");
  if (allowed != NULL && watches >= atoi(allowed)) {
    errno = ENOSPC;
    return -1;
  }
  ++watches;
  int (*real)(int, const char*, uint32_t);
  void* symbol = dlsym(RTLD_NEXT, "inotify_add_watch");
  memcpy(&real, &symbol, sizeof real);
  return real(fd, path, mask);
}
