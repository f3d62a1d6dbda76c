// SPDX-License-Identifier: MIT
// Windows: a console takes VT sequences once ENABLE_VIRTUAL_TERMINAL_PROCESSING
// is set; one that refuses it (before Windows 10) is drawn on as a pipe is,
// a line per change. The cursor is hidden through the console itself, since
// not every console honours ESC[?25l.
#include "../console.h"

#include <windows.h>

#include "output.h"
#include "platform.h"

namespace varnholt::cli::watch {
namespace {

HANDLE Output() {
  return GetStdHandle(STD_OUTPUT_HANDLE);
}

// What the session changed, to put back at its end or at Ctrl+C.
struct Saved {
  bool cursor_hidden = false;
  CONSOLE_CURSOR_INFO cursor{};
  UINT code_page = 0;
};
Saved saved;

void Restore() {
  if (saved.cursor_hidden) SetConsoleCursorInfo(Output(), &saved.cursor);
  if (saved.code_page != 0) SetConsoleOutputCP(saved.code_page);
}

BOOL WINAPI OnInterrupt(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  // The redraw the main thread is in may have turned wrapping off.
  DWORD written;
  if (saved.cursor_hidden) WriteFile(Output(), "\x1b[?7h", 5, &written, nullptr);
  Restore();
  // At once, as a signal ends a process: an exit would run the C
  // library's clean-up, whose locks the main thread may hold.
  TerminateProcess(GetCurrentProcess(), 130);
  return TRUE;
}

}  // namespace

bool OnTerminal() {
  DWORD mode;
  if (GetConsoleMode(Output(), &mode) == 0) return false;
  return SetMode(Output(), mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

ConsoleSize TerminalSize() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (GetConsoleScreenBufferInfo(Output(), &info) == 0) return {};
  return {static_cast<std::size_t>(info.srWindow.Right - info.srWindow.Left + 1),
          static_cast<std::size_t>(info.srWindow.Bottom - info.srWindow.Top + 1)};
}

// Straight to the console: the C library writes to a console in a way
// that Wine's console passes on without its VT sequences.
void Draw(std::string_view drawn) {
  FlushOutput();
  while (!drawn.empty()) {
    DWORD written = 0;
    if (WriteFile(Output(), drawn.data(), static_cast<DWORD>(drawn.size()), &written, nullptr) ==
            0 ||
        written == 0) {
      Print(drawn);  // which keeps the failure, as every write to the output does
      FlushOutput();
      return;
    }
    drawn.remove_prefix(written);
  }
}

Session::Session(bool terminal) {
  if (terminal) {
    // The rows are UTF-8, as names and the summary's sign are.
    saved.code_page = GetConsoleOutputCP();
    SetConsoleOutputCP(CP_UTF8);
    if (GetConsoleCursorInfo(Output(), &saved.cursor) != 0) {
      CONSOLE_CURSOR_INFO hidden = saved.cursor;
      hidden.bVisible = FALSE;
      saved.cursor_hidden = SetConsoleCursorInfo(Output(), &hidden) != 0;
    }
  }
  SetConsoleCtrlHandler(OnInterrupt, TRUE);
}

Session::~Session() {
  SetConsoleCtrlHandler(OnInterrupt, FALSE);
  Restore();
  saved = {};
}

}  // namespace varnholt::cli::watch
