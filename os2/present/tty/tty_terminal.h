// tty_terminal.h - the one ncurses session: opening the terminal, reading keys, showing cells.
//
// It owns the terminal while open: raw mode (no signals from Ctrl-C / Ctrl-Z, no XON/XOFF
// flow control, so those bytes reach the program), no echo, keypad and mouse reports, a short
// ESCDELAY. Output is a canvas: only cells that differ from the canvas shown before are handed
// to ncurses, which in turn sends only what changed on the screen. The saved terminal state
// and a reset string are prepared when opening, so a fatal-signal handler can restore the
// terminal with write and tcsetattr alone. Not thread-safe: the backend serialises calls.
#pragma once

#include <termios.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "tty_canvas.h"
#include "tty_keys.h"

struct screen;  // ncurses' SCREEN

namespace os2::tty {

struct TerminalOptions {
  std::string path = "/dev/tty";  // the terminal to draw on and read from
  bool mouse = true;              // ask for mouse reports
  int escape_delay_ms = 25;       // how long a lone Esc waits for the rest of a sequence
};

class Terminal {
 public:
  // Opens and initialises the terminal; nullptr with a one-line reason on failure.
  static std::unique_ptr<Terminal> Open(const TerminalOptions& options, std::string* error);
  struct Token;  // only Open makes terminals
  explicit Terminal(const Token&) {}
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Ends the session and gives the terminal back as it was, then writes after to it (the last
  // screen's text, which the terminal's own scrollback keeps). Idempotent.
  void Close(std::string_view after = {});

  int input_fd() const { return in_fd_; }
  int rows() const { return rows_; }
  int cols() const { return cols_; }
  // Reads the size again (after a resize was reported).
  void UpdateSize();
  int colours() const { return colours_; }  // 0 without colour support
  bool unicode() const { return unicode_; }
  std::uint8_t backspace() const { return backspace_; }

  // The next key, mouse report or resize if one is ready now; never blocks for long (a lone
  // Esc waits the escape delay).
  std::optional<RawKey> Read();

  // Shows now; before is what the terminal showed (nullptr: redraw everything).
  void Show(const Canvas& now, const Canvas* before);

  // Async-signal-safe: resets modes, leaves the alternate screen, restores termios.
  void RestoreFromSignal() const noexcept;

 private:
  void PutCell(int row, int col, const Cell& cell);
  void AppendReset(const char* capability);

  ::screen* screen_ = nullptr;
  std::FILE* out_ = nullptr;
  std::FILE* in_ = nullptr;
  int out_fd_ = -1;
  int in_fd_ = -1;
  std::atomic<int> signal_fd_{-1};  // what RestoreFromSignal writes to; -1 once closed
  termios saved_{};
  bool have_saved_ = false;
  std::array<char, 512> reset_{};
  std::size_t reset_len_ = 0;
  int rows_ = 0;
  int cols_ = 0;
  int colours_ = 0;
  bool default_colours_ = false;
  bool unicode_ = false;
  std::uint8_t backspace_ = 0x7F;
  int cursor_state_ = -1;  // last curs_set value
};

}  // namespace os2::tty
