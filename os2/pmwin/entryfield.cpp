// entryfield.cpp - the single-line entry field.
//
// The text never grows past the text limit: typing that would exceed it is refused (the
// owner hears EN_OVERFLOW), and text set from outside is cut to the limit. A typed character
// replaces the selection. The cursor and the selection's other end (anchor) are character
// indexes; Shift with Left/Right/Home/End moves the cursor and keeps the anchor. The owner
// hears EN_CHANGE after every change and EN_SETFOCUS / EN_KILLFOCUS. Getting the focus from
// the keyboard selects all the text; a click puts the cursor under the pointer.
#include <algorithm>

#include "internal.h"

namespace os2::pmwin {
namespace {

// Keeps an entry field's text, cursor, anchor and first visible character consistent while
// messages edit them. EntryFieldProc finds the window under the lock; cursor moves go through
// Place, which clamps the index and then scrolls it into view. For a key, Key changes the state
// and returns a Result, which the procedure turns into a redraw, a notification or default
// handling. The owner is called only after the lock is released, because its procedure may call
// back into the window system.
LONG Length(const Window& w) { return static_cast<LONG>(w.text.size()); }

// At least 1: with 0, Scroll would set first to cursor + 1, past the cursor.
LONG VisibleChars(const Window& w) { return std::max<LONG>(1, w.cx / kCellCx); }

// The cursor needs a cell of its own, even after the last character. With 10 visible cells, first
// 0 and cursor 12, first becomes 12 - 10 + 1 = 3, so cells 3 to 12 show.
void Scroll(Window& w) {
  LONG visible = VisibleChars(w);
  w.entry.first = std::clamp<LONG>(w.entry.first, 0, Length(w));
  if (w.entry.cursor < w.entry.first) w.entry.first = w.entry.cursor;
  if (w.entry.cursor >= w.entry.first + visible) w.entry.first = w.entry.cursor - visible + 1;
}

// Callers may pass an index one step outside the text, such as -1 for Left at the start. Only the
// cursor is clamped; a kept anchor must already be in range.
void Place(Window& w, LONG cursor, bool keep_anchor) {
  w.entry.cursor = std::clamp<LONG>(cursor, 0, Length(w));
  if (!keep_anchor) w.entry.anchor = w.entry.cursor;
  Scroll(w);
}

LONG SelMin(const Window& w) { return std::min(w.entry.cursor, w.entry.anchor); }
LONG SelMax(const Window& w) { return std::max(w.entry.cursor, w.entry.anchor); }

void DeleteSelection(Window& w) {
  LONG a = SelMin(w), b = SelMax(w);
  w.text.erase(static_cast<std::size_t>(a), static_cast<std::size_t>(b - a));
  Place(w, a, false);
}

// kHandled also covers keys that are swallowed without effect, so they don't travel on to the
// owner.
enum class Result { kUnhandled, kHandled, kChanged, kOverflow };

// Applies one WM_CHAR to the field. Needs the lock.
Result Key(Window& w, USHORT flags, USHORT ch, USHORT vk) {
  if ((flags & KC_KEYUP) != 0) return Result::kUnhandled;
  bool shift = (flags & KC_SHIFT) != 0;
  bool read_only = (w.style & ES_READONLY) != 0;
  bool has_sel = w.entry.cursor != w.entry.anchor;
  if ((flags & KC_VIRTUALKEY) != 0) {
    switch (vk) {
      case VK_LEFT:
        // Without Shift, a selection collapses to its near edge instead of moving one step: cursor
        // 5 and anchor 2 give 2 for Left and 5 for Right.
        Place(w, !shift && has_sel ? SelMin(w) : w.entry.cursor - 1, shift);
        return Result::kHandled;
      case VK_RIGHT:
        Place(w, !shift && has_sel ? SelMax(w) : w.entry.cursor + 1, shift);
        return Result::kHandled;
      case VK_HOME:
        Place(w, 0, shift);
        return Result::kHandled;
      case VK_END:
        Place(w, Length(w), shift);
        return Result::kHandled;
      case VK_BACKSPACE:
      case VK_DELETE:
        if (read_only) return Result::kHandled;
        if (!has_sel) {
          // These two checks keep the anchor set below inside the text.
          if (vk == VK_BACKSPACE && w.entry.cursor == 0) return Result::kHandled;
          if (vk == VK_DELETE && w.entry.cursor == Length(w)) return Result::kHandled;
          // Selects the one character to remove. From cursor 3, Backspace sets anchor 2 and erases
          // index 2; Delete sets anchor 4 and erases index 3.
          w.entry.anchor = w.entry.cursor + (vk == VK_BACKSPACE ? -1 : 1);
        }
        DeleteSelection(w);
        return Result::kChanged;
      case VK_SPACE:
        break;  // typed as the character below
      default:
        return Result::kUnhandled;
    }
  }
  if ((flags & KC_CHAR) == 0 || (flags & (KC_CTRL | KC_ALT)) != 0) return Result::kUnhandled;
  // Control codes are left to default handling, and a code above 0xFF would not fit the single
  // char stored.
  if (ch < 0x20 || ch == 0x7F || ch > 0xFF) return Result::kUnhandled;
  if (read_only) return Result::kHandled;
  // Counts the length after replacement: 10 characters with 3 selected give 8. Testing before the
  // deletion leaves the selection intact when the key is refused.
  LONG after = Length(w) - (SelMax(w) - SelMin(w)) + 1;
  if (after > w.entry.limit) return Result::kOverflow;
  DeleteSelection(w);
  w.text.insert(static_cast<std::size_t>(w.entry.cursor), 1, static_cast<char>(ch));
  Place(w, w.entry.cursor + 1, false);
  return Result::kChanged;
}

void Notify(HWND hwnd, USHORT code) {
  HWND owner = WinQueryWindow(hwnd, QW_OWNER);
  ULONG id = WinQueryWindowUShort(hwnd, QWS_ID);
  if (owner != NULLHANDLE) WinSendMsg(owner, WM_CONTROL, MPFROM2SHORT(id, code), MPFROMHWND(hwnd));
}

}  // namespace

void EntryTextSetLocked(Window& w) {
  if (Length(w) > w.entry.limit) w.text.resize(static_cast<std::size_t>(w.entry.limit));
  w.entry.first = 0;
  Place(w, 0, false);
}

MRESULT EXPENTRY EntryFieldProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  WindowSystem& ws = WindowSystem::Get();
  auto lock = ws.Lock();
  Window* w = ws.Find(hwnd);
  if (w == nullptr) return nullptr;
  switch (msg) {
    case WM_BUTTON1DOWN: {
      // WinSetFocus sends WM_SETFOCUS back to this procedure, which takes the lock itself.
      lock.unlock();
      WinSetFocus(HWND_DESKTOP, hwnd);
      lock.lock();
      // The window may have been destroyed while the lock was free, so the old pointer can't be
      // reused.
      w = ws.Find(hwnd);
      if (w == nullptr) return nullptr;
      // Must follow the focus change, whose select-all this collapses.
      Place(*w, w->entry.first + std::max<LONG>(0, PointerX(mp1)) / kCellCx, false);
      ws.Invalidate();
      return MRFROMSHORT(TRUE);
    }
    case WM_BUTTON1UP:
      return MRFROMSHORT(TRUE);
    case WM_SETFOCUS: {
      bool gaining = SHORT1FROMMP(mp2) != 0;
      if (gaining) {
        w->entry.anchor = 0;
        Place(*w, Length(*w), true);
      }
      ws.Invalidate();
      lock.unlock();
      Notify(hwnd, gaining ? EN_SETFOCUS : EN_KILLFOCUS);
      return nullptr;
    }
    case WM_CHAR: {
      Result r = Key(*w, CharFlags(mp1), CharCode(mp2), VirtualKey(mp2));
      if (r == Result::kChanged) w->entry.changed = true;
      if (r != Result::kUnhandled) ws.Invalidate();
      lock.unlock();
      if (r == Result::kChanged) Notify(hwnd, EN_CHANGE);
      if (r == Result::kOverflow) Notify(hwnd, EN_OVERFLOW);
      if (r == Result::kUnhandled) return WinDefWindowProc(hwnd, msg, mp1, mp2);
      return MRFROMSHORT(TRUE);
    }
    case EM_SETTEXTLIMIT:
      w->entry.limit = SHORT1FROMMP(mp1);
      return MRFROMSHORT(TRUE);
    case EM_QUERYSEL:
      return MRFROM2SHORT(SelMin(*w), SelMax(*w));
    // The second value becomes the cursor, so (5, 2) selects backwards, while EM_QUERYSEL still
    // reports 2 and 5.
    case EM_SETSEL: {
      LONG a = std::min<LONG>(SHORT1FROMMP(mp1), Length(*w));
      LONG b = std::min<LONG>(SHORT2FROMMP(mp1), Length(*w));
      w->entry.anchor = a;
      Place(*w, b, true);
      ws.Invalidate();
      return MRFROMSHORT(TRUE);
    }
    // Reading clears the flag, so a second query answers FALSE until the next edit.
    case EM_QUERYCHANGED: {
      bool changed = w->entry.changed;
      w->entry.changed = false;
      return MRFROMSHORT(changed);
    }
    case EM_CLEAR:
    case EM_CUT: {
      if ((w->style & ES_READONLY) != 0 || w->entry.cursor == w->entry.anchor)
        return MRFROMSHORT(FALSE);
      DeleteSelection(*w);
      w->entry.changed = true;
      ws.Invalidate();
      lock.unlock();
      Notify(hwnd, EN_CHANGE);
      return MRFROMSHORT(TRUE);
    }
    case EM_QUERYREADONLY:
      return MRFROMSHORT((w->style & ES_READONLY) != 0);
    case EM_SETREADONLY: {
      bool old = (w->style & ES_READONLY) != 0;
      if (SHORT1FROMMP(mp1) != 0)
        w->style |= ES_READONLY;
      else
        w->style &= ~static_cast<ULONG>(ES_READONLY);
      return MRFROMSHORT(old);
    }
    case EM_QUERYFIRSTCHAR:
      return MRFROMSHORT(w->entry.first);
    case EM_SETFIRSTCHAR:
      w->entry.first = std::clamp<LONG>(SHORT1FROMMP(mp1), 0, Length(*w));
      ws.Invalidate();
      return MRFROMSHORT(TRUE);
    default:
      break;
  }
  lock.unlock();
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

}  // namespace os2::pmwin
