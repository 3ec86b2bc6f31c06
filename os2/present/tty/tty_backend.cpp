// tty_backend.cpp - the tty backend: pacing, the draw pass, input batches, waiting.
//
// Waiting polls the terminal and a self-pipe. The pipe is written (once until drained) by
// Wake, and by Invalidate while a wait is in progress, so a change made by another thread
// gets drawn on time even while the drawing thread sleeps in WaitInput. waiting_ is set
// before the pacer is asked how long to sleep, and Invalidate marks the pacer before reading
// waiting_, so a change is never missed between the two. The host's watch (its serial line,
// while a modal loop waits here) is polled beside them and served before the wait returns.
#include "tty_backend.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>

#include "tty_layout.h"

namespace os2::tty {
namespace {

// Limits what one ReadLocked call takes, so a flood of input cannot hold the lock without end.
// Keys past the 512th stay with the terminal until the queue has been emptied and ReadLocked runs
// again.
constexpr std::size_t kMaxBatch = 512;

// A negative value means no limit, so the other one wins: (-1, 20) gives 20, and (-1, -1) gives
// -1, which poll takes as waiting without end.
int MinTimeout(int a, int b) {
  if (a < 0) return b;
  if (b < 0) return a;
  return std::min(a, b);
}

}  // namespace

TtyBackend::TtyBackend() : TtyBackend(Options{}) {}

// pacer_ is built from options_, not from the parameter, which has been moved from by then. This
// relies on options_ being declared before pacer_ in the class.
TtyBackend::TtyBackend(Options options)
    : options_(std::move(options)),
      pacer_(options_.clock, options_.redraw_interval),
      renderer_(Theme::Colour(true)) {
  // Both ends are non-blocking: DrainWakePipe reads until nothing is left, and SignalWake must
  // never stall its caller. If pipe2 fails, both stay -1, SignalWake does nothing and poll skips
  // the entry.
  int fds[2];
  if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
    wake_read_ = fds[0];
    wake_write_ = fds[1];
  }
  canvas_.Resize(rows_.load(), cols_.load());
}

TtyBackend::~TtyBackend() {
  Stop();
  if (wake_read_ >= 0) ::close(wake_read_);
  if (wake_write_ >= 0) ::close(wake_write_);
}

APIRET TtyBackend::Start(std::string* error) {
  std::lock_guard lock(mutex_);
  if (terminal_) return NO_ERROR;
  std::string why;
  terminal_ = Terminal::Open(options_.terminal, &why);
  if (!terminal_) {
    if (error != nullptr) *error = why;
    return ERROR_NOT_READY;
  }
  bool unicode = terminal_->unicode();
  renderer_.set_theme(terminal_->colours() >= 8 ? Theme::Colour(unicode) : Theme::Mono(unicode));
  rows_.store(terminal_->rows());
  cols_.store(terminal_->cols());
  canvas_.Resize(terminal_->rows(), terminal_->cols());
  // Makes RedrawLocked pass Show no previous picture, since nothing drawn earlier is on this
  // terminal.
  shown_valid_ = false;
  signal_terminal_.store(terminal_.get());
  input_fd_.store(terminal_->input_fd());
  started_.store(true);
  // The pacer is told before the drawing, not after, so a change another thread reports during the
  // draw is marked later than this call and still gets its own redraw.
  pacer_.Drawn();
  RedrawLocked();
  return NO_ERROR;
}

void TtyBackend::Stop() {
  std::lock_guard lock(mutex_);
  if (!terminal_) return;
  // Withdrawn before the terminal is closed and freed, so a signal arriving after this finds null
  // in RestoreTerminal instead of a dying object.
  signal_terminal_.store(nullptr);
  input_fd_.store(-1);
  started_.store(false);
  terminal_->Close(after_stop_);
  // The text is used once: a later Start and Stop writes nothing unless SetTextAfterStop is called
  // again.
  after_stop_.clear();
  terminal_.reset();
  shown_valid_ = false;
}

void TtyBackend::SetTextAfterStop(std::string text) {
  std::lock_guard lock(mutex_);
  after_stop_ = std::move(text);
}

void TtyBackend::RestoreTerminal() const noexcept {
  // One atomic load and no mutex: the signal may have interrupted the very thread that holds
  // mutex_, and locking would then hang.
  if (const Terminal* t = signal_terminal_.load()) t->RestoreFromSignal();
}

