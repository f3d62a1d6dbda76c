/* SPDX-License-Identifier: MIT */
/* A host as the MSVC toolchain builds one: compiled for the MSVC ABI and
 * linked by an MSVC-style linker against Varnholt.lib. It uses no C runtime
 * and no Windows headers, only the few kernel32 functions declared here, so
 * it builds without a Windows SDK. It writes a process file, calls all nine
 * functions through the import library, and exits with 0 when every check
 * holds. */
#include "varnholt.h"

#define WINAPI __stdcall
typedef void* HANDLE;
typedef unsigned long DWORD; /* 32 bits on 32- and 64-bit Windows alike */

__declspec(dllimport) HANDLE WINAPI
    CreateFileA(const char* name, DWORD access, DWORD share, void* security, DWORD disposition,
                DWORD attributes, HANDLE templ);
__declspec(dllimport) int WINAPI
    WriteFile(HANDLE file, const void* data, DWORD size, DWORD* written, void* overlapped);
__declspec(dllimport) int WINAPI CloseHandle(HANDLE handle);
__declspec(dllimport) int WINAPI DeleteFileA(const char* name);
__declspec(dllimport) DWORD WINAPI GetTempPathA(DWORD size, char* buffer);
__declspec(dllimport) DWORD WINAPI GetCurrentProcessId(void);
__declspec(dllimport) HANDLE WINAPI GetStdHandle(DWORD which);
__declspec(dllimport) __declspec(noreturn) void WINAPI ExitProcess(unsigned code);

#define GENERIC_WRITE 0x40000000UL
#define CREATE_ALWAYS 2UL
#define FILE_ATTRIBUTE_NORMAL 0x80UL
#define STD_ERROR_HANDLE ((DWORD)-12)
#define INVALID_HANDLE ((HANDLE)(intptr_t)-1)

static const char process_file[] =
    "[SYSTEM]\r\nINDEX=1\r\nCOUNT=2\r\nLOG_FILE=C:\\Setup\\run.log\r\n"
    "[1]\r\nNAME=Office suite\r\nID=7\r\nVERSION=3\r\nREBOOT_COUNT=5\r\nREDAYINSTALL=3\r\n";

/* Static, so that they start zeroed without a memset call and keep the
 * stack small enough to need no stack probe: without a C runtime there is
 * neither. */
static SystemModuleInfo system_info;
static ModuleInvariableInfo invariable;
static ModuleChangeInfo change;
static char path[300];
static int failures;

static void write_text(HANDLE to, const char* text) {
  DWORD length = 0, written;
  while (text[length] != '\0') ++length;
  WriteFile(to, text, length, &written, 0);
}

/* Appends `value` in decimal to the text at `end`; returns the new end. */
static char* append_number(char* end, unsigned long value) {
  char digits[12];
  int count = 0;
  do {
    digits[count++] = (char)('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (count > 0) *end++ = digits[--count];
  *end = '\0';
  return end;
}

static int same_text(const char* a, const char* b) {
  while (*a != '\0' && *a == *b) ++a, ++b;
  return *a == *b;
}

static void check(int ok, int line, const char* what) {
  char number[12];
  HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  if (ok) return;
  ++failures;
  append_number(number, (unsigned long)line);
  write_text(err, __FILE__ ":");
  write_text(err, number);
  write_text(err, ": failed: ");
  write_text(err, what);
  write_text(err, "\n");
}
#define CHECK(cond) check((cond) != 0, __LINE__, #cond)

/* The entry point (/entry:start): no C runtime calls a main, and it ends the
 * process itself. */
void start(void);
void start(void) {
  const char* name = "varnholt-msvc-host-";
  DWORD folder = GetTempPathA(200, path);
  char* end = path + folder;
  HANDLE file;
  DWORD written = 0;
  if (folder == 0 || folder >= 200) ExitProcess(2);
  while (*name != '\0') *end++ = *name++;
  end = append_number(end, GetCurrentProcessId());
  *end++ = '.', *end++ = 'i', *end++ = 'n', *end++ = 'i', *end = '\0';

  file = CreateFileA(path, GENERIC_WRITE, 0, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, 0);
  CHECK(file != INVALID_HANDLE);
  if (file == INVALID_HANDLE) ExitProcess(2);
  CHECK(WriteFile(file, process_file, sizeof process_file - 1, &written, 0));
  CHECK(written == sizeof process_file - 1);
  CloseHandle(file);

  CHECK(FileIsUse() == 1);
  CHECK(LoadFile(path) == 1);
  CHECK(GetCurrentSystemModuleInfo(&system_info) == 1);
  CHECK(system_info.INDEX == 1 && system_info.COUNT == 2);
  CHECK(same_text(system_info.LOG_FILE, "C:\\Setup\\run.log"));

  CHECK(GetCurrentModuleInvariableInfo(&invariable) == 1);
  CHECK(same_text(invariable.NAME, "Office suite") && invariable.ID == 7);
  CHECK(invariable.VERSION == 3 && invariable.SELECTPATH[0] == '\0');
  CHECK(GetModuleInvariableInfo(2, &invariable) == 1);
  CHECK(invariable.NAME[0] == '\0' && invariable.ID == 0);
  CHECK(GetCurrentModuleChangeInfo(&change) == 1);
  CHECK(change.REBOOT_COUNT == 5 && change.FIRST_REBOOT_COUNT == 0 && change.REDAYINSTALL == 3);

  /* Module 1 done: its counters are stored and INDEX moves on to 2. */
  change.REBOOT_COUNT = 0;
  change.REDAYINSTALL = 4;
  CHECK(SetCurrentModuleChangeInfo(&change) == 1);
  CHECK(SetInstallStatus(-1) != 0);
  CHECK(GetCurrentSystemModuleInfo(&system_info) == 1);
  CHECK(system_info.INDEX == 2 && system_info.INSTALLSTATUS == -1);
  CHECK(GetModuleChangeInfo(1, &change) == 1);
  CHECK(change.REBOOT_COUNT == 0 && change.FIRST_REBOOT_COUNT == 0 && change.REDAYINSTALL == 4);
  CHECK(GetCurrentModuleChangeInfo(0) == 0);

  DeleteFileA(path);
  ExitProcess(failures == 0 ? 0 : 1);
}
