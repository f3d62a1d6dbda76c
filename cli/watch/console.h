/* SPDX-License-Identifier: MIT */
// The console watch draws on: whether standard output is a terminal, and
// its size. One for each platform.
#pragma once

#include <cstddef>
#include <string_view>

namespace varnholt::cli::watch {

struct ConsoleSize {
  std::size_t columns = 0;  // 0 when unknown
  std::size_t rows = 0;
};

// Whether standard output is a terminal, which takes the sequences that
// redraw in place (on Windows a console that takes them once asked to).
bool OnTerminal();
ConsoleSize TerminalSize();

// Writes `drawn`, sequences and all, to the terminal, after what was
// printed before it.
void Draw(std::string_view drawn);

// Held while watch runs. An interrupt ends watch as SIGINT's default
// action ends it on Linux, where it is the default action and nothing more
// is held; on Windows a console's cursor is hidden while `terminal` and
// shown again at the end, Ctrl+C's too, and Ctrl+C ends it with exit 130,
// the status a shell gives for SIGINT.
class Session {
 public:
  explicit Session(bool terminal);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
};

}  // namespace varnholt::cli::watch
