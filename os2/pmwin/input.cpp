// input.cpp - the backend's input events turned into messages.
//
// Events wait in the polling thread's input queue and are routed one at a time, when no
// posted message is left (posted messages go first, as the platform orders them): a key
// becomes WM_CHAR for the window that has the focus at that moment; a click finds the
// deepest visible, enabled window under the point, activates its top-level window and posts
// WM_BUTTON1DOWN and WM_BUTTON1UP to it (the control takes the focus and acts itself). While
// a modal loop runs on this thread, clicks outside its dialog are dropped. A resize only
// redraws: the desktop reads its size from the backend.
#include "internal.h"

namespace os2::pmwin {
namespace {

constexpr int kMaxEventsPerPump = 256;

void PostTo(WindowSystem& ws, HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  Window* w = ws.Find(hwnd);
  if (w == nullptr) return;
  ThreadState* t = ws.ThreadOf(w->thread);
  if (t == nullptr || !t->has_queue) return;
  ws.Post(*t, QMSG{hwnd, msg, mp1, mp2, 0, {0, 0}, 0});
}

void RouteKey(const present::InputEvent& e) {
  WindowSystem& ws = WindowSystem::Get();
  auto lock = ws.Lock();
  HWND target = ws.focus();
  if (ws.Find(target) == nullptr) return;
  ULONG flags = (e.modifiers & (KC_SHIFT | KC_CTRL | KC_ALT));
  if (e.vk != 0) flags |= KC_VIRTUALKEY;
  if (e.ch != 0) flags |= KC_CHAR;
  MPARAM mp1 = MPFROMLONG(flags | (1UL << 16));  // repeat count 1, no scan code
  PostTo(ws, target, WM_CHAR, mp1, MPFROM2SHORT(e.ch, e.vk));
}

void RouteClick(const present::InputEvent& e) {
  WindowSystem& ws = WindowSystem::Get();
  auto lock = ws.Lock();
  HWND hit = ws.HitTest(e.x, e.y);
  if (hit == NULLHANDLE) return;
  if (ThreadState* t = ws.Current(); t != nullptr && !t->modal.empty()) {
    HWND modal = t->modal.back();
    if (ws.Find(modal) != nullptr && hit != modal && !ws.IsDescendant(hit, modal)) return;
  }
  present::Rect r = ws.ScreenRect(hit);
  MPARAM point = MPFROM2SHORT(e.x - r.x, e.y - r.y);
  lock.unlock();
  Activate(hit);
  lock.lock();
  PostTo(ws, hit, WM_BUTTON1DOWN, point, MPVOID);
  PostTo(ws, hit, WM_BUTTON1UP, point, MPVOID);
}

}  // namespace

void QueueInput(const present::InputEvent& event) {
  WindowSystem& ws = WindowSystem::Get();
  auto lock = ws.Lock();
  if (ThreadState* t = ws.Current(); t != nullptr && t->has_queue) t->input.push_back(event);
}

bool RouteInput() {
  WindowSystem& ws = WindowSystem::Get();
  present::InputEvent event;
  {
    auto lock = ws.Lock();
    ThreadState* t = ws.Current();
    if (t == nullptr || !t->posted.empty() || t->input.empty()) return false;
    event = t->input.front();
    t->input.pop_front();
  }
  switch (event.type) {
    case present::InputEvent::Type::kKey:
      RouteKey(event);
      break;
    case present::InputEvent::Type::kClick:
      RouteClick(event);
      break;
    case present::InputEvent::Type::kResize: {
      auto lock = ws.Lock();
      ws.Invalidate();
      break;
    }
  }
  return true;
}

bool PumpInput() {
  WindowSystem& ws = WindowSystem::Get();
  bool any = false;
  for (int n = 0; n < kMaxEventsPerPump; ++n) {
    present::InputEvent event;
    if (!ws.BackendUnlocked().PollInput(&event)) break;
    QueueInput(event);
    any = true;
  }
  return any;
}

}  // namespace os2::pmwin
