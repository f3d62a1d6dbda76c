/* Makes chosen calls of rename() fail with ENOSPC in the command it is
 * preloaded into, so that its tests can fail a later write of several:
 * VARNHOLT_FAIL_RENAMES=2 fails the second call, 2- the second and later. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int rename(const char* from, const char* to) {
  static int calls;
  int (*real)(const char*, const char*);
  void* symbol = dlsym(RTLD_NEXT, "rename");
  const char* failing = getenv("VARNHOLT_FAIL_RENAMES");
  memcpy(&real, &symbol, sizeof real);
  ++calls;
  if (failing != NULL) {
    char* end;
    const long first = strtol(failing, &end, 10);
    if (calls == first || (*end == '-' && calls >= first)) {
      errno = ENOSPC;
      return -1;
    }
  }
  return real(from, to);
}
