/* SPDX-License-Identifier: MIT */
/* version_resource_test FILE NAME...: each FILE carries a version resource
 * that says the header's version, the product and NAME as its original file
 * name, read back as a host or an installer reads it. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include "varnholt.h"

/* Each pair of arguments is a file and the original name it should carry. The file's version
   resource is loaded into one heap block, and its fixed numbers and its strings are queried there
   and compared with the header's macros and the expected texts. A failed check is printed and
   counted, and the rest still run where they can; the count sets the exit code. */
static int failures = 0;

static void check(int ok, const char* file, const char* what) {
  if (ok) return;
  fprintf(stderr, "%s: failed: %s\n", file, what);
  ++failures;
}

/* The result points into the `info` block, so it must not be used after that is freed. A string
   that is absent comes back as "", which fails the caller's comparison without a null pointer
   reaching strcmp. */
static const char* string_value(void* info, const char* name) {
  char query[128];
  char* value = NULL;
  UINT size = 0;
  snprintf(query, sizeof query, "\\StringFileInfo\\040904B0\\%s", name);
  if (!VerQueryValueA(info, query, (void**)&value, &size) || size == 0) return "";
  return value;
}

static void check_file(const char* file, const char* original_name) {
  char version[32];
  DWORD handle = 0;
  DWORD size = GetFileVersionInfoSizeA(file, &handle);
  void* info;
  VS_FIXEDFILEINFO* fixed = NULL;
  UINT fixed_size = 0;
  check(size != 0, file, "GetFileVersionInfoSizeA finds a version resource");
  if (size == 0) return;
  info = malloc(size);
  if (info == NULL || !GetFileVersionInfoA(file, 0, size, info)) {
    check(0, file, "GetFileVersionInfoA reads it");
    /* Also reached when malloc failed, where free(NULL) does nothing. */
    free(info);
    return;
  }
  snprintf(version, sizeof version, "%d.%d.%d", VARNHOLT_VERSION_MAJOR, VARNHOLT_VERSION_MINOR,
           VARNHOLT_VERSION_PATCH);
  check(VerQueryValueA(info, "\\", (void**)&fixed, &fixed_size) && fixed_size >= sizeof *fixed,
        file, "the fixed part is there");
  /* `fixed` stays NULL when the query above fails; that failure is already counted. */
  if (fixed != NULL) {
    /* MAKELONG takes the low word first, so major and patch land in the high words: version 1.2.3
       gives 0x00010002 and 0x00030000. */
    check(fixed->dwFileVersionMS == MAKELONG(VARNHOLT_VERSION_MINOR, VARNHOLT_VERSION_MAJOR) &&
              fixed->dwFileVersionLS == MAKELONG(0, VARNHOLT_VERSION_PATCH),
          file, "the fixed file version is the header's");
    check(fixed->dwProductVersionMS == fixed->dwFileVersionMS &&
              fixed->dwProductVersionLS == fixed->dwFileVersionLS,
          file, "the fixed product version is the file version");
  }
  check(strcmp(string_value(info, "FileVersion"), version) == 0, file, "FileVersion");
  check(strcmp(string_value(info, "ProductVersion"), version) == 0, file, "ProductVersion");
  check(strcmp(string_value(info, "ProductName"), "Varnholt") == 0, file, "ProductName");
  check(strcmp(string_value(info, "OriginalFilename"), original_name) == 0, file,
        "OriginalFilename");
  check(string_value(info, "FileDescription")[0] != '\0', file, "FileDescription");
  check(strstr(string_value(info, "LegalCopyright"), "The Varnholt authors") != NULL, file,
        "LegalCopyright");
  free(info);
}

int main(int argc, char** argv) {
  int i;
  /* argc counts the program's name too, so complete pairs make it odd: two files give 5. */
  if (argc < 3 || argc % 2 == 0) {
    fprintf(stderr, "usage: version_resource_test FILE NAME...\n");
    return 2;
  }
  for (i = 1; i + 1 < argc; i += 2) check_file(argv[i], argv[i + 1]);
  return failures == 0 ? 0 : 1;
}
