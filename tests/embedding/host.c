/* SPDX-License-Identifier: MIT */
/* A host in a project that embeds Varnholt, written to that project's
 * warnings (-Wall) and not to Varnholt's: `where` shadows a global
 * (-Wshadow) and `Show` leaves a parameter unused (-Wextra). */
#include <stdio.h>

#include <varnholt.h>

const char* where = "embedded";

static void Show(const SystemModuleInfo* system, int verbose) {
  printf("%s: INDEX=%d COUNT=%d\n", where, system->INDEX, system->COUNT);
}

int main(int argc, char** argv) {
  SystemModuleInfo system;
  const char* where = argc == 2 ? argv[1] : NULL;
  if (where == NULL || LoadFile(where) != 1) return 2;
  if (GetCurrentSystemModuleInfo(&system) != 1) return 1;
  Show(&system, 1);
  return FileIsUse() == 1 ? 0 : 1;
}
