// position.cpp - where windows are, whether they show, and which one has the focus.
//
// WinSetWindowPos changes exactly what its flags name: without SWP_ZORDER the sibling order
// stays, without SWP_ACTIVATE the focus and activation stay, without SWP_SIZE the size stays.
// The focus is one per desktop; the active window is the top-level window holding it. A
// window that hides or dies while it holds the focus hands it to its owner (top-level) or to
// its top-level window (controls).
#include <algorithm>

#include "internal.h"

namespace os2::pmwin {

// Reads and changes where windows are, whether they show or accept input, their sibling order and
// the desktop's one focus. State changes under the window system's lock; the messages that report
// them go out after it is released, so values they need are copied to locals first. Hiding the
// focus holder picks an heir with FocusAfterLosingLocked, then hands over through SetFocusTo;
// Activate ends there too. FocusAfterLosingLocked expects the lock held, while SetFocusTo and
// Activate take that non-recursive mutex themselves and must be called without it.
HWND FocusAfterLosingLocked(WindowSystem& ws, HWND hwnd) {
  Window* w = ws.Find(hwnd);
  if (w == nullptr) return NULLHANDLE;
  if (!ws.IsRoot(w->parent)) return ws.TopLevelOf(hwnd);
  Window* owner = ws.Find(w->owner);
  // An owner that is dead, a root, the window itself, inside it or not showing cannot take the
  // focus, so nothing gets it.
  if (owner == nullptr || ws.IsRoot(w->owner) || w->owner == hwnd ||
      ws.IsDescendant(w->owner, hwnd) || !ws.VisibleChain(w->owner))
    return NULLHANDLE;
  HWND top = ws.TopLevelOf(w->owner);
  Window* tw = ws.Find(top);
  HWND last = tw != nullptr ? tw->last_focus : NULLHANDLE;
  // The owner's window gets back the control that last had the focus, provided it is still alive,
  // outside the window losing the focus and still under the same top-level window. Otherwise the
  // owner itself is the heir.
  if (last != NULLHANDLE && ws.Find(last) != nullptr && last != hwnd &&
      !ws.IsDescendant(last, hwnd) && (last == top || ws.IsDescendant(last, top)))
    return last;
  return w->owner;
}

BOOL SetFocusTo(HWND hwnd) {
  WindowSystem& ws = WindowSystem::Get();
  auto lock = ws.Lock();
  if (hwnd == HWND_DESKTOP) hwnd = NULLHANDLE;
  if (hwnd != NULLHANDLE && (ws.Find(hwnd) == nullptr || ws.IsRoot(hwnd))) {
    SetLastError(PMERR_INVALID_HWND);
    return FALSE;
  }
  // A focus handle whose window has died reads as NULLHANDLE here, so no loss message goes to a
  // dead window.
  HWND old = ws.LiveFocus();
  if (old == hwnd) return TRUE;
  ws.set_focus(hwnd);
  // Remembered so that Activate and FocusAfterLosingLocked can return to this control later. With
  // NULLHANDLE the lookup finds nothing and no record changes.
  if (Window* top = ws.Find(ws.TopLevelOf(hwnd))) top->last_focus = hwnd;
  ws.Invalidate();
  lock.unlock();
  // The new focus is already stored, so a handler that queries it sees the new holder. The loser
  // hears first, and each message names the other window.
  if (old != NULLHANDLE) WinSendMsg(old, WM_SETFOCUS, MPFROMHWND(hwnd), MPFROMSHORT(FALSE));
  if (hwnd != NULLHANDLE) WinSendMsg(hwnd, WM_SETFOCUS, MPFROMHWND(old), MPFROMSHORT(TRUE));
  return TRUE;
}

void Activate(HWND hwnd) {
  WindowSystem& ws = WindowSystem::Get();
  auto lock = ws.Lock();
  HWND top = ws.TopLevelOf(hwnd);
  Window* tw = ws.Find(top);
  if (tw == nullptr) return;
  Window* parent = ws.Find(tw->parent);
  if (parent != nullptr && !parent->children.empty() && parent->children.front() != top) {
    // Link only inserts, so without Unlink first the handle would stand twice in the parent's
    // child list.
    ws.Unlink(*tw);
    ws.Link(*tw, tw->parent, HWND_TOP);
    ws.Invalidate();
  }
  HWND focus = ws.focus();
  // Focus already inside this window stays where it is, and no focus messages are sent.
  if (ws.Find(focus) != nullptr && (focus == top || ws.IsDescendant(focus, top))) return;
  HWND target = top;
  if (ws.Find(tw->last_focus) != nullptr && ws.IsDescendant(tw->last_focus, top))
    target = tw->last_focus;
  lock.unlock();
  SetFocusTo(target);
}

extern "C" {

BOOL APIENTRY WinQueryWindowPos(HWND hwnd, PSWP pswp) {
  WindowSystem& ws = WindowSystem::Get();
  auto lock = ws.Lock();
  Window* w = ws.Find(hwnd);
  if (w == nullptr || pswp == nullptr) {
    SetLastError(w == nullptr ? PMERR_INVALID_HWND : PMERR_INVALID_PARAMETER);
    return FALSE;
  }
  *pswp = SWP{};
  // Reports the window's own style bit only; a shown child of a hidden parent still gives
  // SWP_SHOW, unlike WinIsWindowVisible.
  pswp->fl = (w->style & WS_VISIBLE) != 0 ? SWP_SHOW : SWP_HIDE;
  pswp->x = w->x;
  pswp->y = w->y;
  pswp->cx = w->cx;
  pswp->cy = w->cy;
  pswp->hwnd = hwnd;
  pswp->hwndInsertBehind = HWND_TOP;
  if (Window* p = ws.Find(w->parent)) {
    auto it = std::find(p->children.begin(), p->children.end(), hwnd);
    // Children run topmost first, so the previous entry is the sibling just above: with A, B, C,
    // asking about C gives B, and asking about A gives HWND_TOP.
    if (it != p->children.begin() && it != p->children.end()) pswp->hwndInsertBehind = *(it - 1);
  }
  return TRUE;
}

BOOL APIENTRY WinQueryWindowRect(HWND hwnd, PRECTL prclDest) {
  WindowSystem& ws = WindowSystem::Get();
  auto lock = ws.Lock();
  Window* w = ws.Find(hwnd);
  if (w == nullptr || prclDest == nullptr) {
    SetLastError(w == nullptr ? PMERR_INVALID_HWND : PMERR_INVALID_PARAMETER);
    return FALSE;
  }
  *prclDest = RECTL{0, 0, w->cx, w->cy};
  return TRUE;
}

BOOL APIENTRY WinSetWindowPos(HWND hwnd, HWND hwndInsertBehind, LONG x, LONG y, LONG cx, LONG cy,
                              ULONG fl) {
  WindowSystem& ws = WindowSystem::Get();
  auto lock = ws.Lock();
  Window* w = ws.Find(hwnd);
  if (w == nullptr || ws.IsRoot(hwnd)) {
    SetLastError(PMERR_INVALID_HWND);
    return FALSE;
  }
  LONG old_cx = w->cx, old_cy = w->cy;
  bool was_visible = (w->style & WS_VISIBLE) != 0;
  if ((fl & SWP_SIZE) != 0) {
    // Negative sizes become 0, so a cx of -5 is stored as 0.
    w->cx = std::max<LONG>(0, cx);
    w->cy = std::max<LONG>(0, cy);
  }
  // Must be compared before x and y are overwritten below; moving to the same place sends no
  // WM_MOVE.
  bool moved = (fl & SWP_MOVE) != 0 && (w->x != x || w->y != y);
  if ((fl & SWP_MOVE) != 0) {
    w->x = x;
    w->y = y;
  }
  if ((fl & SWP_ZORDER) != 0) {
    Window* sibling = ws.Find(hwndInsertBehind);
    // Anything but a live sibling under the same parent, or one of the two fixed values, leaves
    // the order alone while the other flags still apply.
    bool valid = hwndInsertBehind == HWND_TOP || hwndInsertBehind == HWND_BOTTOM ||
                 (sibling != nullptr && sibling->parent == w->parent && hwndInsertBehind != hwnd);
    if (valid) {
      ws.Unlink(*w);
      ws.Link(*w, w->parent, hwndInsertBehind);
    }
  }
  // SWP_HIDE wins when both flags are given.
  if ((fl & SWP_HIDE) != 0)
    w->style &= ~static_cast<ULONG>(WS_VISIBLE);
  else if ((fl & SWP_SHOW) != 0)
    w->style |= WS_VISIBLE;
  bool visible = (w->style & WS_VISIBLE) != 0;
  bool sized = w->cx != old_cx || w->cy != old_cy;
  LONG new_cx = w->cx, new_cy = w->cy;
  HWND focus = ws.focus();
  HWND rescue = NULLHANDLE;
  // Only a change from shown to hidden gives the focus up, and only when the focus is this window
  // or one below it.
  bool lose_focus = was_visible && !visible && ws.Find(focus) != nullptr &&
                    (focus == hwnd || ws.IsDescendant(focus, hwnd));
  if (lose_focus) rescue = FocusAfterLosingLocked(ws, hwnd);
  ws.Invalidate();
  lock.unlock();

  // From here on w must not be used, since a handler may destroy the window. Growing from 100 by
  // 50 to 120 by 50 sends the old pair, then the new one.
  if (sized) WinSendMsg(hwnd, WM_SIZE, MPFROM2SHORT(old_cx, old_cy), MPFROM2SHORT(new_cx, new_cy));
  if (moved) WinSendMsg(hwnd, WM_MOVE, MPVOID, MPVOID);
  if (visible != was_visible) WinSendMsg(hwnd, WM_SHOW, MPFROMSHORT(visible), MPVOID);
  if (lose_focus) SetFocusTo(rescue);
  if ((fl & SWP_ACTIVATE) != 0 && visible) Activate(hwnd);
  return TRUE;
}

BOOL APIENTRY WinShowWindow(HWND hwnd, BOOL fShow) {
  // Without the size, move and order flags, the zeros and NULLHANDLE are ignored.
  return WinSetWindowPos(hwnd, NULLHANDLE, 0, 0, 0, 0, fShow ? SWP_SHOW : SWP_HIDE);
}

BOOL APIENTRY WinIsWindowVisible(HWND hwnd) {
  WindowSystem& ws = WindowSystem::Get();
  auto lock = ws.Lock();
  return ws.VisibleChain(hwnd) ? TRUE : FALSE;
}

BOOL APIENTRY WinEnableWindow(HWND hwnd, BOOL fEnable) {
  WindowSystem& ws = WindowSystem::Get();
  auto lock = ws.Lock();
  Window* w = ws.Find(hwnd);
  if (w == nullptr || ws.IsRoot(hwnd)) {
    SetLastError(PMERR_INVALID_HWND);
    return FALSE;
  }
  bool was = (w->style & WS_DISABLED) == 0;
  if (fEnable)
    w->style &= ~static_cast<ULONG>(WS_DISABLED);
  else
    w->style |= WS_DISABLED;
  ws.Invalidate();
  lock.unlock();
  // Comparing with FALSE turns any nonzero fEnable into true, so enabling an already enabled
  // window sends nothing.
  if (was != (fEnable != FALSE)) WinSendMsg(hwnd, WM_ENABLE, MPFROMSHORT(fEnable), MPVOID);
  return TRUE;
}

BOOL APIENTRY WinSetFocus(HWND, HWND hwndSetFocus) { return SetFocusTo(hwndSetFocus); }

HWND APIENTRY WinQueryFocus(HWND) {
  WindowSystem& ws = WindowSystem::Get();
  auto lock = ws.Lock();
  return ws.LiveFocus();
}

HWND APIENTRY WinQueryActiveWindow(HWND) {
  WindowSystem& ws = WindowSystem::Get();
  auto lock = ws.Lock();
  // Activation is not stored separately: it follows from the focus, and no focus means no active
  // window.
  return ws.TopLevelOf(ws.focus());
}

}  // extern "C"

}  // namespace os2::pmwin
