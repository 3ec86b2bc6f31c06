// dialogs.cpp - dialogs from templates, the modal loop and the default dialog behaviour.
//
// A dialog is a frame whose messages go to the dialog procedure; its items are children of
// the frame, owned by it, in template order (which is also the z-order and the tab order).
// WinProcessDlg loops until WinDismissDlg marks the dialog (the mark is cleared when the loop
// returns, so a dialog dismissed during WM_INITDLG returns at once) or until the dialog is
// destroyed (DID_ERROR). WinDismissDlg and WinDestroyWindow post WM_NULL to wake the loop.
#include <os2ext.h>

#include <algorithm>
#include <cstdio>

#include "internal.h"

namespace os2::pmwin {
namespace {

// A window Tab can reach inside dialog dlg: a tab stop, enabled, and shown within the dialog.
bool IsTabStopLocked(WindowSystem& ws, HWND hwnd, HWND dlg) {
  Window* w = ws.Find(hwnd);
  return w != nullptr && (w->style & WS_TABSTOP) != 0 && (w->style & WS_DISABLED) == 0 &&
         ws.VisibleWithin(hwnd, dlg);
}

// A template's items as windows; the frame's handle, or NULLHANDLE when anything failed.
HWND CreateDialogFrom(HWND parent, HWND owner, PFNWP proc, const DialogTemplateData& data,
                      PVOID create_params) {
  if (parent == NULLHANDLE) parent = HWND_DESKTOP;
  std::vector<HWND> made;
  for (const TemplateItem& item : data.items) {
    bool root = item.parent < 0;
    CreateParams wanted;
    wanted.parent = root ? parent : made[static_cast<std::size_t>(item.parent)];
    wanted.owner = root ? owner : made.front();
    wanted.behind = root ? HWND_TOP : HWND_BOTTOM;
    wanted.predefined = item.class_name.empty() ? item.predefined : USHORT{kClassNone};
    wanted.class_name = item.class_name;
    wanted.text = item.text;
    wanted.style = item.style;
    wanted.x = item.x * kPelsPerUnitX;
    wanted.y = item.y * kPelsPerUnitY;
    wanted.cx = item.cx * kPelsPerUnitX;
    wanted.cy = item.cy * kPelsPerUnitY;
    wanted.id = item.id;
    wanted.pres_params = item.pres_params;
    if (item.ctl_data) {
      wanted.ctl_data = const_cast<BYTE*>(item.ctl_data->data());
      const auto& c = *item.ctl_data;
      if (wanted.predefined == kClassFrame && c.size() >= 4)
        wanted.frame_flags = static_cast<ULONG>(c[0]) | static_cast<ULONG>(c[1]) << 8 |
                             static_cast<ULONG>(c[2]) << 16 | static_cast<ULONG>(c[3]) << 24;
    }
    HWND hwnd = CreateWindowFrom(wanted);
    if (hwnd == NULLHANDLE) {
      if (!made.empty()) WinDestroyWindow(made.front());
      return NULLHANDLE;
    }
    made.push_back(hwnd);
  }
  HWND frame = made.front();
  MakeDialog(frame, proc);

  HWND candidate = NULLHANDLE;
  if (data.focus_item != 0xFFFF) {
    candidate = made[data.focus_item];
  } else {
    WindowSystem& ws = WindowSystem::Get();
    auto lock = ws.Lock();
    for (std::size_t i = 1; i < made.size() && candidate == NULLHANDLE; ++i)
      if (IsTabStopLocked(ws, made[i], frame)) candidate = made[i];
  }
  MRESULT r = WinSendMsg(frame, WM_INITDLG, MPFROMHWND(candidate), create_params);
  if (!WinIsWindow(0, frame)) return NULLHANDLE;
  if (r == nullptr) WinSetFocus(HWND_DESKTOP, WinIsWindow(0, candidate) ? candidate : frame);
  return frame;
}

HWND CreateDialogFromBytes(HWND parent, HWND owner, PFNWP proc, std::span<const BYTE> bytes,
                           PVOID create_params) {
  auto data = DecodeDialogTemplate(bytes);
  if (!data) {
    SetLastError(PMERR_INVALID_PARAMETER);
    return NULLHANDLE;
  }
  return CreateDialogFrom(parent, owner, proc, *data, create_params);
}

// Tab and Shift-Tab: the next enabled, visible tab stop among the dialog's descendants.
void MoveFocus(HWND dlg, int direction) {
  WindowSystem& ws = WindowSystem::Get();
  auto lock = ws.Lock();
  std::vector<HWND> all, stops;
  ws.Subtree(dlg, &all);
  for (HWND h : all)
    if (h != dlg && IsTabStopLocked(ws, h, dlg)) stops.push_back(h);
  if (stops.empty()) return;
  HWND focus = ws.focus();
  auto n = static_cast<long>(stops.size());
  long at = -1;
  for (long i = 0; i < n; ++i)
    if (stops[i] == focus || ws.IsDescendant(focus, stops[i])) at = i;
  long next = at < 0 ? (direction > 0 ? 0 : n - 1) : ((at + direction) % n + n) % n;
  HWND target = stops[static_cast<std::size_t>(next)];
  lock.unlock();
  SetFocusTo(target);
}

// Enter: the focused push button, else the dialog's default push button.
HWND EnterButton(HWND dlg) {
  WindowSystem& ws = WindowSystem::Get();
  auto lock = ws.Lock();
  auto push = [&](HWND h) {
    Window* w = ws.Find(h);
    return w != nullptr && w->predefined == kClassButton &&
           (w->style & BS_PRIMARYSTYLES) == BS_PUSHBUTTON && (w->style & WS_DISABLED) == 0;
  };
  HWND focus = ws.focus();
  if (ws.IsDescendant(focus, dlg) && push(focus)) return focus;
  std::vector<HWND> all;
  ws.Subtree(dlg, &all);
  for (HWND h : all)
    if (h != dlg && push(h) && (ws.Find(h)->style & BS_DEFAULT) != 0 && ws.VisibleWithin(h, dlg))
      return h;
  return NULLHANDLE;
}

void PostCancel(HWND dlg) {
  WinPostMsg(dlg, WM_COMMAND, MPFROMSHORT(DID_CANCEL), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
}

// Ctrl-C: the character 3, or C with Ctrl held where a terminal reports it so.
bool IsCtrlC(USHORT flags, USHORT ch) {
  if ((flags & KC_CHAR) == 0 || (flags & KC_ALT) != 0) return false;
  return ch == 0x03 || ((flags & KC_CTRL) != 0 && (ch == 'c' || ch == 'C'));
}

MRESULT DialogKey(HWND dlg, MPARAM mp1, MPARAM mp2) {
  USHORT flags = CharFlags(mp1);
  if ((flags & KC_KEYUP) != 0) return MRFROMSHORT(FALSE);
  // A dialog has the keyboard, so Ctrl-C is meant for it, not for a program behind it: it
  // cancels, as Esc does (a terminal in raw mode delivers it as a key, not a signal).
  if (IsCtrlC(flags, CharCode(mp2))) {
    PostCancel(dlg);
    return MRFROMSHORT(TRUE);
  }
  if ((flags & KC_VIRTUALKEY) == 0) return MRFROMSHORT(FALSE);
  bool shift = (flags & KC_SHIFT) != 0;
  switch (VirtualKey(mp2)) {
    case VK_ESC:
      PostCancel(dlg);
      return MRFROMSHORT(TRUE);
    case VK_TAB:
      MoveFocus(dlg, shift ? -1 : 1);
      return MRFROMSHORT(TRUE);
    case VK_BACKTAB:
      MoveFocus(dlg, -1);
      return MRFROMSHORT(TRUE);
    case VK_NEWLINE:
    case VK_ENTER:
      if (HWND button = EnterButton(dlg)) WinSendMsg(button, BM_CLICK, MPVOID, MPVOID);
      return MRFROMSHORT(TRUE);
    default:
      return MRFROMSHORT(FALSE);
  }
}

}  // namespace

void MakeDialog(HWND hwnd, PFNWP proc) {
  WindowSystem& ws = WindowSystem::Get();
  auto lock = ws.Lock();
  if (Window* w = ws.Find(hwnd)) {
    w->proc = proc != nullptr ? proc : WinDefDlgProc;
    w->dialog.is_dialog = true;
  }
}

}  // namespace os2::pmwin

using namespace os2::pmwin;

extern "C" {

HWND APIENTRY WinLoadDlg(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, HMODULE hmod,
                         ULONG idDlg, PVOID pCreateParams) {
  PVOID resource = nullptr;
  ULONG size = 0;
  if (DosGetResource(hmod, RT_DIALOG, idDlg, &resource) != NO_ERROR || resource == nullptr ||
      DosQueryResourceSize(hmod, RT_DIALOG, idDlg, &size) != NO_ERROR) {
    SetLastError(PMERR_RESOURCE_NOT_FOUND);
    return NULLHANDLE;
  }
  return CreateDialogFromBytes(hwndParent, hwndOwner, pfnDlgProc,
                               {static_cast<const BYTE*>(resource), size}, pCreateParams);
}

HWND APIENTRY WinCreateDlg(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, PDLGTEMPLATE pdlgt,
                           PVOID pCreateParams) {
  if (pdlgt == nullptr) {
    SetLastError(PMERR_INVALID_PARAMETER);
    return NULLHANDLE;
  }
  // The template's own first word is the only size there is.
  const auto* bytes = reinterpret_cast<const BYTE*>(pdlgt);
  std::size_t size = bytes[0] | static_cast<std::size_t>(bytes[1]) << 8;
  return CreateDialogFromBytes(hwndParent, hwndOwner, pfnDlgProc, {bytes, size}, pCreateParams);
}

ULONG APIENTRY WinProcessDlg(HWND hwndDlg) {
  WindowSystem& ws = WindowSystem::Get();
  {
    auto lock = ws.Lock();
    Window* w = ws.Find(hwndDlg);
    ThreadState* t = ws.Current();
    if (w == nullptr || ws.IsRoot(hwndDlg) || t == nullptr || !t->has_queue ||
        w->thread != t->hab) {
      SetLastError(PMERR_INVALID_HWND);
      return DID_ERROR;
    }
    t->modal.push_back(hwndDlg);
  }
  if (!WinIsWindowVisible(hwndDlg)) WinShowWindow(hwndDlg, TRUE);
  ULONG result = DID_ERROR;
  for (;;) {
    {
      auto lock = ws.Lock();
      Window* w = ws.Find(hwndDlg);
      if (w == nullptr) break;
      if (w->dialog.dismissed) {
        result = w->dialog.result;
        w->dialog.dismissed = false;
        break;
      }
    }
    QMSG q;
    bool closed = false;
    if (!GetMessage(&q, NULLHANDLE, 0, 0, &closed)) {
      if (!closed) WinPostMsg(NULLHANDLE, WM_QUIT, q.mp1, q.mp2);  // for the loop outside
      break;
    }
    WinDispatchMsg(0, &q);
  }
  auto lock = ws.Lock();
  if (ThreadState* t = ws.Current()) {
    auto it = std::find(t->modal.rbegin(), t->modal.rend(), hwndDlg);
    if (it != t->modal.rend()) t->modal.erase(std::next(it).base());
  }
  return result;
}

ULONG APIENTRY WinDlgBox(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, HMODULE hmod,
                         ULONG idDlg, PVOID pCreateParams) {
  HWND hwnd = WinLoadDlg(hwndParent, hwndOwner, pfnDlgProc, hmod, idDlg, pCreateParams);
  if (hwnd == NULLHANDLE) return DID_ERROR;
  ULONG result = WinProcessDlg(hwnd);
  WinDestroyWindow(hwnd);
  return result;
}

BOOL APIENTRY WinDismissDlg(HWND hwndDlg, ULONG usResult) {
  WindowSystem& ws = WindowSystem::Get();
  {
    auto lock = ws.Lock();
    Window* w = ws.Find(hwndDlg);
    if (w == nullptr || ws.IsRoot(hwndDlg)) {
      SetLastError(PMERR_INVALID_HWND);
      return FALSE;
    }
    w->dialog.dismissed = true;
    w->dialog.result = usResult;
    for (ThreadState* t : ws.Threads())
      if (std::find(t->modal.begin(), t->modal.end(), hwndDlg) != t->modal.end())
        ws.Post(*t, QMSG{NULLHANDLE, WM_NULL, MPVOID, MPVOID, 0, {0, 0}, 0});
  }
  WinShowWindow(hwndDlg, FALSE);
  return TRUE;
}

MRESULT APIENTRY WinDefDlgProc(HWND hwndDlg, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_INITDLG:
      return MRFROMSHORT(FALSE);
    case WM_COMMAND:
      WinDismissDlg(hwndDlg, SHORT1FROMMP(mp1));
      return nullptr;
    case WM_CLOSE:
      PostCancel(hwndDlg);
      return nullptr;
    case WM_CHAR:
      return DialogKey(hwndDlg, mp1, mp2);
    default: {
      WindowSystem& ws = WindowSystem::Get();
      auto lock = ws.Lock();
      Window* w = ws.Find(hwndDlg);
      PFNWP class_proc = w != nullptr ? w->class_proc : nullptr;
      lock.unlock();
      if (class_proc != nullptr && class_proc != WinDefDlgProc)
        return class_proc(hwndDlg, msg, mp1, mp2);
      return WinDefWindowProc(hwndDlg, msg, mp1, mp2);
    }
  }
}

MRESULT APIENTRY WinSendDlgItemMsg(HWND hwndDlg, ULONG idItem, ULONG msg, MPARAM mp1, MPARAM mp2) {
  HWND item = WinWindowFromID(hwndDlg, idItem);
  return item != NULLHANDLE ? WinSendMsg(item, msg, mp1, mp2) : nullptr;
}

// One look-up under one lock: a transfer window's count is set after every byte sent.
BOOL APIENTRY WinSetDlgItemText(HWND hwndDlg, ULONG idItem, PCSZ pszText) {
  WindowSystem& ws = WindowSystem::Get();
  auto lock = ws.Lock();
  Window* dlg = ws.Find(hwndDlg);
  if (dlg == nullptr) {
    SetLastError(PMERR_INVALID_HWND);
    return FALSE;
  }
  Window* item = ChildByIdLocked(ws, *dlg, idItem);
  return item != nullptr ? SetTextLocked(ws, lock, *item, pszText) : FALSE;
}

ULONG APIENTRY WinQueryDlgItemText(HWND hwndDlg, ULONG idItem, LONG lMaxText, PSZ pszText) {
  HWND item = WinWindowFromID(hwndDlg, idItem);
  if (item == NULLHANDLE) {
    if (pszText != nullptr && lMaxText > 0) pszText[0] = '\0';
    return 0;
  }
  return static_cast<ULONG>(WinQueryWindowText(item, lMaxText, pszText));
}

BOOL APIENTRY WinSetDlgItemShort(HWND hwndDlg, ULONG idItem, USHORT usValue, BOOL fSigned) {
  char text[8];
  if (fSigned)
    std::snprintf(text, sizeof text, "%d", static_cast<int>(static_cast<SHORT>(usValue)));
  else
    std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(usValue));
  return WinSetDlgItemText(hwndDlg, idItem, text);
}

}  // extern "C"
