// remote_screen.h - the remote side's screen, kept by libvterm.
//
// Everything the line delivers (and what a plug-in echoes through ioConPutChar) is fed in as
// terminal output; escape sequences, colours and cursor movement are honoured, and the result
// is read back cell by cell by whoever draws it. Lines that scroll off the top of the main
// screen go to the scrollback (the alternate screen of full-screen programs keeps none), and
// come back when the screen grows taller. Keys the user types are encoded here too, the way
// the remote's terminal type expects them (arrows as escape sequences). Terminal answers
// (cursor position reports) and encoded keys come out through the reply callback.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include <tty_canvas.h>

#include "terminal/scrollback.h"

struct VTerm;
struct VTermScreen;

namespace mirravane {

struct ScreenCell {
  std::string text;  // UTF-8 of the cell's character(s); "" for the right half of a wide one
  int width = 1;
  bool bold = false, underline = false, reverse = false;
  int fg = -1, bg = -1;  // palette index 0..255, -1 for the default colour
};

// A cell's attributes as the canvas takes them.
os2::tty::Attr CanvasAttr(const ScreenCell& cell);

class RemoteScreen {
 public:
  // scrollback_lines: how many lines that scroll off the top are kept (0: none).
  RemoteScreen(int rows, int cols, std::size_t scrollback_lines = 0);
  ~RemoteScreen();
  RemoteScreen(const RemoteScreen&) = delete;
  RemoteScreen& operator=(const RemoteScreen&) = delete;

  void Write(const void* bytes, std::size_t n);
  void Resize(int rows, int cols);
  int rows() const { return rows_; }
  int cols() const { return cols_; }

  ScreenCell Cell(int row, int col) const;
  void CursorPos(int* row, int* col) const;
  // A row's text with trailing blanks removed (for tests and captures).
  std::string RowText(int row) const;
  const Scrollback& scrollback() const { return scrollback_; }

  // Bytes the terminal sends back to the remote (answers to queries, encoded keys).
  void set_reply(std::function<void(const char*, std::size_t)> reply) { reply_ = std::move(reply); }
  // Encodes a typed key: a character (Unicode) or a virtual key, with the platform's KC_ flags.
  void TypeChar(std::uint32_t ch, unsigned modifiers);
  void TypeKey(unsigned vk, unsigned modifiers);

  // True once since the screen changed last; cleared by the call.
  bool TakeDamage();

 private:
  friend struct RemoteScreenCallbacks;

  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  int rows_, cols_;
  bool damaged_ = true;
  Scrollback scrollback_;
  std::function<void(const char*, std::size_t)> reply_;
};

}  // namespace mirravane
