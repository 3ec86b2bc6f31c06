// window_system.cpp - slots and generations, threads and queues, the tree's plain geometry.
//
// Handle layout: generation in the high 16 bits (never 0, so no handle collides with the
// fixed values 1 to 4), slot in the low 16 bits. Freed slots are reused last-in first-out; a
// slot whose generation reaches 0xFFFF is retired instead, so an old handle can never come
// back. A thread's state ends with WinTerminate or with the thread itself.
#include "window_system.h"

#include <algorithm>
#include <cstring>

#include "headless.h"
#include "tree_view.h"

namespace os2::pmwin {
namespace {

constexpr ULONG kMaxGeneration = 0xFFFF;

thread_local ULONG t_last_error = 0;

// A group box frames other controls and lies above them in the template's order; clicks go
// through it to what it frames.
bool IsGroupBox(const Window& w) {
  return w.predefined == kClassStatic && (w.style & kStaticTypeMask) == SS_GROUPBOX;
}

// Ends the thread's window-system state when the thread ends without WinTerminate. It also
// keeps the thread's own state at hand: only the thread itself ends it (WinTerminate checks
// the anchor block is the caller's), so the pointer is valid until then.
struct ThreadGuard {
  HAB hab = 0;
  ThreadState* state = nullptr;
  ~ThreadGuard() {
    if (hab != 0) WindowSystem::Get().Terminate(hab);
  }
};
thread_local ThreadGuard t_thread;

}  // namespace

void SetLastError(ULONG error) { t_last_error = error; }

ULONG TakeLastError() {
  ULONG e = t_last_error;
  t_last_error = 0;
  return e;
}

void CopyOut(const std::string& text, LONG cch, PCHAR buffer, LONG* copied) {
  *copied = 0;
  if (buffer == nullptr || cch <= 0) return;
  std::size_t n = std::min<std::size_t>(text.size(), static_cast<std::size_t>(cch) - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  *copied = static_cast<LONG>(n);
}

WindowSystem& WindowSystem::Get() {
  static WindowSystem system;
  return system;
}

WindowSystem::WindowSystem()
    : builtin_(std::make_unique<headless::Driver>()),
      backend_(builtin_.get()),
      tree_(std::make_unique<TreeView>(*this)) {
  for (HWND root : {HWND_DESKTOP, HWND_OBJECT}) {
    auto w = std::make_unique<Window>();
    w->hwnd = root;
    w->style = root == HWND_DESKTOP ? WS_VISIBLE : 0;
    w->class_name = root == HWND_DESKTOP ? "#desktop" : "#object";
    slots_.push_back(std::move(w));
    generations_.push_back(0);
  }
  backend_.load()->Attach(tree_.get());
}

WindowSystem::~WindowSystem() = default;

const present::WindowTree& WindowSystem::tree() const { return *tree_; }

present::Backend* WindowSystem::SwapBackend(present::Backend* backend) {
  present::Backend* old = backend_.load();
  backend_.store(backend != nullptr ? backend : builtin_.get());
  return old;
}

void WindowSystem::RefreshDesktopSize() {
  present::Size s = backend_.load()->ScreenSize();
  slots_[0]->cx = std::max<LONG>(0, s.cx);
  slots_[0]->cy = std::max<LONG>(0, s.cy);
}

Window* WindowSystem::Desktop() {
  RefreshDesktopSize();
  return slots_[0].get();
}

Window* WindowSystem::NewWindow() {
  ULONG slot;
  if (!free_slots_.empty()) {
    slot = free_slots_.back();
    free_slots_.pop_back();
  } else {
    if (slots_.size() > kSlotMask) return nullptr;
    slot = static_cast<ULONG>(slots_.size());
    slots_.emplace_back();
    generations_.push_back(0);
  }
  ++generations_[slot];
  slots_[slot] = std::make_unique<Window>();
  slots_[slot]->hwnd = (generations_[slot] << kSlotBits) | slot;
  return slots_[slot].get();
}

void WindowSystem::FreeWindow(HWND hwnd) {
  if (Find(hwnd) == nullptr || IsRoot(hwnd)) return;
  ULONG slot = hwnd & kSlotMask;
  slots_[slot].reset();
  if (generations_[slot] < kMaxGeneration) free_slots_.push_back(slot);
}

ThreadState* WindowSystem::Current() { return t_thread.state; }

ThreadState* WindowSystem::ThreadOf(HAB hab) {
  auto it = threads_.find(hab);
  return it == threads_.end() ? nullptr : it->second.get();
}

std::vector<ThreadState*> WindowSystem::Threads() {
  std::vector<ThreadState*> out;
  for (auto& [hab, state] : threads_) out.push_back(state.get());
  return out;
}

HAB WindowSystem::Initialize() {
  if (t_thread.state != nullptr) return t_thread.hab;
  auto state = std::make_unique<ThreadState>();
  state->hab = next_hab_++;
  t_thread.hab = state->hab;
  t_thread.state = state.get();
  threads_[state->hab] = std::move(state);
  return t_thread.hab;
}

void WindowSystem::Terminate(HAB hab) {
  auto lock = Lock();
  auto it = threads_.find(hab);
  if (it == threads_.end()) return;
  for (SentMessage* m : it->second->sent) m->done = true;
  threads_.erase(it);
  if (t_thread.hab == hab) {
    t_thread.hab = 0;
    t_thread.state = nullptr;
  }
  sent_done_.notify_all();
}

void WindowSystem::Post(ThreadState& thread, const QMSG& msg) { thread.posted.push_back(msg); }

void WindowSystem::Unlink(Window& w) {
  Window* p = Find(w.parent);
  if (p == nullptr) return;
  auto& c = p->children;
  c.erase(std::remove(c.begin(), c.end(), w.hwnd), c.end());
}

void WindowSystem::Link(Window& w, HWND parent, HWND behind) {
  Window* p = Find(parent);
  if (p == nullptr) return;
  w.parent = parent;
  auto& c = p->children;
  auto at = std::find(c.begin(), c.end(), behind);
  if (behind == HWND_BOTTOM)
    c.push_back(w.hwnd);
  else if (behind != HWND_TOP && at != c.end())
    c.insert(at + 1, w.hwnd);
  else
    c.insert(c.begin(), w.hwnd);
}

bool WindowSystem::IsDescendant(HWND hwnd, HWND ancestor) {
  Window* w = Find(hwnd);
  if (w == nullptr || IsRoot(hwnd)) return false;
  for (HWND p = w->parent; p != NULLHANDLE;) {
    if (p == ancestor) return true;
    Window* pw = Find(p);
    if (pw == nullptr || IsRoot(p)) break;
    p = pw->parent;
  }
  return false;
}

HWND WindowSystem::TopLevelOf(HWND hwnd) {
  Window* w = Find(hwnd);
  if (w == nullptr || IsRoot(hwnd)) return NULLHANDLE;
  while (!IsRoot(w->parent)) {
    Window* p = Find(w->parent);
    if (p == nullptr) return NULLHANDLE;
    w = p;
  }
  return w->hwnd;
}

// Stops below the desktop: looking the desktop up would ask the backend for its size.
bool WindowSystem::VisibleChain(HWND hwnd) {
  const bool desktop_shown = (slots_[0]->style & WS_VISIBLE) != 0;
  if (hwnd == HWND_DESKTOP) return desktop_shown;
  for (Window* w = Find(hwnd); w != nullptr; w = Find(w->parent)) {
    if ((w->style & WS_VISIBLE) == 0 || w->hwnd == HWND_OBJECT) return false;
    if (w->parent == HWND_DESKTOP) return desktop_shown;
  }
  return false;
}

bool WindowSystem::VisibleWithin(HWND hwnd, HWND top) {
  for (Window* w = Find(hwnd); w != nullptr && w->hwnd != top; w = Find(w->parent)) {
    if ((w->style & WS_VISIBLE) == 0 || IsRoot(w->hwnd)) return false;
  }
  return true;
}

present::Rect WindowSystem::ScreenRect(HWND hwnd) {
  Window* w = Find(hwnd);
  if (w == nullptr) return {};
  present::Rect r{0, 0, w->cx, w->cy};
  for (Window* p = w; p != nullptr && !IsRoot(p->hwnd); p = Find(p->parent)) {
    r.x += p->x;
    r.y += p->y;
  }
  return r;
}

void WindowSystem::Subtree(HWND hwnd, std::vector<HWND>* out) {
  Window* w = Find(hwnd);
  if (w == nullptr) return;
  out->push_back(hwnd);
  std::vector<HWND> children = w->children;  // copy: the recursion reads other records
  for (HWND c : children) Subtree(c, out);
}

HWND WindowSystem::HitTest(LONG x, LONG y) {
  HWND hit = NULLHANDLE;
  LONG ox = 0, oy = 0;  // the screen position of the current parent
  Window* parent = Find(HWND_DESKTOP);
  for (bool descended = true; descended;) {
    descended = false;
    for (HWND c : parent->children) {
      Window* w = Find(c);
      if (w == nullptr || (w->style & WS_VISIBLE) == 0 || IsGroupBox(*w)) continue;
      present::Rect r{ox + w->x, oy + w->y, w->cx, w->cy};
      if (!r.Contains(x, y)) continue;
      hit = c;
      ox = r.x;
      oy = r.y;
      parent = w;
      descended = true;
      break;
    }
  }
  Window* w = Find(hit);
  if (w == nullptr || (w->style & WS_DISABLED) != 0) return NULLHANDLE;
  return hit;
}

}  // namespace os2::pmwin
