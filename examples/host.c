/* SPDX-License-Identifier: MIT */
/* A small installer host: shows the run, "runs" the current module (prints
 * what it would start), stores its counters so that the run moves on, until
 * the run is finished, and stores the install status. host.py, Host.cs and
 * host.pas do the same in their languages and print the same.
 *
 *   host PROCESS_FILE */
#include <stdio.h>

#include "varnholt.h"

static int Fail(const char* what) {
  fprintf(stderr, "host: %s failed\n", what);
  return 1;
}

/* The run: where it stands, and each module's name and REDAYINSTALL. */
static int ShowRun(void) {
  SystemModuleInfo system;
  ModuleInvariableInfo module;
  ModuleChangeInfo changes;
  int32_t i;
  if (!GetCurrentSystemModuleInfo(&system)) return 0;
  printf("run: module %d of %d, install status %d, log %s\n", (int)system.INDEX, (int)system.COUNT,
         (int)system.INSTALLSTATUS, system.LOG_FILE);
  for (i = 0; i < system.COUNT; ++i) {
    if (!GetModuleInvariableInfo(i, &module) || !GetModuleChangeInfo(i, &changes)) return 0;
    printf("%s %d %s: REDAYINSTALL=%d\n", i == system.INDEX ? ">" : " ", (int)i, module.NAME,
           (int)changes.REDAYINSTALL);
  }
  return 1;
}

int main(int argc, char** argv) {
  SystemModuleInfo system;
  ModuleInvariableInfo module;
  ModuleChangeInfo changes;
  if (argc != 2) {
    fprintf(stderr, "usage: host PROCESS_FILE\n");
    return 2;
  }
  if (!LoadFile(argv[1])) return Fail("LoadFile");
  if (!ShowRun()) return Fail("reading the run");
  if (!GetCurrentSystemModuleInfo(&system)) return Fail("GetCurrentSystemModuleInfo");
  while (system.INDEX >= 0 && system.INDEX < system.COUNT) {
    if (!GetCurrentModuleInvariableInfo(&module) || !GetCurrentModuleChangeInfo(&changes))
      return Fail("reading the current module");
    printf("module %d (%s): would start %s %s\n", (int)system.INDEX, module.NAME, module.EXEPATH,
           module.COMMANDLINE);
    /* Done: REDAYINSTALL 4 moves the run on to the next module. */
    changes.REDAYINSTALL = 4;
    if (!SetCurrentModuleChangeInfo(&changes)) return Fail("SetCurrentModuleChangeInfo");
    printf("module %d: stored REDAYINSTALL=%d REBOOT_COUNT=%d FIRST_REBOOT_COUNT=%d\n",
           (int)system.INDEX, (int)changes.REDAYINSTALL, (int)changes.REBOOT_COUNT,
           (int)changes.FIRST_REBOOT_COUNT);
    if (!GetCurrentSystemModuleInfo(&system)) return Fail("GetCurrentSystemModuleInfo");
  }
  if (!SetInstallStatus(1)) return Fail("SetInstallStatus");
  printf("run finished: stored INSTALLSTATUS=1\n");
  if (!ShowRun()) return Fail("reading the run");
  return 0;
}
