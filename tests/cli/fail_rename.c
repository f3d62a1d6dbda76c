/* SPDX-License-Identifier: MIT */
/* Makes chosen calls of rename() and renameat() fail with ENOSPC in the
 * command it is preloaded into, so that its tests can fail a later write of
 * several: VARNHOLT_FAIL_RENAMES=2 fails the second call, 2- the second and
 * later. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Whether this call, counted over both functions, is to fail. */
static int Failing(void) {
  static int calls;
  const char* failing = getenv("VARNHOLT_FAIL_RENAMES");
  ++calls;
  if (failing != NULL) {
    char* end;
    const long first = strtol(failing, &end, 10);
    if (calls == first || (*end == '-' && calls >= first)) {
      errno = ENOSPC;
      return 1;
    }
  }
  return 0;
}

/* Exported, since the build hides symbols by default. */
__attribute__((visibility("default"))) int rename(const char* from, const char* to) {
  int (*real)(const char*, const char*);
  void* symbol = dlsym(RTLD_NEXT, "rename");
  memcpy(&real, &symbol, sizeof real);
  return Failing() ? -1 : real(from, to);
}

__attribute__((visibility("default"))) int renameat(int from_folder, const char* from,
                                                    int to_folder, const char* to) {
  int (*real)(int, const char*, int, const char*);
  void* symbol = dlsym(RTLD_NEXT, "renameat");
  memcpy(&real, &symbol, sizeof real);
  return Failing() ? -1 : real(from_folder, from, to_folder, to);
}
