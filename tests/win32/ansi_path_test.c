/* SPDX-License-Identifier: MIT */
/* LoadFile takes its path in the ANSI code page, as the platform's "A"
 * functions do: a process file in a folder named B\u00fcro is found by the
 * code page 1252 bytes of that name, and not by its UTF-8 bytes. */
#include <stdio.h>
#include <string.h>
#include <wchar.h>
#include <windows.h>

#include "varnholt.h"

/* Wide-character calls create the folder and its process file, so the name on disk does not depend
   on the code page. The same file is then asked for through LoadFile under two narrow spellings,
   and the COUNT read back tells whether it was found. Failed checks add up here and decide the
   exit code. */
static int failures = 0;
#define CHECK(cond)                                                      \
  do {                                                                   \
    if (!(cond)) {                                                       \
      fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #cond); \
      ++failures;                                                        \
    }                                                                    \
  } while (0)

/* The 0x5A fill shows that a COUNT of 0 was written by the call and not left over. LoadFile must
   return 1 even for the spelling that names no file, so only COUNT tells the two apart. */
static int32_t count_read_from(const char* folder, const char* name) {
  char path[MAX_PATH];
  SystemModuleInfo system;
  snprintf(path, sizeof path, "%s%s\\process.ini", folder, name);
  memset(&system, 0x5A, sizeof system);
  CHECK(LoadFile(path) == 1);
  CHECK(GetCurrentSystemModuleInfo(&system) == 1);
  return system.COUNT;
}

int main(void) {
  static const char content[] = "[SYSTEM]\r\nINDEX=0\r\nCOUNT=3\r\n";
  char folder[MAX_PATH];
  wchar_t wide_folder[MAX_PATH];
  wchar_t wide_path[MAX_PATH];
  HANDLE file;
  DWORD written = 0;

  if (GetACP() != 1252) {
    fprintf(stderr, "the ANSI code page is %u; this test needs 1252\n", GetACP());
    return 1;
  }
  GetTempPathA(sizeof folder, folder);
  GetTempPathW(MAX_PATH, wide_folder);
  swprintf(wide_path, MAX_PATH, L"%lsB\u00fcro-%lu", wide_folder, GetCurrentProcessId());
  CHECK(CreateDirectoryW(wide_path, NULL));
  wcscat(wide_path, L"\\process.ini");
  file = CreateFileW(wide_path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  CHECK(file != INVALID_HANDLE_VALUE);
  if (file == INVALID_HANDLE_VALUE) return 1;
  CHECK(WriteFile(file, content, sizeof content - 1, &written, NULL));
  /* The handle was opened with no sharing, so LoadFile could not read the file before this close. */
  CloseHandle(file);

  {
    char cp1252[64];
    char utf8[64];
    snprintf(cp1252, sizeof cp1252, "B\xfcro-%lu", GetCurrentProcessId());
    /* In code page 1252 these two bytes are two characters, not one, so the path names a folder
       that does not exist and COUNT reads 0. */
    snprintf(utf8, sizeof utf8, "B\xc3\xbcro-%lu", GetCurrentProcessId());
    CHECK(count_read_from(folder, cp1252) == 3);
    CHECK(count_read_from(folder, utf8) == 0);
  }

  DeleteFileW(wide_path);
  *wcsrchr(wide_path, L'\\') = L'\0';
  /* Only an empty folder can be removed, so the file goes first and its name is cut off the path. */
  RemoveDirectoryW(wide_path);
  return failures == 0 ? 0 : 1;
}
