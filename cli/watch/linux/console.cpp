// SPDX-License-Identifier: MIT
#include "../console.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace varnholt::cli::watch {

// Both functions ask about standard output alone; a failed size query leaves columns and rows at
// 0, unknown.
bool OnTerminal() {
  return isatty(STDOUT_FILENO) == 1;
}

ConsoleSize TerminalSize() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return {};
  return {size.ws_col, size.ws_row};
}

}  // namespace varnholt::cli::watch
