/* SPDX-License-Identifier: MIT */
/* replace_file NEW FILE: replaces FILE by NEW with a rename, as a host
 * writes its file; exits 1 when the replace fails, as it does while another
 * process holds FILE open. */
#include <stdio.h>
#include <windows.h>

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  if (!MoveFileExA(argv[1], argv[2], MOVEFILE_REPLACE_EXISTING)) {
    fprintf(stderr, "replace failed: error %lu\n", GetLastError());
    return 1;
  }
  return 0;
}
