// windows.cpp - creating and destroying windows, classes, and walking the tree.
//
// Destruction runs in two phases: WM_DESTROY goes to the window and then to each descendant
// while all of them are still windows (a procedure may destroy more, or even create
// children, and those are caught by a second round); only then are the records freed, their
// queued messages dropped and waiting modal loops woken. Destroying a window from inside its
// own procedure is safe because nothing keeps a record pointer across a call out.
#include <algorithm>
#include <cstring>

#include "internal.h"

namespace os2::pmwin {
namespace {

// Upper bound for two byte counts: the window data a class may ask for in WinRegisterClass and the
// presentation parameter block read by WinCreateWindow. Both tests use greater-than, so exactly
// 0x10000 bytes still pass.
constexpr ULONG kMaxWindowBytes = 0x10000;

// An index without a case of its own gets WinDefWindowProc, so CreateWindowFrom has a procedure to
// store for whatever index it passes.
PFNWP PredefinedProc(USHORT index) {
  switch (index) {
    case kClassFrame:
      return FrameProc;
    case kClassButton:
      return ButtonProc;
    case kClassStatic:
      return StaticProc;
    case kClassEntryField:
      return EntryFieldProc;
    default:
      return WinDefWindowProc;
  }
}

}  // namespace

// Accepts both spellings of a predefined class: a number carried in the pointer itself (0xFFFF0003
// gives 3) and a "#n" string. Zero means that the name is neither, and callers then treat it as a
// registered class name.
USHORT PredefinedIndex(PCSZ class_name) {
  auto value = reinterpret_cast<std::uintptr_t>(class_name);
  if ((value >> 16) == 0xFFFF) return static_cast<USHORT>(value & 0xFFFF);
  // Values this small, null among them, are not addresses, so they must be turned away before
  // class_name[0] is read.
  if (value <= 0xFFFF) return 0;
  if (class_name[0] == '#') {
    int n = 0;
    for (const char* p = class_name + 1; *p != '\0'; ++p) {
      // Testing n before the multiplication keeps it from overflowing: the largest value that gets
      // through is 65535, which becomes at most 655359. One character that is not a digit makes
      // the whole name an ordinary one, and a lone "#" leaves n at 0 and is refused by the range
      // test below.
      if (*p < '0' || *p > '9' || n > 0xFFFF) return 0;
      n = n * 10 + (*p - '0');
    }
    return n >= 1 && n <= kClassLast ? static_cast<USHORT>(n) : 0;
  }
  return 0;
}

// The caller holds the lock and must not use the returned pointer after releasing it. Only direct
// children are searched, in list order, so when two share an id the one nearer the front wins.
Window* ChildByIdLocked(WindowSystem& ws, Window& parent, ULONG id) {
  for (HWND c : parent.children) {
    Window* w = ws.Find(c);
    if (w != nullptr && w->id == id) return w;
  }
  return nullptr;
}

// Does its checks and fills in the record under the lock, then releases it to send WM_CREATE, so
// the window is already linked into the tree when its procedure first runs. The checks come before
// NewWindow, so a refusal there leaves nothing to undo.
HWND CreateWindowFrom(const CreateParams& wanted) {
  WindowSystem& ws = WindowSystem::Get();
  auto lock = ws.Lock();
  ThreadState* thread = ws.Current();
  // The new window is tied to the calling thread through its hab, so a thread without a message
  // queue cannot create one.
  if (thread == nullptr || !thread->has_queue) {
    SetLastError(PMERR_INVALID_HMQ);
    return NULLHANDLE;
  }
  if (ws.Find(wanted.parent) == nullptr ||
      (wanted.owner != NULLHANDLE && ws.Find(wanted.owner) == nullptr)) {
    SetLastError(PMERR_INVALID_HWND);
    return NULLHANDLE;
  }
  PFNWP proc = nullptr;
  ULONG bytes = 4;  // QWL_USER of the predefined classes
  if (wanted.predefined != kClassNone) {
    proc = PredefinedProc(wanted.predefined);
  } else {
    auto it = ws.classes().find(wanted.class_name);
    if (it == ws.classes().end()) {
      SetLastError(PMERR_INVALID_PARAMETER);
      return NULLHANDLE;
    }
    proc = it->second.proc;
    bytes = it->second.window_bytes;
  }
  Window* w = ws.NewWindow();
  if (w == nullptr) {
    SetLastError(PMERR_INVALID_PARAMETER);
    return NULLHANDLE;
  }
  w->predefined = wanted.predefined;
  w->class_name =
      wanted.predefined != kClassNone ? "#" + std::to_string(wanted.predefined) : wanted.class_name;
  // Both start out equal, but WinSubclassWindow replaces only proc, which keeps the class's own
  // procedure reachable through class_proc.
  w->proc = proc;
  w->class_proc = proc;
  w->text = wanted.text;
  w->id = wanted.id;
  w->style = wanted.style;
  w->x = wanted.x;
  w->y = wanted.y;
  // Negative sizes are stored as 0, so a cx of -5 gives a window of no width rather than an error.
  w->cx = std::max<LONG>(0, wanted.cx);
  w->cy = std::max<LONG>(0, wanted.cy);
  // A root window as owner is recorded as no owner, the same rule WinSetOwner applies.
  w->owner = ws.IsRoot(wanted.owner) ? NULLHANDLE : wanted.owner;
  w->thread = thread->hab;
  w->words.assign(bytes, 0);
  w->frame_flags = wanted.frame_flags;
  w->pres_params = wanted.pres_params;
  if (w->predefined == kClassEntryField) EntryTextSetLocked(*w);
  HWND behind = wanted.behind;
  Window* sibling = ws.Find(behind);
  // A window to insert behind must be a child of the same parent. Anything else falls back to the
  // top of the order instead of failing the call.
  if (behind != HWND_TOP && behind != HWND_BOTTOM &&
      (sibling == nullptr || sibling->parent != wanted.parent))
    behind = HWND_TOP;
  ws.Link(*w, wanted.parent, behind);
  // The handle is copied while the lock is held, because the record may be gone once WM_CREATE has
  // been handled.
  HWND hwnd = w->hwnd;
  ws.Invalidate();
  lock.unlock();
  // A nonzero answer to WM_CREATE vetoes the creation. The error is set after WinDestroyWindow
  // because destruction runs procedures that may set an error of their own.
  if (WinSendMsg(hwnd, WM_CREATE, wanted.ctl_data, MPVOID) != nullptr) {
    WinDestroyWindow(hwnd);
    SetLastError(PMERR_INVALID_PARAMETER);
    return NULLHANDLE;
  }
  // The procedure may have destroyed its own window and still answered 0, so the handle is looked
  // up once more before it is handed out.
  return WinIsWindow(0, hwnd) ? hwnd : NULLHANDLE;
}

extern "C" {

// Names that resolve to a predefined class are refused, so a registered class cannot be hidden
// behind a built-in one: WinCreateWindow tries PredefinedIndex first.
BOOL APIENTRY WinRegisterClass(HAB, PCSZ pszClassName, PFNWP pfnWndProc, ULONG flStyle,
                               ULONG cbWindowData) {
  if (pszClassName == nullptr || reinterpret_cast<std::uintptr_t>(pszClassName) <= 0xFFFF ||
      PredefinedIndex(pszClassName) != 0 || *pszClassName == '\0' || pfnWndProc == nullptr ||
      cbWindowData > kMaxWindowBytes) {
    SetLastError(PMERR_INVALID_PARAMETER);
    return FALSE;
  }
  WindowSystem& ws = WindowSystem::Get();
  auto lock = ws.Lock();
  // Registering a name again succeeds and replaces the entry. Existing windows keep the procedure
  // and data size they copied at creation; only later ones see the change.
  ws.classes()[pszClassName] = {pfnWndProc, flStyle, cbWindowData};
  return TRUE;
}

HWND APIENTRY WinCreateWindow(HWND hwndParent, PCSZ pszClass, PCSZ pszName, ULONG flStyle, LONG x,
                              LONG y, LONG cx, LONG cy, HWND hwndOwner, HWND hwndInsertBehind,
                              ULONG id, PVOID pCtlData, PVOID pPresParams) {
  if (pszClass == nullptr) {
    SetLastError(PMERR_INVALID_PARAMETER);
    return NULLHANDLE;
  }
  CreateParams wanted;
  wanted.parent = hwndParent;
  wanted.owner = hwndOwner;
  wanted.behind = hwndInsertBehind == NULLHANDLE ? HWND_TOP : hwndInsertBehind;
  wanted.predefined = PredefinedIndex(pszClass);
  if (wanted.predefined == kClassNone) {
    // The name is not predefined here, and values in these two ranges are numbers rather than
    // addresses, so they cannot be copied as a string.
    if (reinterpret_cast<std::uintptr_t>(pszClass) <= 0xFFFF ||
        (reinterpret_cast<std::uintptr_t>(pszClass) >> 16) == 0xFFFF) {
      SetLastError(PMERR_INVALID_PARAMETER);
      return NULLHANDLE;
    }
    wanted.class_name = pszClass;
  }
  wanted.text = pszName != nullptr ? pszName : "";
  wanted.style = flStyle;
  wanted.x = x;
  wanted.y = y;
  wanted.cx = cx;
  wanted.cy = cy;
  wanted.id = id;
  wanted.ctl_data = pCtlData;
  // A frame's control data is its creation-flags word.
  if (wanted.predefined == kClassFrame && pCtlData != nullptr)
    std::memcpy(&wanted.frame_flags, pCtlData, sizeof(ULONG));
  // The block starts with its own byte count and the parameters follow directly after it. The
  // count is bounded before the parser gets the span, and memcpy reads it without relying on the
  // pointer's alignment. A block that does not parse fails the call before a window exists.
  if (pPresParams != nullptr) {
    ULONG cb;
    std::memcpy(&cb, pPresParams, sizeof cb);
    auto* base = static_cast<const BYTE*>(pPresParams) + sizeof cb;
    if (cb > kMaxWindowBytes || !ParsePresParams({base, cb}, &wanted.pres_params)) {
      SetLastError(PMERR_INVALID_PARAMETER);
      return NULLHANDLE;
    }
  }
  return CreateWindowFrom(wanted);
}

// Creates the frame first and then the client as its child, returning the frame and passing the
// client back through phwndClient. If the client cannot be created the frame is destroyed too, so
// the caller is not left with half a window.
HWND APIENTRY WinCreateStdWindow(HWND hwndParent, ULONG flStyle, PULONG pflCreateFlags,
                                 PCSZ pszClientClass, PCSZ pszTitle, ULONG flClientStyle, HMODULE,
                                 ULONG idResources, PHWND phwndClient) {
  // Cleared before anything can fail, so the early returns below leave a defined value.
  if (phwndClient != nullptr) *phwndClient = NULLHANDLE;
  ULONG fcf = pflCreateFlags != nullptr ? *pflCreateFlags : 0;
  CreateParams frame;
  frame.parent = hwndParent;
  frame.predefined = kClassFrame;
  frame.text = pszTitle != nullptr ? pszTitle : "";
  frame.style = flStyle;
  frame.id = idResources;
  frame.frame_flags = fcf;
  // With this flag the frame takes the desktop's extent as its size; otherwise cx and cy keep the
  // defaults of CreateParams.
  if ((fcf & FCF_SHELLPOSITION) != 0) {
    RECTL screen{};
    WinQueryWindowRect(HWND_DESKTOP, &screen);
    frame.cx = screen.xRight;
    frame.cy = screen.yTop;
  }
  HWND hwndFrame = CreateWindowFrom(frame);
  if (hwndFrame == NULLHANDLE || pszClientClass == nullptr ||
      (reinterpret_cast<std::uintptr_t>(pszClientClass) > 0xFFFF && *pszClientClass == '\0'))
    return hwndFrame;
  // WS_VISIBLE is added whatever the caller passed, and FID_CLIENT is the id by which
  // WinWindowFromID finds the client again.
  HWND client = WinCreateWindow(hwndFrame, pszClientClass, nullptr, flClientStyle | WS_VISIBLE, 0,
                                0, frame.cx, ClientCy(fcf, frame.cy), hwndFrame, HWND_BOTTOM,
                                FID_CLIENT, nullptr, nullptr);
  if (client == NULLHANDLE) {
    WinDestroyWindow(hwndFrame);
    return NULLHANDLE;
  }
  if (phwndClient != nullptr) *phwndClient = client;
  return hwndFrame;
}

// The lock is dropped around each call that can run a window procedure, so after taking it back
// the code looks the handle up again instead of reusing w.
BOOL APIENTRY WinDestroyWindow(HWND hwnd) {
  WindowSystem& ws = WindowSystem::Get();
  auto lock = ws.Lock();
  Window* w = ws.Find(hwnd);
  if (w == nullptr || ws.IsRoot(hwnd)) {
    SetLastError(PMERR_INVALID_HWND);
    return FALSE;
  }
  // A nested call, for example from the window's own WM_DESTROY handler, ends here and leaves the
  // work to the outer call.
  if (w->destroying) return TRUE;
  // The focus leaves first, so the window losing it still hears WM_SETFOCUS.
  HWND focus = ws.focus();
  if (focus != NULLHANDLE && (focus == hwnd || ws.IsDescendant(focus, hwnd))) {
    HWND next = FocusAfterLosingLocked(ws, hwnd);
    lock.unlock();
    SetFocusTo(next);
    lock.lock();
    // Handling the focus change may already have destroyed the window, which counts as success.
    if (ws.Find(hwnd) == nullptr) return TRUE;
    focus = ws.focus();
    // A handler can put the focus straight back into the dying subtree; this time it is cleared
    // without sending anything.
    if (focus == hwnd || ws.IsDescendant(focus, hwnd)) ws.set_focus(NULLHANDLE);
  }
  // Each round marks the unmarked windows under the lock and then sends to just those. With window
  // A and child B, round one covers both; if B's handler creates C, round two sends to C alone;
  // round three finds nothing new and ends the loop.
  for (;;) {
    std::vector<HWND> all, todo;
    ws.Subtree(hwnd, &all);
    for (HWND h : all) {
      Window* d = ws.Find(h);
      if (d != nullptr && !d->destroying) {
        d->destroying = true;
        todo.push_back(h);
      }
    }
    if (todo.empty()) break;
    lock.unlock();
    for (HWND h : todo) WinSendMsg(h, WM_DESTROY, MPVOID, MPVOID);
    lock.lock();
    if (ws.Find(hwnd) == nullptr) return TRUE;  // a WM_DESTROY handler destroyed an ancestor
  }
  // The lock stays held from the last empty round to the end, so no window can join the subtree
  // between this list and the freeing.
  std::vector<HWND> all;
  ws.Subtree(hwnd, &all);
  if (Window* root = ws.Find(hwnd)) ws.Unlink(*root);
  auto dying = [&](HWND h) { return std::find(all.begin(), all.end(), h) != all.end(); };
  // Queued messages for dying handles are removed first. A thread whose modal list names a dying
  // window then gets a WM_NULL, which has no window and only makes its loop look again.
  for (ThreadState* t : ws.Threads()) {
    std::erase_if(t->posted, [&](const QMSG& m) { return dying(m.hwnd); });
    if (std::any_of(t->modal.begin(), t->modal.end(), dying))
      ws.Post(*t, QMSG{NULLHANDLE, WM_NULL, MPVOID, MPVOID, 0, {0, 0}, 0});
  }
  // The focus may have moved into the subtree during the WM_DESTROY rounds, so it is tested once
  // more.
  if (dying(ws.focus())) ws.set_focus(NULLHANDLE);
  for (HWND h : all) ws.FreeWindow(h);
  ws.Invalidate();
  return TRUE;
}

// HWND_OBJECT is answered with FALSE even when the lookup finds it.
BOOL APIENTRY WinIsWindow(HAB, HWND hwnd) {
  WindowSystem& ws = WindowSystem::Get();
  auto lock = ws.Lock();
  return ws.Find(hwnd) != nullptr && hwnd != HWND_OBJECT ? TRUE : FALSE;
}

BOOL APIENTRY WinIsChild(HWND hwnd, HWND hwndParent) {
  WindowSystem& ws = WindowSystem::Get();
  auto lock = ws.Lock();
  return ws.Find(hwndParent) != nullptr && ws.IsDescendant(hwnd, hwndParent) ? TRUE : FALSE;
}

// Looks at direct children only. An unknown parent sets an error, while an id that is not found
// returns NULLHANDLE without one.
HWND APIENTRY WinWindowFromID(HWND hwndParent, ULONG id) {
  WindowSystem& ws = WindowSystem::Get();
  auto lock = ws.Lock();
  Window* p = ws.Find(hwndParent);
  if (p == nullptr) {
    SetLastError(PMERR_INVALID_HWND);
    return NULLHANDLE;
  }
  Window* w = ChildByIdLocked(ws, *p, id);
  return w != nullptr ? w->hwnd : NULLHANDLE;
}

// The child list runs from top to bottom, so QW_NEXT moves toward the back. With children A, B, C,
// QW_NEXT of A is B, while QW_PREV of A and QW_NEXT of C are NULLHANDLE.
HWND APIENTRY WinQueryWindow(HWND hwnd, LONG cmd) {
  WindowSystem& ws = WindowSystem::Get();
  auto lock = ws.Lock();
  Window* w = ws.Find(hwnd);
  if (w == nullptr) {
    SetLastError(PMERR_INVALID_HWND);
    return NULLHANDLE;
  }
  // Used for the owner: a handle that no longer resolves reads as no owner.
  auto live = [&](HWND h) { return ws.Find(h) != nullptr ? h : NULLHANDLE; };
  switch (cmd) {
    case QW_PARENT:
      return w->parent;
    case QW_OWNER:
      return live(w->owner);
    case QW_TOP:
      return w->children.empty() ? NULLHANDLE : w->children.front();
    case QW_BOTTOM:
      return w->children.empty() ? NULLHANDLE : w->children.back();
    case QW_NEXT:
    case QW_PREV: {
      Window* p = ws.Find(w->parent);
      if (p == nullptr) return NULLHANDLE;
      auto& c = p->children;
      auto it = std::find(c.begin(), c.end(), hwnd);
      if (it == c.end()) return NULLHANDLE;
      if (cmd == QW_NEXT) return it + 1 == c.end() ? NULLHANDLE : *(it + 1);
      return it == c.begin() ? NULLHANDLE : *(it - 1);
    }
    default:
      SetLastError(PMERR_PARAMETER_OUT_OF_RANGE);
      return NULLHANDLE;
  }
}

// NULLHANDLE removes the owner, a root is stored as none, and a window cannot own itself.
BOOL APIENTRY WinSetOwner(HWND hwnd, HWND hwndNewOwner) {
  WindowSystem& ws = WindowSystem::Get();
  auto lock = ws.Lock();
  Window* w = ws.Find(hwnd);
  if (w == nullptr || ws.IsRoot(hwnd) || hwndNewOwner == hwnd ||
      (hwndNewOwner != NULLHANDLE && ws.Find(hwndNewOwner) == nullptr)) {
    SetLastError(PMERR_INVALID_HWND);
    return FALSE;
  }
  w->owner = ws.IsRoot(hwndNewOwner) ? NULLHANDLE : hwndNewOwner;
  return TRUE;
}

// A dialog's procedure is its dialog procedure, so subclassing a dialog replaces that; the
// class's own procedure (what WinDefDlgProc falls back to) stays.
PFNWP APIENTRY WinSubclassWindow(HWND hwnd, PFNWP pfnwp) {
  WindowSystem& ws = WindowSystem::Get();
  auto lock = ws.Lock();
  Window* w = ws.Find(hwnd);
  if (w == nullptr || ws.IsRoot(hwnd) || pfnwp == nullptr) {
    // A bad handle takes precedence over a null procedure when both are wrong.
    SetLastError(w == nullptr || ws.IsRoot(hwnd) ? PMERR_INVALID_HWND : PMERR_INVALID_PARAMETER);
    return nullptr;
  }
  PFNWP old = w->proc;
  w->proc = pfnwp;
  return old;
}

// A new parent that is the window itself or one of its descendants is refused, since linking there
// would close a cycle in the tree. The moved window lands on top of its new siblings.
BOOL APIENTRY WinSetParent(HWND hwnd, HWND hwndNewParent, BOOL) {
  WindowSystem& ws = WindowSystem::Get();
  auto lock = ws.Lock();
  Window* w = ws.Find(hwnd);
  if (w == nullptr || ws.IsRoot(hwnd) || ws.Find(hwndNewParent) == nullptr ||
      hwndNewParent == hwnd || ws.IsDescendant(hwndNewParent, hwnd)) {
    SetLastError(PMERR_INVALID_HWND);
    return FALSE;
  }
  ws.Unlink(*w);
  ws.Link(*w, hwndNewParent, HWND_TOP);
  ws.Invalidate();
  return TRUE;
}

}  // extern "C"

}  // namespace os2::pmwin
