/* SPDX-License-Identifier: MIT */
/* The smallest host: built against an installed Varnholt, as users build. */
#include <stdio.h>

#include <varnholt.h>

int main(int argc, char** argv) {
  SystemModuleInfo system;
  if (argc != 2 || LoadFile(argv[1]) != 1) return 2;
  if (GetCurrentSystemModuleInfo(&system) != 1) return 1;
  printf("INDEX=%d COUNT=%d\n", system.INDEX, system.COUNT);
  return FileIsUse() == 1 ? 0 : 1;
}
