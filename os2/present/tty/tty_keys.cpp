// tty_keys.cpp - the key table and the Esc-prefix rule.
//
// Only this file and the terminal's own file know the terminal library's key codes. Keys the
// window system has no virtual key for (function keys, keypad centre) are dropped.
#include "tty_keys.h"

#include <curses.h>

#include <string_view>
#include <utility>

#include "tty_text.h"

namespace os2::tty {
namespace {

using present::InputEvent;

// Turns a batch of raw terminal keys into input events. DecodeKeys walks the batch, settles
// whether an Esc is a key or an Alt prefix, and hands one key with its modifiers to DecodeOne.
// That branches on the kind: characters go to DecodeChar, library codes to DecodeCode and its two
// tables, mouse and resize to the context's callbacks. Nothing is kept between calls, so an Esc
// that ends a batch becomes the Esc key.
constexpr std::uint32_t kEsc = 0x1B;

struct CodeKey {
  int code;
  USHORT vk;
  ULONG modifiers;
};

// KEY_BACKSPACE is left out because its event needs the byte from the context; DecodeCode tests
// for it before searching here.
constexpr CodeKey kCodes[] = {
    {KEY_UP, VK_UP, 0},
    {KEY_DOWN, VK_DOWN, 0},
    {KEY_LEFT, VK_LEFT, 0},
    {KEY_RIGHT, VK_RIGHT, 0},
    {KEY_HOME, VK_HOME, 0},
    {KEY_END, VK_END, 0},
    {KEY_PPAGE, VK_PAGEUP, 0},
    {KEY_NPAGE, VK_PAGEDOWN, 0},
    {KEY_IC, VK_INSERT, 0},
    {KEY_DC, VK_DELETE, 0},
    {KEY_A1, VK_HOME, 0},
    {KEY_A3, VK_PAGEUP, 0},
    {KEY_C1, VK_END, 0},
    {KEY_C3, VK_PAGEDOWN, 0},
    {KEY_ENTER, VK_ENTER, 0},
    {KEY_BTAB, VK_BACKTAB, KC_SHIFT},
    {KEY_SR, VK_UP, KC_SHIFT},
    {KEY_SF, VK_DOWN, KC_SHIFT},
    {KEY_SLEFT, VK_LEFT, KC_SHIFT},
    {KEY_SRIGHT, VK_RIGHT, KC_SHIFT},
    {KEY_SHOME, VK_HOME, KC_SHIFT},
    {KEY_SEND, VK_END, KC_SHIFT},
    {KEY_SPREVIOUS, VK_PAGEUP, KC_SHIFT},
    {KEY_SNEXT, VK_PAGEDOWN, KC_SHIFT},
    {KEY_SIC, VK_INSERT, KC_SHIFT},
    {KEY_SDC, VK_DELETE, KC_SHIFT},
};

// Keys the library names when the terminal reports them with modifiers: "kLFT5" is
// Ctrl-Left; the digit is 1 + (Shift 1 | Alt 2 | Ctrl 4), as terminals encode it.
struct NamedKey {
  std::string_view stem;
  USHORT vk;
};

constexpr NamedKey kNamed[] = {
    {"kUP", VK_UP},     {"kDN", VK_DOWN},   {"kLFT", VK_LEFT},   {"kRIT", VK_RIGHT},
    {"kHOM", VK_HOME},  {"kEND", VK_END},   {"kPRV", VK_PAGEUP}, {"kNXT", VK_PAGEDOWN},
    {"kIC", VK_INSERT}, {"kDC", VK_DELETE},
};

// The last character is the modifier digit and the rest must equal a stem in full; the outputs are
// written only on a match. "kLFT6" gives stem "kLFT" and bits 5, so VK_LEFT with KC_SHIFT and
// KC_CTRL.
bool FromName(std::string_view name, USHORT* vk, ULONG* modifiers) {
  if (name.size() < 2) return false;
  char digit = name.back();
  // A '1' would mean no modifier, so the range starts at '2' (bits 1).
  if (digit < '2' || digit > '8') return false;
  std::string_view stem = name.substr(0, name.size() - 1);
  for (const NamedKey& k : kNamed) {
    if (k.stem != stem) continue;
    int bits = digit - '1';
    *vk = k.vk;
    *modifiers =
        ((bits & 1) ? KC_SHIFT : 0) | ((bits & 2) ? KC_ALT : 0) | ((bits & 4) ? KC_CTRL : 0);
    return true;
  }
  return false;
}

// The switch must come before the control range below, or Tab (0x09) would come out as a control
// character. A line feed has no case and arrives as 0x0A with KC_CTRL.
void DecodeChar(std::uint32_t ch, ULONG mods, std::vector<InputEvent>* out) {
  switch (ch) {
    case 0x00: {
      InputEvent e = InputEvent::Key(VK_SPACE, mods | KC_CTRL);
      e.ch = 0;
      out->push_back(e);
      return;
    }
    case '\t':
      out->push_back(InputEvent::Key(VK_TAB, mods));
      return;
    case '\r':
      out->push_back(InputEvent::Key(VK_NEWLINE, mods));
      return;
    case kEsc:
      out->push_back(InputEvent::Key(VK_ESC, mods));
      return;
    case 0x08:
    case 0x7F: {
      InputEvent e = InputEvent::Key(VK_BACKSPACE, mods);
      e.ch = static_cast<USHORT>(ch);
      out->push_back(e);
      return;
    }
    default:
      break;
  }
  if (ch < 0x20) {
    InputEvent e;
    e.type = InputEvent::Type::kKey;
    e.ch = static_cast<USHORT>(ch);
    e.modifiers = mods | KC_CTRL;
    out->push_back(e);
    return;
  }
  if (ch < 0x7F) {
    out->push_back(InputEvent::Char(static_cast<unsigned char>(ch), mods));
    return;
  }
  // C1 controls (0x80 to 0x9F), surrogates and values past the last Unicode code point yield no
  // event.
  if (ch < 0xA0 || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) return;
  for (char b : EncodeUtf8(static_cast<char32_t>(ch)))
    out->push_back(InputEvent::Char(static_cast<unsigned char>(b), mods));
}

void DecodeCode(const RawKey& key, ULONG mods, const DecodeContext& context,
                std::vector<InputEvent>* out) {
  auto code = static_cast<int>(key.code);
  if (code == KEY_BACKSPACE) {
    InputEvent e = InputEvent::Key(VK_BACKSPACE, mods);
    e.ch = context.backspace;
    out->push_back(e);
    return;
  }
  for (const CodeKey& k : kCodes) {
    if (k.code == code) {
      out->push_back(InputEvent::Key(k.vk, k.modifiers | mods));
      return;
    }
  }
  // Modifiers from the name add to those passed in: Esc followed by "kLFT5" gives VK_LEFT with
  // KC_CTRL and KC_ALT.
  USHORT vk = 0;
  ULONG named = 0;
  if (!key.name.empty() && FromName(key.name, &vk, &named))
    out->push_back(InputEvent::Key(vk, named | mods));
}

void DecodeOne(const RawKey& key, ULONG mods, const DecodeContext& context,
               std::vector<InputEvent>* out) {
  switch (key.kind) {
    case RawKey::Kind::kChar:
      DecodeChar(key.code, mods, out);
      break;
    case RawKey::Kind::kCode:
      DecodeCode(key, mods, context, out);
      break;
    case RawKey::Kind::kMouse:
      // A button release matches neither branch and is ignored, as is a mouse key whose callback
      // is not set.
      if (key.wheel != 0) {
        if (context.wheel) context.wheel(key.row, key.col, key.wheel);
      } else if (key.press && context.click) {
        out->push_back(context.click(key.row, key.col));
      }
      break;
    case RawKey::Kind::kResize:
      if (context.resized) {
        present::Size s = context.resized();
        out->push_back(InputEvent::Resize(s.cx, s.cy));
      }
      break;
  }
}

bool IsEsc(const RawKey& k) { return k.kind == RawKey::Kind::kChar && k.code == kEsc; }

}  // namespace

void DecodeKeys(std::span<const RawKey> keys, const DecodeContext& context,
                std::vector<InputEvent>* out) {
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const RawKey& k = keys[i];
    if (IsEsc(k) && i + 1 < keys.size()) {
      const RawKey& next = keys[i + 1];
      bool key_like = next.kind == RawKey::Kind::kChar || next.kind == RawKey::Kind::kCode;
      // In Esc Esc x the first Esc stays a key and the second makes Alt-x. A mouse or resize entry
      // after Esc takes no Alt either.
      if (key_like && !IsEsc(next)) {
        DecodeOne(next, KC_ALT, context, out);
        ++i;
        continue;
      }
    }
    DecodeOne(k, 0, context, out);
  }
}

}  // namespace os2::tty