void TtyBackend::SetBackgroundPainter(Painter painter) {
  std::lock_guard lock(mutex_);
  painter_ = std::move(painter);
  pacer_.MarkDirty();
}

void TtyBackend::SetHostWindow(HWND hwnd) {
  host_.store(hwnd);
  pacer_.MarkDirty();
}

void TtyBackend::SetResizeHandler(ResizeHandler handler) {
  std::lock_guard lock(mutex_);
  on_resize_ = std::move(handler);
}

void TtyBackend::SetKeyFilter(KeyFilter filter) {
  std::lock_guard lock(mutex_);
  key_filter_ = std::move(filter);
}

void TtyBackend::SetWheelHandler(WheelHandler handler) {
  std::lock_guard lock(mutex_);
  on_wheel_ = std::move(handler);
}

void TtyBackend::SetWatch(WatchSource source, WatchHandler handler) {
  std::lock_guard lock(mutex_);
  watch_source_ = std::move(source);
  watch_handler_ = std::move(handler);
}

int TtyBackend::InputFd() const { return input_fd_.load(); }

bool TtyBackend::Flush() {
  std::lock_guard lock(mutex_);
  return RedrawIfDueLocked();
}

void TtyBackend::RedrawNow() {
  std::lock_guard lock(mutex_);
  pacer_.Drawn();
  RedrawLocked();
}

void TtyBackend::Attach(const present::WindowTree* tree) {
  tree_.store(tree);
  pacer_.MarkDirty();
}

present::Size TtyBackend::ScreenSize() const { return ScreenPels(rows_.load(), cols_.load()); }

void TtyBackend::Invalidate() {
  pacer_.MarkDirty();
  // With no wait in progress no byte is needed, since PollInput, WaitInput and Flush each ask the
  // pacer before anything else.
  if (waiting_.load()) SignalWake();
}

void TtyBackend::Wake() {
  // Set before the pipe is written, so the woken thread finds the reason. The flag stays until
  // WaitInput consumes it, so a Wake that comes before a wait still cuts that wait short.
  wake_requested_.store(true);
  SignalWake();
}

void TtyBackend::Alarm() {
  std::lock_guard lock(mutex_);
  if (!terminal_) return;
  const char kBell = '\a';
  if (::write(terminal_->input_fd(), &kBell, 1) < 0) {
    // A terminal that takes no bell has nothing else to show for it.
  }
}

void TtyBackend::SignalWake() noexcept {
  // The exchange lets one byte stand for all signals until the next drain; ten Wakes in a row
  // write once.
  if (wake_write_ < 0 || wake_signalled_.exchange(true)) return;
  char byte = 1;
  if (::write(wake_write_, &byte, 1) < 0) {
    // A full pipe already wakes the waiter.
  }
}

void TtyBackend::DrainWakePipe() {
  char buf[64];
  while (wake_read_ >= 0 && ::read(wake_read_, buf, sizeof buf) > 0) {
  }
  // A SignalWake landing between the last read and this store writes no byte, but its caller has
  // already set wake_requested_ or marked the pacer, and WaitInput looks at both before it sleeps
  // again.
  wake_signalled_.store(false);
}

bool TtyBackend::PollInput(present::InputEvent* event) {
  present::InputEvent e;
  if (!NextUnfiltered(&e)) return false;
  if (event != nullptr) *event = e;
  return true;
}

// Loops past keys the filter keeps until an event is left or nothing is ready. The event pointer
// must not be null, as Filtered gets its target; PollInput passes a local for that.
bool TtyBackend::NextUnfiltered(present::InputEvent* event) {
  for (;;) {
    bool resized = false, got = false;
    std::vector<WheelTurn> turns;
    {
      std::lock_guard lock(mutex_);
      RedrawIfDueLocked();
      // Reading waits until the queue is empty, which keeps decoded events in order and the queue
      // no longer than one batch yields.
      if (queue_.empty()) resized = ReadLocked();
      got = TakeEvent(event);
      turns.swap(wheel_turns_);
    }
    NotifyResize(resized);
    NotifyWheel(std::move(turns));
    if (!got) return false;
    if (!Filtered(*event)) return true;
  }
}

