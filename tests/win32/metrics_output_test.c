/* SPDX-License-Identifier: MIT */
/* metrics_output_test VARNHOLT_EXE PROCESS_FILE: `varnholt metrics --output`
 * while a reader holds the target open, as windows_exporter's collector does
 * at each scrape, without letting it be replaced: the command waits for the
 * reader and replaces the file once it lets go, and after 2 s of a reader
 * that does not, fails with the platform's reason, leaving the old file and
 * no temp file. */
#include <stdio.h>
#include <string.h>
#include <windows.h>

static int failures = 0;
#define CHECK(cond)                                                      \
  do {                                                                   \
    if (!(cond)) {                                                       \
      fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #cond); \
      ++failures;                                                        \
    }                                                                    \
  } while (0)

static char folder[MAX_PATH];
static char target[MAX_PATH];

static void write_target(const char* text) {
  FILE* f = fopen(target, "wb");
  CHECK(f != NULL);
  if (f == NULL) return;
  fputs(text, f);
  fclose(f);
}

static int target_starts_with(const char* text) {
  char got[64] = {0};
  FILE* f = fopen(target, "rb");
  if (f == NULL) return 0;
  fread(got, 1, sizeof got - 1, f);
  fclose(f);
  return strncmp(got, text, strlen(text)) == 0;
}

/* A reader that shares the file for reading alone, so that it can be
 * neither written nor replaced while it is open. */
static HANDLE hold(void) {
  HANDLE h = CreateFileA(target, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
  CHECK(h != INVALID_HANDLE_VALUE);
  return h;
}

/* Starts the command, its standard error into `errors`. */
static PROCESS_INFORMATION start(const char* exe, const char* process_file, HANDLE errors) {
  char line[3 * MAX_PATH];
  STARTUPINFOA startup;
  PROCESS_INFORMATION process;
  snprintf(line, sizeof line, "\"%s\" metrics \"%s\" --output \"%s\"", exe, process_file, target);
  memset(&startup, 0, sizeof startup);
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdError = errors;
  memset(&process, 0, sizeof process);
  CHECK(CreateProcessA(NULL, line, NULL, NULL, TRUE, 0, NULL, NULL, &startup, &process));
  return process;
}

static DWORD finish(PROCESS_INFORMATION process) {
  DWORD code = 99;
  CHECK(WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0);
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  return code;
}

/* The files in the folder besides the target. */
static int others_in_folder(void) {
  char pattern[MAX_PATH];
  WIN32_FIND_DATAA found;
  int others = 0;
  HANDLE search;
  snprintf(pattern, sizeof pattern, "%s\\*", folder);
  search = FindFirstFileA(pattern, &found);
  if (search == INVALID_HANDLE_VALUE) return -1;
  do {
    if (strcmp(found.cFileName, ".") != 0 && strcmp(found.cFileName, "..") != 0 &&
        strcmp(found.cFileName, "varnholt.prom") != 0 &&
        strcmp(found.cFileName, "errors.txt") != 0) {
      fprintf(stderr, "left in the folder: %s\n", found.cFileName);
      ++others;
    }
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return others;
}

int main(int argc, char** argv) {
  char errors_path[MAX_PATH];
  char errors_text[512] = {0};
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, NULL, TRUE};
  HANDLE errors;
  HANDLE reader;
  DWORD begin;
  DWORD waited;
  FILE* f;
  if (argc != 3) {
    fprintf(stderr, "usage: metrics_output_test VARNHOLT_EXE PROCESS_FILE\n");
    return 2;
  }
  GetTempPathA(sizeof folder, folder);
  snprintf(folder + strlen(folder), sizeof folder - strlen(folder), "varnholt-metrics-%lu",
           (unsigned long)GetCurrentProcessId());
  CHECK(CreateDirectoryA(folder, NULL));
  snprintf(target, sizeof target, "%s\\varnholt.prom", folder);
  snprintf(errors_path, sizeof errors_path, "%s\\errors.txt", folder);

  /* A reader that lets go after half a second: the command waits for it. */
  write_target("old\n");
  reader = hold();
  {
    PROCESS_INFORMATION process = start(argv[1], argv[2], GetStdHandle(STD_ERROR_HANDLE));
    Sleep(500);
    CloseHandle(reader);
    CHECK(finish(process) == 0);
  }
  CHECK(target_starts_with("# HELP varnholt_read_error "));
  CHECK(others_in_folder() == 0);

  /* A reader that holds on: after 2 s the command gives up, saying why. */
  write_target("old\n");
  reader = hold();
  errors =
      CreateFileA(errors_path, GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, NULL);
  CHECK(errors != INVALID_HANDLE_VALUE);
  begin = GetTickCount();
  CHECK(finish(start(argv[1], argv[2], errors)) == 2);
  waited = GetTickCount() - begin;
  CloseHandle(errors);
  CloseHandle(reader);
  CHECK(waited >= 1900);
  CHECK(target_starts_with("old\n"));
  CHECK(others_in_folder() == 0);
  f = fopen(errors_path, "rb");
  CHECK(f != NULL);
  if (f != NULL) {
    fread(errors_text, 1, sizeof errors_text - 1, f);
    fclose(f);
  }
  CHECK(strstr(errors_text, "varnholt.prom: replace: ") != NULL);
  fprintf(stderr, "%s", errors_text);

  DeleteFileA(errors_path);
  DeleteFileA(target);
  RemoveDirectoryA(folder);
  return failures == 0 ? 0 : 1;
}
