// button.cpp - push buttons, check boxes and radio buttons.
//
// A click (pointer released over it, Space, or BM_CLICK) acts by style: a push button posts
// WM_COMMAND (its id, CMDSRC_PUSHBUTTON) to its owner; an auto check box toggles itself and
// an auto radio button checks itself and clears the other auto radio buttons of its group;
// every kind but the push button then sends WM_CONTROL BN_CLICKED to the owner. The owner may
// destroy the button meanwhile, so nothing is read back after a notification.
#include <algorithm>

#include "internal.h"

namespace os2::pmwin {
namespace {

ULONG PrimaryStyle(const Window& w) { return w.style & BS_PRIMARYSTYLES; }

bool IsTwoState(ULONG primary) { return primary != BS_3STATE && primary != BS_AUTO3STATE; }

// Clears the other auto radio buttons between the group marks around hwnd. Needs the lock.
void ClearRadioGroupLocked(WindowSystem& ws, Window& w) {
  Window* p = ws.Find(w.parent);
  if (p == nullptr) return;
  const auto& siblings = p->children;
  auto at = std::find(siblings.begin(), siblings.end(), w.hwnd);
  if (at == siblings.end()) return;
  auto begin = at;
  while (begin != siblings.begin()) {
    Window* s = ws.Find(*begin);
    if (s != nullptr && (s->style & WS_GROUP) != 0) break;
    --begin;
  }
  for (auto it = begin; it != siblings.end(); ++it) {
    Window* s = ws.Find(*it);
    if (s == nullptr) continue;
    if (it != begin && (s->style & WS_GROUP) != 0) break;
    if (s != &w && s->predefined == kClassButton && PrimaryStyle(*s) == BS_AUTORADIOBUTTON)
      s->button.check = 0;
  }
}

void Click(HWND hwnd, bool from_pointer) {
  WindowSystem& ws = WindowSystem::Get();
  auto lock = ws.Lock();
  Window* w = ws.Find(hwnd);
  if (w == nullptr || (w->style & WS_DISABLED) != 0) return;
  HWND owner = ws.Find(w->owner) != nullptr ? w->owner : NULLHANDLE;
  ULONG id = w->id;
  ULONG primary = PrimaryStyle(*w);
  switch (primary) {
    case BS_PUSHBUTTON:
      lock.unlock();
      if (owner != NULLHANDLE)
        WinPostMsg(owner, WM_COMMAND, MPFROMSHORT(id),
                   MPFROM2SHORT(CMDSRC_PUSHBUTTON, from_pointer));
      return;
    case BS_AUTOCHECKBOX:
      w->button.check = w->button.check != 0 ? 0 : 1;
      break;
    case BS_AUTO3STATE:
      w->button.check = (w->button.check + 1) % 3;
      break;
    case BS_AUTORADIOBUTTON:
      w->button.check = 1;
      ClearRadioGroupLocked(ws, *w);
      break;
    default:
      break;
  }
  ws.Invalidate();
  lock.unlock();
  if (owner != NULLHANDLE)
    WinSendMsg(owner, WM_CONTROL, MPFROM2SHORT(id, BN_CLICKED), MPFROMHWND(hwnd));
}

void SetHilite(HWND hwnd, bool on) {
  WindowSystem& ws = WindowSystem::Get();
  auto lock = ws.Lock();
  if (Window* w = ws.Find(hwnd)) {
    w->button.hilite = on;
    ws.Invalidate();
  }
}

}  // namespace

MRESULT EXPENTRY ButtonProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  WindowSystem& ws = WindowSystem::Get();
  switch (msg) {
    case WM_BUTTON1DOWN: {
      ULONG style = WinQueryWindowULong(hwnd, QWL_STYLE);
      if ((style & BS_NOPOINTERFOCUS) == 0) WinSetFocus(HWND_DESKTOP, hwnd);
      SetHilite(hwnd, true);
      return MRFROMSHORT(TRUE);
    }
    case WM_BUTTON1UP:
      SetHilite(hwnd, false);
      Click(hwnd, true);
      return MRFROMSHORT(TRUE);
    case WM_CHAR: {
      USHORT flags = CharFlags(mp1);
      bool space = ((flags & KC_VIRTUALKEY) != 0 && VirtualKey(mp2) == VK_SPACE) ||
                   ((flags & KC_CHAR) != 0 && CharCode(mp2) == ' ');
      if (space && (flags & (KC_KEYUP | KC_CTRL | KC_ALT)) == 0) {
        Click(hwnd, false);
        return MRFROMSHORT(TRUE);
      }
      break;
    }
    case BM_CLICK:
      Click(hwnd, false);
      return nullptr;
    case BM_QUERYCHECK: {
      auto lock = ws.Lock();
      Window* w = ws.Find(hwnd);
      return MRFROMSHORT(w != nullptr ? w->button.check : 0);
    }
    case BM_SETCHECK: {
      auto lock = ws.Lock();
      Window* w = ws.Find(hwnd);
      if (w == nullptr) return nullptr;
      int old = w->button.check;
      int value = SHORT1FROMMP(mp1);
      w->button.check = IsTwoState(PrimaryStyle(*w)) ? (value != 0 ? 1 : 0) : std::min(value, 2);
      ws.Invalidate();
      return MRFROMSHORT(old);
    }
    case BM_QUERYHILITE: {
      auto lock = ws.Lock();
      Window* w = ws.Find(hwnd);
      return MRFROMSHORT(w != nullptr && w->button.hilite);
    }
    case BM_SETHILITE: {
      auto lock = ws.Lock();
      Window* w = ws.Find(hwnd);
      if (w == nullptr) return nullptr;
      bool old = w->button.hilite;
      w->button.hilite = SHORT1FROMMP(mp1) != 0;
      ws.Invalidate();
      return MRFROMSHORT(old);
    }
    case BM_SETDEFAULT: {
      auto lock = ws.Lock();
      Window* w = ws.Find(hwnd);
      if (w == nullptr) return nullptr;
      if (SHORT1FROMMP(mp1) != 0)
        w->style |= BS_DEFAULT;
      else
        w->style &= ~static_cast<ULONG>(BS_DEFAULT);
      ws.Invalidate();
      return MRFROMSHORT(TRUE);
    }
    default:
      break;
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

}  // namespace os2::pmwin