bool TtyBackend::Filtered(const present::InputEvent& event) {
  if (event.type != present::InputEvent::Type::kKey) return false;
  KeyFilter filter;
  {
    std::lock_guard lock(mutex_);
    // The filter is copied and called unlocked: mutex_ is not recursive, so a filter calling Flush
    // or a setter here would otherwise deadlock.
    filter = key_filter_;
  }
  return filter && filter(event);
}

void TtyBackend::NotifyWheel(std::vector<WheelTurn> turns) {
  if (turns.empty()) return;
  WheelHandler handler;
  {
    std::lock_guard lock(mutex_);
    handler = on_wheel_;
  }
  if (!handler) return;
  for (const WheelTurn& t : turns) handler(t.row, t.col, t.direction);
}

present::WaitResult TtyBackend::WaitInput(present::InputEvent* event, int timeout_ms) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(0, timeout_ms));
  bool hung_up = false;  // the terminal reported a hang-up; what it still held is read first
  for (;;) {
    bool resized = false, got = false;
    int fd = -1;
    present::InputEvent e;
    std::vector<WheelTurn> turns;
    WatchSource source;
    WatchHandler handler;
    {
      std::lock_guard lock(mutex_);
      RedrawIfDueLocked();
      if (queue_.empty()) resized = ReadLocked();
      got = TakeEvent(&e);
      turns.swap(wheel_turns_);
      if (terminal_) fd = terminal_->input_fd();
      source = watch_source_;
      handler = watch_handler_;
    }
    NotifyResize(resized);
    NotifyWheel(std::move(turns));
    if (got && Filtered(e)) return present::WaitResult::kTimeout;
    if (got) {
      if (event != nullptr) *event = e;
      return present::WaitResult::kEvent;
    }
    // After a hang-up the loop makes one more pass, so leftover input is returned as kEvent first.
    // hung_up is local: the next call learns of the hang-up from poll again.
    if (fd < 0 || hung_up) return present::WaitResult::kClosed;
    if (wake_requested_.exchange(false)) return present::WaitResult::kTimeout;

    int left = -1;
    if (timeout_ms >= 0) {
      auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      // With a timeout of 0 the first pass reads once and ends here, without reaching poll or the
      // watch.
      if (ms.count() <= 0) return present::WaitResult::kTimeout;
      left = static_cast<int>(ms.count());
    }
    Watch watch;
    if (source && handler) watch = source();
    const auto watch_due = Clock::now() + std::chrono::milliseconds(std::max(0, watch.timeout_ms));
    waiting_.store(true);
    // The nearest of three times wins: 500 ms left, a redraw due in 12 and no watch time (-1) give
    // 12.
    int wait = MinTimeout(MinTimeout(left, pacer_.MsUntilDue()), watch.timeout_ms);
    // Catches a Wake that came after the check above, for instance while source ran. poll still
    // runs, so ready descriptors are seen.
    if (wake_requested_.load()) wait = 0;
    // poll passes over the entries whose descriptor is negative.
    pollfd fds[3] = {{fd, POLLIN, 0}, {wake_read_, POLLIN, 0}, {watch.fd, watch.events, 0}};
    // A signal makes poll return -1; the n > 0 tests then ignore revents, and the next pass works
    // out the remaining time from the deadline.
    int n = ::poll(fds, 3, wait);
    waiting_.store(false);
    if (n > 0 && (fds[1].revents & POLLIN) != 0) DrainWakePipe();
    if (n > 0 && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) hung_up = true;
    short watched = n > 0 && watch.fd >= 0 ? fds[2].revents : 0;
    // An empty source or handler leaves watch at its defaults, fd -1 and timeout -1, so neither
    // condition holds and the empty function is not called.
    if (watched != 0 || (watch.timeout_ms >= 0 && Clock::now() >= watch_due)) {
      handler(watched);
      return present::WaitResult::kTimeout;
    }
    if (wake_requested_.exchange(false)) return present::WaitResult::kTimeout;
  }
}

bool TtyBackend::RedrawIfDueLocked() {
  if (!pacer_.TakeDue()) return false;
  RedrawLocked();
  return true;
}

