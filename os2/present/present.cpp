// present.cpp - the input event constructors shared by every backend.
//
// Keys that also type a character carry it (Tab 9, Enter 13, Esc 27, Space, Backspace 8), and
// typed control characters become their keys, so the window system sees one shape for each.
#include "present.h"

namespace os2::present {
namespace {

USHORT CharOfKey(USHORT vk) {
  switch (vk) {
    case VK_TAB:
      return '\t';
    case VK_NEWLINE:
    case VK_ENTER:
      return '\r';
    case VK_ESC:
      return 0x1B;
    case VK_SPACE:
      return ' ';
    case VK_BACKSPACE:
      return 0x08;
    default:
      return 0;
  }
}

}  // namespace

InputEvent InputEvent::Key(USHORT vk, ULONG modifiers) {
  InputEvent e;
  e.type = Type::kKey;
  e.vk = vk;
  e.ch = CharOfKey(vk);
  e.modifiers = modifiers;
  return e;
}

InputEvent InputEvent::Char(unsigned char c, ULONG modifiers) {
  switch (c) {
    case '\t':
      return Key(VK_TAB, modifiers);
    case '\r':
    case '\n':
      return Key(VK_NEWLINE, modifiers);
    case 0x1B:
      return Key(VK_ESC, modifiers);
    case 0x08:
      return Key(VK_BACKSPACE, modifiers);
    case ' ':
      return Key(VK_SPACE, modifiers);
    default:
      break;
  }
  InputEvent e;
  e.type = Type::kKey;
  e.ch = c;
  e.modifiers = modifiers;
  return e;
}

InputEvent InputEvent::Click(LONG x, LONG y) {
  InputEvent e;
  e.type = Type::kClick;
  e.x = x;
  e.y = y;
  return e;
}

InputEvent InputEvent::Resize(LONG cx, LONG cy) {
  InputEvent e;
  e.type = Type::kResize;
  e.cx = cx;
  e.cy = cy;
  return e;
}

}  // namespace os2::present
