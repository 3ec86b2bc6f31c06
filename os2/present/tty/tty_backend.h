// tty_backend.h - the presentation backend that shows the window system on a text terminal.
//
// The window system drives it through present::Backend; the host adds a painter for what lies
// under the windows (the remote's screen, a status line), the terminal's descriptor for its own
// poll loop and a Flush per loop pass, a filter that sees every key before the window system
// (so the host's command key works while a dialog has the focus) and a handler for the mouse
// wheel, which the window system has no use for. Changes only mark the screen dirty; drawing
// happens in PollInput, WaitInput and Flush, at most ~60 times a second, from a cell grid into
// ncurses. Invalidate, ScreenSize, Wake, theme and RestoreTerminal never take a lock (the
// window system calls the first two under its own); the painter must call nothing else here.
#pragma once

#include <os2.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "present.h"
#include "tty_canvas.h"
#include "tty_keys.h"
#include "tty_pacer.h"
#include "tty_renderer.h"
#include "tty_terminal.h"

namespace os2::tty {

// The painter and the resize handler run on the thread that draws or reads input, the resize
// handler without the backend's lock. Without Start (tests) there is no terminal: the screen
// is SetScreenCells' size, input comes from Inject, and WaitInput with nothing injected
// reports kClosed instead of blocking.
class TtyBackend final : public present::Backend {
 public:
  struct Options {
    TerminalOptions terminal;
    RedrawPacer::Clock clock;  // empty: the steady clock
    std::chrono::microseconds redraw_interval = RedrawPacer::kInterval;
  };
  using Painter = std::function<void(Canvas&)>;
  using ResizeHandler = std::function<void(present::Size pels)>;
  // True keeps the key from the window system.
  using KeyFilter = std::function<bool(const present::InputEvent&)>;
  // A turn of the wheel over a cell: direction -1 up (away from the user), +1 down.
  using WheelHandler = std::function<void(int row, int col, int direction)>;

  TtyBackend();
  explicit TtyBackend(Options options);
  ~TtyBackend() override;
  TtyBackend(const TtyBackend&) = delete;
  TtyBackend& operator=(const TtyBackend&) = delete;

  // --- Terminal life. ---
  // Opens the terminal (Options::terminal.path, /dev/tty by default), takes LC_CTYPE from the
  // environment, and draws the first screen. NO_ERROR, or ERROR_NOT_READY (no usable terminal)
  // with a one-line reason in *error. Calling it again while started does nothing. ncurses
  // handles SIGWINCH itself only when the program has not set a handler for it; install
  // fatal-signal handlers (calling RestoreTerminal) before Start, so ncurses keeps out of them.
  APIRET Start(std::string* error = nullptr);
  // Gives the terminal back (endwin). Idempotent; the destructor calls it.
  void Stop();
  // Text Stop writes to the terminal once it is given back (the host's last screen, so it
  // stays in the terminal's scrollback as a program's output would); "" for none.
  void SetTextAfterStop(std::string text);
  bool started() const { return started_.load(); }
  // For fatal-signal handlers: async-signal-safe (write and tcsetattr only); after it the
  // terminal is in the state Start found it in. Does nothing when not started.
  void RestoreTerminal() const noexcept;

