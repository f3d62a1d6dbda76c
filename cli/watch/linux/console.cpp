// SPDX-License-Identifier: MIT
#include "../console.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include "output.h"

namespace varnholt::cli::watch {

bool OnTerminal() {
  return isatty(STDOUT_FILENO) == 1;
}

ConsoleSize TerminalSize() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return {};
  return {size.ws_col, size.ws_row};
}

void Draw(std::string_view drawn) {
  Print(drawn);
  FlushOutput();
}

// The terminal keeps its cursor, and SIGINT its default action.
Session::Session(bool) {}
Session::~Session() = default;

}  // namespace varnholt::cli::watch
