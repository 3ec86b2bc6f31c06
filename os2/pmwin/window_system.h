// window_system.h - the one owner of window-system state: windows, classes, threads, focus.
//
// Windows live in slots; a handle is (generation << 16) | slot, so a destroyed window's
// handle never names a window again, even after its slot is reused (a slot whose generation
// runs out is retired). HWND_DESKTOP and HWND_OBJECT are fixed roots. Everything is guarded
// by one mutex; code never keeps a Window* across a call out (a window procedure, the
// backend), because the procedure may destroy the window: it looks the handle up again.
// Nothing here sends messages; the API files do that with the lock released.
#pragma once

#include <os2.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "present.h"

namespace os2::pmwin {

// Dialog units to pels and pels per character cell.
constexpr LONG kPelsPerUnitX = 2;
constexpr LONG kPelsPerUnitY = 2;
using present::kCellCx;
using present::kCellCy;

// The height a frame's client gets: the frame less its title bar, which takes one cell.
inline LONG ClientCy(ULONG frame_flags, LONG frame_cy) {
  LONG title = (frame_flags & FCF_TITLEBAR) != 0 ? kCellCy : 0;
  return frame_cy - title > 0 ? frame_cy - title : 0;
}

// Predefined classes by the low word of WC_*.
enum Predefined : USHORT {
  kClassNone = 0,
  kClassFrame = 1,
  kClassButton = 3,
  kClassStatic = 5,
  kClassEntryField = 6,
  kClassLast = 9
};

constexpr LONG kDefaultTextLimit = 32;

// The SS_* type in a static's style (SS_AUTOSIZE and the DT_* bits lie above it).
constexpr ULONG kStaticTypeMask = 0x3F;

struct EntryState {
  LONG limit = kDefaultTextLimit;
  LONG cursor = 0;
  LONG anchor = 0;  // the other end of the selection
  LONG first = 0;   // first character shown
  bool changed = false;
};

struct ButtonState {
  int check = 0;
  bool hilite = false;
};

struct DialogState {
  bool is_dialog = false;
  bool dismissed = false;
  ULONG result = 0;
};

struct Window {
  HWND hwnd = NULLHANDLE;
  USHORT predefined = kClassNone;  // 0 for a registered class
  std::string class_name;
  PFNWP proc = nullptr;        // where messages go (the dialog procedure for dialogs)
  PFNWP class_proc = nullptr;  // the class's own procedure; WinDefDlgProc falls back to it
  std::string text;
  ULONG id = 0;
  ULONG style = 0;
  LONG x = 0, y = 0, cx = 0, cy = 0;  // pels, relative to the parent
  HWND parent = NULLHANDLE;
  HWND owner = NULLHANDLE;
  std::vector<HWND> children;                 // z-order, topmost first
  HAB thread = 0;                             // the creating thread; its queue receives the posts
  std::vector<BYTE> words;                    // window words from index 0
  std::map<LONG, std::uintptr_t> wide_words;  // pointer-wide values of words (64-bit builds)
  ULONG frame_flags = 0;
  std::vector<std::pair<ULONG, std::vector<BYTE>>> pres_params;
  EntryState entry;
  ButtonState button;
  DialogState dialog;
  bool destroying = false;
  HWND last_focus = NULLHANDLE;  // top-level windows: the descendant that had the focus last
};

// A message sent from another thread, waiting for the owner thread to run it.
struct SentMessage {
  HWND hwnd;
  ULONG msg;
  MPARAM mp1;
  MPARAM mp2;
  MRESULT result = nullptr;
  bool done = false;
};

struct ThreadState {
  HAB hab = 0;
  bool has_queue = false;
  std::deque<QMSG> posted;
  std::deque<present::InputEvent> input;  // polled from the backend, not yet routed
  std::deque<SentMessage*> sent;
  std::vector<HWND> modal;  // dialogs whose modal loop runs on this thread, innermost last
};

class TreeView;

class WindowSystem {
 public:
  static WindowSystem& Get();
  ~WindowSystem();

  std::unique_lock<std::mutex> Lock() { return std::unique_lock<std::mutex>(mutex_); }

