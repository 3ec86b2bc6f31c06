// frame.cpp - the default window procedure, frames and static text.
//
// WinDefWindowProc passes an unhandled WM_CHAR up to the owner (so keys in a dialog's
// controls reach the dialog) and turns WM_CLOSE into WM_QUIT. A frame keeps its client window
// (FID_CLIENT) filling it below the title bar and hands the focus to it. Statics only show
// text: they never take the focus.
#include "internal.h"

namespace os2::pmwin {
namespace {

constexpr int kMaxOwnerHops = 16;  // owner chains may loop; stop forwarding after this many
thread_local int t_owner_hops = 0;

}  // namespace

MRESULT EXPENTRY FrameProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_SIZE: {
      HWND client = WinWindowFromID(hwnd, FID_CLIENT);
      if (client == NULLHANDLE) break;
      WindowSystem& ws = WindowSystem::Get();
      auto lock = ws.Lock();
      Window* w = ws.Find(hwnd);
      if (w == nullptr) break;
      LONG cx = w->cx, cy = ClientCy(w->frame_flags, w->cy);
      lock.unlock();
      WinSetWindowPos(client, NULLHANDLE, 0, 0, cx, cy, SWP_MOVE | SWP_SIZE);
      return nullptr;
    }
    case WM_SETFOCUS:
      if (SHORT1FROMMP(mp2)) {
        HWND client = WinWindowFromID(hwnd, FID_CLIENT);
        if (client != NULLHANDLE) WinSetFocus(HWND_DESKTOP, client);
      }
      return nullptr;
    default:
      break;
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

MRESULT EXPENTRY StaticProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_BUTTON1DOWN || msg == WM_BUTTON1UP) return nullptr;
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

}  // namespace os2::pmwin

using namespace os2::pmwin;

extern "C" MRESULT APIENTRY WinDefWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_CHAR: {
      HWND owner = WinQueryWindow(hwnd, QW_OWNER);
      if (owner == NULLHANDLE || t_owner_hops >= kMaxOwnerHops) return MRFROMSHORT(FALSE);
      ++t_owner_hops;
      MRESULT r = WinSendMsg(owner, msg, mp1, mp2);
      --t_owner_hops;
      return r;
    }
    case WM_CLOSE:
      WinPostMsg(hwnd, WM_QUIT, MPVOID, MPVOID);
      return nullptr;
    default:
      return nullptr;
  }
}
