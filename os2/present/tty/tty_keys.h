// tty_keys.h - terminal keys, as the terminal library reports them, to input events.
//
// Keys are decoded in batches (all that was ready at once): an Esc followed by another key in
// the same batch is that key with Alt, as terminals send Alt-x as Esc x (the library waits its
// ESCDELAY before reporting a lone Esc). Control characters keep their byte, typed characters
// arrive as UTF-8 bytes, so a host can forward exactly what was typed. Pure: no terminal here.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "present.h"

namespace os2::tty {

struct RawKey {
  enum class Kind { kChar, kCode, kMouse, kResize };
  Kind kind = Kind::kChar;
  std::uint32_t code = 0;  // kChar: the character; kCode: the KEY_* code
  std::string name;        // kCode: the library's name for codes beyond its table ("kLFT5")
  int row = 0;             // kMouse: the cell
  int col = 0;
  bool press = false;  // kMouse: button 1 went down (or clicked)
  int wheel = 0;       // kMouse: -1 the wheel turned up (away from the user), +1 down

  static RawKey Char(std::uint32_t ch) { return {Kind::kChar, ch, {}, 0, 0, false, 0}; }
  static RawKey Code(int code, std::string name = {}) {
    return {Kind::kCode, static_cast<std::uint32_t>(code), std::move(name), 0, 0, false, 0};
  }
  static RawKey Mouse(int row, int col, bool press) {
    return {Kind::kMouse, 0, {}, row, col, press, 0};
  }
  static RawKey Wheel(int row, int col, int direction) {
    return {Kind::kMouse, 0, {}, row, col, false, direction < 0 ? -1 : 1};
  }
  static RawKey Resize() { return {Kind::kResize, 0, {}, 0, 0, false, 0}; }
};

struct DecodeContext {
  // The click event for a cell (the backend knows which window's grid is there).
  std::function<present::InputEvent(int row, int col)> click;
  // Called for a resize; returns the new screen size in pels.
  std::function<present::Size()> resized;
  // Called for a turn of the mouse wheel over a cell (-1 up, +1 down); it makes no event,
  // since the window system has nothing that scrolls.
  std::function<void(int row, int col, int direction)> wheel;
  // The byte the terminal's Backspace key sends (its terminfo kbs), kept in the event.
  std::uint8_t backspace = 0x7F;
};

// Appends the events for a batch of keys to *out. Shapes: Tab, Shift-Tab (VK_BACKTAB with
// KC_SHIFT), Enter (VK_NEWLINE; keypad VK_ENTER), Esc, Space and Backspace are virtual keys
// carrying their character (Backspace the byte the terminal sent, 0x7F or 0x08). Other control
// characters are KC_CTRL with the control byte as the character (Ctrl-A is 0x01); Ctrl-Space
// is VK_SPACE with KC_CTRL and no character. Printable characters come as their UTF-8 bytes,
// one event per byte (window texts are UTF-8 bytes). Arrows, Home, End, PgUp, PgDn, Insert and
// Delete are virtual keys, with KC_SHIFT / KC_CTRL / KC_ALT when the terminal reports them
// modified. Keys without a virtual key (function keys) are dropped. A button-1 press is a
// click; a wheel turn goes to context.wheel; a resize is a resize event with the new size.
void DecodeKeys(std::span<const RawKey> keys, const DecodeContext& context,
                std::vector<present::InputEvent>* out);

}  // namespace os2::tty