  // --- Everything below needs the lock. ---
  // A live window or a root; nullptr otherwise. Inline: every call of the platform looks its
  // handles up, several times for each byte an upload sends.
  Window* Find(HWND hwnd) {
    const ULONG slot = hwnd & kSlotMask;
    const ULONG generation = hwnd >> kSlotBits;
    if (generation == 0 || slot < kFirstSlot || slot >= slots_.size()) {
      if (hwnd == HWND_DESKTOP) return Desktop();
      return hwnd == HWND_OBJECT ? slots_[1].get() : nullptr;
    }
    Window* w = slots_[slot].get();
    return w != nullptr && generations_[slot] == generation ? w : nullptr;
  }
  bool IsRoot(HWND hwnd) const { return hwnd == HWND_DESKTOP || hwnd == HWND_OBJECT; }
  Window* NewWindow();  // a fresh record with its handle set
  void FreeWindow(HWND hwnd);
  void RefreshDesktopSize();

  // Threads. Current() is nullptr before WinInitialize on this thread.
  ThreadState* Current();
  ThreadState* ThreadOf(HAB hab);
  std::vector<ThreadState*> Threads();
  HAB Initialize();
  void Terminate(HAB hab);  // takes the lock itself (it also runs when a thread ends)
  void Post(ThreadState& thread, const QMSG& msg);

  // The tree.
  void Unlink(Window& w);                          // out of its parent's child list
  void Link(Window& w, HWND parent, HWND behind);  // HWND_TOP, HWND_BOTTOM or a sibling
  bool IsDescendant(HWND hwnd, HWND ancestor);     // strictly below
  HWND TopLevelOf(HWND hwnd);                      // the ancestor whose parent is a root
  bool VisibleChain(HWND hwnd);
  bool VisibleWithin(HWND hwnd, HWND top);  // own WS_VISIBLE up to, not including, top
  present::Rect ScreenRect(HWND hwnd);
  void Subtree(HWND hwnd, std::vector<HWND>* out);  // pre-order, hwnd first
  HWND HitTest(LONG x, LONG y);

  HWND focus() const { return focus_; }
  HWND LiveFocus() { return Find(focus_) != nullptr ? focus_ : NULLHANDLE; }  // none if it died
  void set_focus(HWND hwnd) { focus_ = hwnd; }

  // Classes.
  struct Class {
    PFNWP proc;
    ULONG style;
    ULONG window_bytes;
  };
  std::map<std::string, Class>& classes() { return classes_; }

  present::Backend& backend() { return *backend_.load(); }
  const present::WindowTree& tree() const;
  void Invalidate() { backend_.load()->Invalidate(); }

  // The backend without the lock, for calls made outside it (polling for input, alarms); it
  // may be swapped the moment after, as it may be once the lock is released anyway.
  present::Backend& BackendUnlocked() { return *backend_.load(); }

  // Swaps the backend; returns the previous one. Attach calls happen outside the lock.
  present::Backend* SwapBackend(present::Backend* backend);
  std::condition_variable& sent_done() { return sent_done_; }

 private:
  static constexpr ULONG kSlotBits = 16;
  static constexpr ULONG kSlotMask = 0xFFFF;
  static constexpr ULONG kFirstSlot = 2;  // 0 desktop, 1 object window

  WindowSystem();
  Window* Desktop();  // with its size read from the backend afresh
  std::mutex mutex_;
  std::vector<std::unique_ptr<Window>> slots_;  // index = slot; 0 desktop, 1 object window
  std::vector<ULONG> generations_;
  std::vector<ULONG> free_slots_;
  std::map<HAB, std::unique_ptr<ThreadState>> threads_;
  HAB next_hab_ = 1;
  HWND focus_ = NULLHANDLE;
  std::map<std::string, Class> classes_;
  std::unique_ptr<present::Backend> builtin_;
  std::atomic<present::Backend*> backend_{nullptr};
  std::unique_ptr<TreeView> tree_;
  std::condition_variable sent_done_;
};

// The calling thread's last error (WinGetLastError reads and clears it).
void SetLastError(ULONG error);
ULONG TakeLastError();

// Text helpers shared by the API files.
void CopyOut(const std::string& text, LONG cch, PCHAR buffer, LONG* copied);

}  // namespace os2::pmwin
