/* SPDX-License-Identifier: MIT */
/* A host as hosts are built: plain C, the header's calling convention
 * (__stdcall on 32-bit x86), linked against the MinGW import library, and
 * resolving every export by name and by ordinal at run time. */
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include "varnholt.h"

static int failures = 0;
#define CHECK(cond)                                                      \
  do {                                                                   \
    if (!(cond)) {                                                       \
      fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #cond); \
      ++failures;                                                        \
    }                                                                    \
  } while (0)

/* FARPROC's return type differs between 32 and 64 bits; a cast through
 * the generic function type is the one a compiler takes without warning. */
typedef void (*Proc)(void);
typedef int(VARNHOLT_CALL* LoadFileFn)(const char*);
typedef int(VARNHOLT_CALL* FileIsUseFn)(void);
typedef int(VARNHOLT_CALL* GetSystemFn)(SystemModuleInfo*);
typedef int(VARNHOLT_CALL* SetStatusFn)(int32_t);
typedef int(VARNHOLT_CALL* GetChangeFn)(int32_t, ModuleChangeInfo*);

static const char* const names[] = {"FileIsUse",
                                    "GetCurrentModuleChangeInfo",
                                    "GetCurrentModuleInvariableInfo",
                                    "GetCurrentSystemModuleInfo",
                                    "GetModuleChangeInfo",
                                    "GetModuleInvariableInfo",
                                    "LoadFile",
                                    "SetCurrentModuleChangeInfo",
                                    "SetInstallStatus"};

int main(void) {
  char folder[MAX_PATH];
  char path[MAX_PATH];
  FILE* file;
  HMODULE dll;
  Proc by_ordinal[9];
  SystemModuleInfo system;
  ModuleChangeInfo change;
  int i;

  GetTempPathA(sizeof folder, folder);
  snprintf(path, sizeof path, "%svarnholt-host-%lu.ini", folder, GetCurrentProcessId());
  file = fopen(path, "wb");
  CHECK(file != NULL);
  if (file == NULL) return 1;
  fputs("[SYSTEM]\r\nINDEX=1\r\nCOUNT=2\r\n[1]\r\nREBOOT_COUNT=5\r\n", file);
  fclose(file);

  /* Through the import library. */
  CHECK(FileIsUse() == 1);
  CHECK(LoadFile(path) == 1);
  memset(&system, 0x5A, sizeof system);
  CHECK(GetCurrentSystemModuleInfo(&system) == 1);
  CHECK(system.INDEX == 1 && system.COUNT == 2 && system.HOTKEY[0] == '\0');

  /* At run time, by name and by ordinal. */
  dll = LoadLibraryA("Varnholt.dll");
  CHECK(dll != NULL);
  if (dll == NULL) return 1;
  for (i = 0; i < 9; ++i) {
    Proc by_name = (Proc)GetProcAddress(dll, names[i]);
    by_ordinal[i] = (Proc)GetProcAddress(dll, MAKEINTRESOURCEA(i + 1));
    CHECK(by_name != NULL);
    CHECK(by_name == by_ordinal[i]);
  }
  CHECK(GetProcAddress(dll, MAKEINTRESOURCEA(10)) == NULL);
  CHECK(GetProcAddress(dll, "LoadFile@4") == NULL);

  CHECK(((FileIsUseFn)by_ordinal[0])() == 1);
  CHECK(((LoadFileFn)by_ordinal[6])(path) == 1);
  CHECK(((SetStatusFn)by_ordinal[8])(-1) != 0);
  memset(&system, 0, sizeof system);
  CHECK(((GetSystemFn)by_ordinal[3])(&system) == 1);
  CHECK(system.INSTALLSTATUS == -1);
  CHECK(((GetChangeFn)by_ordinal[4])(1, &change) == 1);
  CHECK(change.REBOOT_COUNT == 5 && change.FIRST_REBOOT_COUNT == 0 && change.REDAYINSTALL == 0);

  FreeLibrary(dll);
  DeleteFileA(path);
  printf("host test: %s\n", failures == 0 ? "passed" : "FAILED");
  return failures == 0 ? 0 : 1;
}