void TtyBackend::RedrawLocked() {
  canvas_.Clear(renderer_.theme().screen);
  if (painter_) {
    painter_(canvas_);
    // The painter may leave a clip set, which would cut off the windows drawn next.
    canvas_.ResetClip();
  }
  if (const present::WindowTree* tree = tree_.load())
    drawn_ = renderer_.Draw(*tree, host_.load(), canvas_);
  else
    drawn_.clear();
  if (terminal_) terminal_->Show(canvas_, shown_valid_ ? &shown_ : nullptr);
  // Copied after Show, which needs the previous picture to compare against.
  shown_ = canvas_;
  shown_valid_ = true;
  redraws_.fetch_add(1);
}

bool TtyBackend::ReadLocked() {
  std::vector<RawKey> batch;
  if (terminal_) {
    while (batch.size() < kMaxBatch) {
      auto key = terminal_->Read();
      if (!key) break;
      batch.push_back(std::move(*key));
    }
  } else {
    batch.assign(injected_.begin(), injected_.end());
    injected_.clear();
  }
  if (batch.empty()) return false;
  bool resized = false;
  DecodeContext context;
  // DecodeKeys calls these while mutex_ is held, so they use the Locked methods and merely record
  // wheel turns and the resize; the host's handlers run later, unlocked.
  context.click = [this](int row, int col) { return ClickLocked(row, col); };
  context.resized = [this, &resized] {
    resized = true;
    return HandleResizeLocked();
  };
  context.wheel = [this](int row, int col, int direction) {
    wheel_turns_.push_back({row, col, direction});
  };
  if (terminal_) context.backspace = terminal_->backspace();
  std::vector<present::InputEvent> events;
  DecodeKeys(batch, context, &events);
  queue_.insert(queue_.end(), events.begin(), events.end());
  return resized;
}

bool TtyBackend::TakeEvent(present::InputEvent* event) {
  if (queue_.empty()) return false;
  if (event != nullptr) *event = queue_.front();
  queue_.pop_front();
  return true;
}

present::Size TtyBackend::HandleResizeLocked() {
  if (terminal_) {
    terminal_->UpdateSize();
    rows_.store(terminal_->rows());
    cols_.store(terminal_->cols());
  }
  canvas_.Resize(rows_.load(), cols_.load());
  // shown_ still has the old dimensions, so the next Show must not compare against it.
  shown_valid_ = false;
  pacer_.MarkDirty();
  return ScreenSize();
}

void TtyBackend::NotifyResize(bool resized) {
  if (!resized) return;
  ResizeHandler handler;
  {
    std::lock_guard lock(mutex_);
    handler = on_resize_;
  }
  if (handler) handler(ScreenSize());
}

present::InputEvent TtyBackend::ClickLocked(int row, int col) const {
  LONG screen_cy = ScreenSize().cy;
  // Searched from the back, so where windows overlap the one drawn last gets the click. The cell
  // is converted with that window's own grid, and with the screen's grid when no window was hit.
  for (auto it = drawn_.rbegin(); it != drawn_.rend(); ++it) {
    if (!it->cells.Contains(row, col)) continue;
    Pel p = PelOfCell(it->grid, row, col, screen_cy);
    return present::InputEvent::Click(p.x, p.y);
  }
  Pel p = PelOfCell(ScreenGrid(), row, col, screen_cy);
  return present::InputEvent::Click(p.x, p.y);
}

Canvas TtyBackend::Snapshot() const {
  std::lock_guard lock(mutex_);
  return shown_valid_ ? shown_ : canvas_;
}

void TtyBackend::SetScreenCells(int rows, int cols) {
  std::lock_guard lock(mutex_);
  if (terminal_) return;
  // At least one cell each way: (0, 80) becomes 1 x 80.
  rows_.store(std::max(1, rows));
  cols_.store(std::max(1, cols));
  canvas_.Resize(rows_.load(), cols_.load());
  shown_valid_ = false;
  pacer_.MarkDirty();
}

void TtyBackend::Inject(std::span<const RawKey> keys) {
  std::lock_guard lock(mutex_);
  // Keys are kept raw until ReadLocked decodes them, so an injected click is matched against the
  // windows drawn by then, not those on screen now.
  injected_.insert(injected_.end(), keys.begin(), keys.end());
}

}  // namespace os2::tty
