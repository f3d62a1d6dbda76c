/* SPDX-License-Identifier: MIT */
/* A small installer host: shows the run, "runs" the current module (prints
 * what it would start), stores its counters so that the run moves on, until
 * the run is finished, and stores the install status. host.py, Host.cs and
 * host.pas do the same in their languages and print the same.
 *
 *   host PROCESS_FILE */
#include <stdio.h>

#include "varnholt.h"

/* A text of the file as it is printed: control characters (C0, DEL, and C1
 * in UTF-8) as \xNN, so that whoever wrote the file cannot drive the
 * terminal. `out` holds SHOWN_SIZE bytes. */
#define SHOWN_SIZE (4 * VARNHOLT_TEXT_SIZE)
static const char* Shown(const char* text, char* out) {
  const unsigned char* in = (const unsigned char*)text;
  char* at = out;
  for (; *in != 0; ++in) {
    if (*in < 0x20 || *in == 0x7f) {
      at += sprintf(at, "\\x%02x", *in);
    } else if (*in == 0xc2 && in[1] >= 0x80 && in[1] <= 0x9f) {
      at += sprintf(at, "\\xc2\\x%02x", in[1]);
      ++in;
    } else {
      *at++ = (char)*in;
    }
  }
  *at = 0;
  return out;
}

static int Fail(const char* what) {
  fprintf(stderr, "host: %s failed\n", what);
  return 1;
}

/* The run: where it stands, and each module's name and REDAYINSTALL. */
static int ShowRun(void) {
  SystemModuleInfo system;
  ModuleInvariableInfo module;
  ModuleChangeInfo changes;
  char shown[SHOWN_SIZE];
  int32_t i;
  if (!GetCurrentSystemModuleInfo(&system)) return 0;
  printf("run: module %d of %d, install status %d, log %s\n", (int)system.INDEX, (int)system.COUNT,
         (int)system.INSTALLSTATUS, Shown(system.LOG_FILE, shown));
  for (i = 0; i < system.COUNT; ++i) {
    if (!GetModuleInvariableInfo(i, &module) || !GetModuleChangeInfo(i, &changes)) return 0;
    printf("%s %d %s: REDAYINSTALL=%d\n", i == system.INDEX ? ">" : " ", (int)i,
           Shown(module.NAME, shown), (int)changes.REDAYINSTALL);
  }
  return 1;
}

int main(int argc, char** argv) {
  SystemModuleInfo system;
  ModuleInvariableInfo module;
  ModuleChangeInfo changes;
  char name[SHOWN_SIZE], path[SHOWN_SIZE], line[SHOWN_SIZE];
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
    printf("module %d (%s): would start %s %s\n", (int)system.INDEX, Shown(module.NAME, name),
           Shown(module.EXEPATH, path), Shown(module.COMMANDLINE, line));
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