  // --- What the host adds. ---
  // Paints the whole screen under the windows; called at every redraw with a cleared canvas.
  void SetBackgroundPainter(Painter painter);
  // The host's own frame, left to the painter (NULLHANDLE: a top-level frame without a title
  // bar that covers the screen is taken to be it).
  void SetHostWindow(HWND hwnd);
  // Called when the terminal's size changed, before the resize event is delivered and before
  // the next redraw (the host resizes its frame here; the window system moves nothing).
  void SetResizeHandler(ResizeHandler handler);
  // Sees every key event before the window system gets it, on the thread that reads input,
  // without the backend's lock (it may call the window system, e.g. to post a message). A key
  // it keeps ends a WaitInput in progress as a time-out, so a modal loop looks at its queue.
  void SetKeyFilter(KeyFilter filter);
  // Called for each wheel turn, on the thread that reads input, without the backend's lock.
  void SetWheelHandler(WheelHandler handler);
  // What the host goes on serving while a modal loop (a dialog, a message box) waits for input
  // here: a descriptor and a time by which to be called anyway. A serial line must be read
  // while a dialog is open, or the device's bytes overflow the kernel's buffer and are lost.
  struct Watch {
    int fd = -1;          // -1: none
    short events = 0;     // for poll
    int timeout_ms = -1;  // -1: no time; else the handler runs at the latest after it
  };
  using WatchSource = std::function<Watch()>;
  // revents: what poll reported for the descriptor (0 when the time came).
  using WatchHandler = std::function<void(short revents)>;
  // Before each of WaitInput's waits, source says what to watch; when the descriptor is
  // ready or the time has come, handler runs and WaitInput returns as after a time-out, so
  // the loop looks at its queue. Both run on the waiting thread without the backend's lock;
  // the handler must open no window. Empty functions: nothing is watched.
  void SetWatch(WatchSource source, WatchHandler handler);
  // The look in use (chosen by Start from the terminal's colours). Takes no lock: the
  // painter may read it.
  const Theme& theme() const { return renderer_.theme(); }
  // The descriptor to poll for terminal input (-1 when not started). Drain PollInput until it
  // returns false before polling it: the terminal library may hold input already read.
  // POLLHUP or POLLERR on it means the terminal is gone (WaitInput then reports kClosed).
  int InputFd() const;
  // Redraws if something changed and the interval has passed; call once per loop pass.
  // True when it drew.
  bool Flush();
  // Redraws now, whatever the pacing (after the host changed the painted screen wholesale).
  void RedrawNow();
  // Milliseconds until a pending redraw is due (for the host's poll timeout); -1: none pending.
  int RedrawTimeoutMs() const { return pacer_.MsUntilDue(); }

  // --- present::Backend. ---
  void Attach(const present::WindowTree* tree) override;
  present::Size ScreenSize() const override;
  void Invalidate() override;
  bool PollInput(present::InputEvent* event) override;
  present::WaitResult WaitInput(present::InputEvent* event, int timeout_ms) override;
  void Wake() override;
  // Rings the terminal's bell (BEL, between two redraws); nothing without a terminal.
  void Alarm() override;

  // --- Reading the screen back, and tests. ---
  // The screen as last drawn.
  Canvas Snapshot() const;
  int redraws() const { return redraws_.load(); }
  // Without a terminal: the screen's size in cells (default 80 x 25).
  void SetScreenCells(int rows, int cols);
  // Without a terminal: keys as the terminal library would report them, decoded like real ones.
  void Inject(std::span<const RawKey> keys);

 private:
  bool RedrawIfDueLocked();
  void RedrawLocked();
  // Reads what the terminal has ready into queue_; true when the screen was resized.
  bool ReadLocked();
  bool TakeEvent(present::InputEvent* event);
  present::InputEvent ClickLocked(int row, int col) const;
  present::Size HandleResizeLocked();
  void NotifyResize(bool resized);
  // Takes the next event not kept by the filter; false when none is ready. Runs the read
  // under the lock, the resize and wheel handlers and the filter without it.
  bool NextUnfiltered(present::InputEvent* event);
  bool Filtered(const present::InputEvent& event);
  struct WheelTurn {
    int row, col, direction;
  };
  void NotifyWheel(std::vector<WheelTurn> turns);
  void SignalWake() noexcept;
  void DrainWakePipe();

  Options options_;
  RedrawPacer pacer_;
  mutable std::mutex mutex_;
  std::unique_ptr<Terminal> terminal_;
  std::atomic<const Terminal*> signal_terminal_{nullptr};  // for RestoreTerminal
  std::atomic<bool> started_{false};
  std::atomic<int> input_fd_{-1};
  std::atomic<const present::WindowTree*> tree_{nullptr};
  std::atomic<int> rows_{25};
  std::atomic<int> cols_{80};
  Renderer renderer_;
  Canvas canvas_;
  Canvas shown_;
  bool shown_valid_ = false;
  std::vector<DrawnWindow> drawn_;
  Painter painter_;
  ResizeHandler on_resize_;
  KeyFilter key_filter_;
  WheelHandler on_wheel_;
  WatchSource watch_source_;
  WatchHandler watch_handler_;
  std::vector<WheelTurn> wheel_turns_;  // read, not yet handed to on_wheel_
  std::atomic<HWND> host_{NULLHANDLE};
  std::deque<present::InputEvent> queue_;
  std::deque<RawKey> injected_;
  std::atomic<int> redraws_{0};
  std::string after_stop_;
  int wake_read_ = -1;
  int wake_write_ = -1;
  std::atomic<bool> waiting_{false};
  std::atomic<bool> wake_requested_{false};
  std::atomic<bool> wake_signalled_{false};
};

}  // namespace os2::tty
