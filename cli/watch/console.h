/* SPDX-License-Identifier: MIT */
// The console watch draws on: whether standard output is a terminal, and
// its size. One for each platform.
#pragma once

#include <cstddef>

namespace varnholt::cli::watch {

struct ConsoleSize {
  std::size_t columns = 0;  // 0 when unknown
  std::size_t rows = 0;
};

// Whether standard output is a terminal, which takes the sequences that
// redraw in place.
bool OnTerminal();
ConsoleSize TerminalSize();

}  // namespace varnholt::cli::watch
