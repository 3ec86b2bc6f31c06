// present.h - the seam between the window system (pmwin) and whatever shows its windows.
//
// A presentation backend tells the window system the screen size, hears that something
// changed (Invalidate) and delivers the user's input as plain events. To draw, it walks a
// read-only view of the window tree (WindowTree) that the window system hands it in Attach.
// The window system never knows which backend draws: headless for tests and scripts, tty for
// a terminal. Geometry is in pels, origin at the lower-left corner of the screen, y up.
// A backend never calls the window system from ScreenSize or Invalidate (they may be called
// while the window table is locked); PollInput and WaitInput run without that lock.
#pragma once

#include <os2.h>

#include <optional>
#include <string>
#include <vector>

namespace os2::present {

// Windows are laid out on a grid of character cells of 8 x 16 pels, so a terminal shows them
// with one character per cell.
inline constexpr LONG kCellCx = 8;
inline constexpr LONG kCellCy = 16;

struct Size {
  LONG cx = 0;
  LONG cy = 0;
};

// A rectangle in screen pels: lower-left corner (x, y), width cx, height cy.
struct Rect {
  LONG x = 0;
  LONG y = 0;
  LONG cx = 0;
  LONG cy = 0;
  bool Contains(LONG px, LONG py) const { return px >= x && py >= y && px < x + cx && py < y + cy; }
};

// One piece of user input. Keys carry a virtual key (VK_*) and/or a character; the window
// system turns them into WM_CHAR for the focus window. A click is at a screen point; the
// window system finds the control under it, focuses and presses it. A resize reports the new
// screen size (the backend's ScreenSize already answers with it).
struct InputEvent {
  enum class Type { kKey, kClick, kResize };
  Type type = Type::kKey;
  USHORT vk = 0;        // VK_* or 0
  USHORT ch = 0;        // character code or 0
  ULONG modifiers = 0;  // KC_SHIFT | KC_CTRL | KC_ALT
  LONG x = 0;           // click: screen pels
  LONG y = 0;
  LONG cx = 0;  // resize: new screen size in pels
  LONG cy = 0;

  // A virtual key; keys that also type a character (Tab, Enter, Esc, Space, Backspace) get it.
  static InputEvent Key(USHORT vk, ULONG modifiers = 0);
  // A typed character (Space becomes VK_SPACE as well).
  static InputEvent Char(unsigned char c, ULONG modifiers = 0);
  static InputEvent Click(LONG x, LONG y);
  static InputEvent Resize(LONG cx, LONG cy);
};

// What a drawing backend or a test needs to know about one window.
enum class Kind {
  kDesktop,
  kFrame,
  kStatic,
  kPushButton,
  kCheckBox,
  kRadioButton,
  kEntryField,
  kOther  // a registered class (the host's client window) or an unsupported control
};

struct WindowInfo {
  HWND hwnd = NULLHANDLE;
  HWND parent = NULLHANDLE;
  HWND owner = NULLHANDLE;
  Kind kind = Kind::kOther;
  std::string class_name;  // "#1" ... for predefined classes, else the registered name
  std::string text;        // title, label or entry text
  ULONG id = 0;
  ULONG style = 0;
  Rect rect;              // on the screen
  bool visible = false;   // the window and all its ancestors have WS_VISIBLE
  bool enabled = true;    // no WS_DISABLED
  bool focused = false;   // the window has the keyboard focus
  bool active = false;    // the focus is inside this top-level window
  ULONG frame_flags = 0;  // frames: FCF_* (FCF_TITLEBAR draws a title bar)
  int check = 0;          // buttons: 0, 1, 2 (indeterminate)
  bool highlighted = false;
  // Entry fields: characters, counted from 0. The selection is [sel_start, sel_end).
  LONG text_limit = 0;
  LONG cursor = 0;
  LONG sel_start = 0;
  LONG sel_end = 0;
  LONG first_char = 0;              // first character shown (autoscroll)
  std::optional<ULONG> foreground;  // RGB from the presentation parameters
  std::optional<ULONG> background;
};

// The window system's tree as a backend may read it; every call locks and copies.
class WindowTree {
 public:
  virtual std::vector<HWND> TopLevel() const = 0;      // the desktop's children, topmost first
  virtual std::vector<HWND> Children(HWND) const = 0;  // topmost first
  virtual std::optional<WindowInfo> Describe(HWND) const = 0;
  virtual HWND Focus() const = 0;
  // The innermost dialog whose modal loop runs on the calling thread, or NULLHANDLE.
  virtual HWND ModalWindow() const = 0;

 protected:
  ~WindowTree() = default;
};

enum class WaitResult {
  kEvent,    // *event holds input
  kTimeout,  // nothing came within the time (or a scripted step produced no input)
  kClosed    // no input will ever come (terminal gone, script exhausted)
};

class Backend {
 public:
  virtual ~Backend() = default;
  // The window system calls this when the backend becomes current (nullptr when it stops).
  virtual void Attach(const WindowTree* tree) = 0;
  virtual Size ScreenSize() const = 0;
  // Something visible changed; the backend redraws when it likes.
  virtual void Invalidate() = 0;
  // Non-blocking: true with *event when input is ready.
  virtual bool PollInput(InputEvent* event) = 0;
  // Blocks up to timeout_ms (negative: without limit) for input.
  virtual WaitResult WaitInput(InputEvent* event, int timeout_ms) = 0;
  // Another thread queued a message: a WaitInput in progress should return soon.
  virtual void Wake() {}
  // The program sounded an alarm (WinAlarm): a refused key, an error. Called without the
  // window system's lock, on the thread that called WinAlarm.
  virtual void Alarm() {}
};

// Makes backend current (not owned; it must outlive its use). nullptr restores the built-in
// headless backend. Implemented by the window system.
void SetPresentationBackend(Backend* backend);
Backend& CurrentPresentationBackend();

// Sets a backend for a scope and restores the previous one.
class ScopedBackend {
 public:
  explicit ScopedBackend(Backend& backend) : previous_(&CurrentPresentationBackend()) {
    SetPresentationBackend(&backend);
  }
  ~ScopedBackend() { SetPresentationBackend(previous_); }
  ScopedBackend(const ScopedBackend&) = delete;
  ScopedBackend& operator=(const ScopedBackend&) = delete;

 private:
  Backend* previous_;
};

}  // namespace os2::present
