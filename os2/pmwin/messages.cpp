// messages.cpp - anchor blocks, message queues, sending, posting and the message loop calls.
//
// A thread has at most one queue. WinSendMsg to a window of the calling thread calls its
// procedure directly; to a window of another thread it waits until that thread runs it inside
// WinGetMsg, WinPeekMsg or its own waiting WinSendMsg. WinGetMsg takes posted messages in
// order, then pulls the backend's ready input, then blocks in the backend. It never holds the
// window system's lock while a procedure or the backend runs.
#include <os2ext.h>

#include <algorithm>
#include <chrono>

#include "internal.h"

namespace os2::pmwin {
namespace {

constexpr HMQ kQueueTag = 0x01000000;
constexpr int kMaxDispatchPerPass = 4096;

ULONG NowMs() {
  using namespace std::chrono;
  return static_cast<ULONG>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

bool Matches(WindowSystem& ws, const QMSG& m, HWND filter, ULONG first, ULONG last) {
  if (filter != NULLHANDLE && m.hwnd != filter && !ws.IsDescendant(m.hwnd, filter)) return false;
  if (first == 0 && last == 0) return true;
  return m.msg >= first && m.msg <= last;
}

// Takes (or copies) the first matching posted message. Needs the lock.
bool TakePosted(WindowSystem& ws, ThreadState& t, QMSG* out, HWND filter, ULONG first, ULONG last,
                bool remove) {
  for (auto it = t.posted.begin(); it != t.posted.end(); ++it) {
    if (!Matches(ws, *it, filter, first, last)) continue;
    *out = *it;
    if (remove) t.posted.erase(it);
    return true;
  }
  return false;
}

QMSG QuitMessage() { return QMSG{NULLHANDLE, WM_QUIT, MPVOID, MPVOID, NowMs(), {0, 0}, 0}; }

}  // namespace

void RunIncomingSends() {
  WindowSystem& ws = WindowSystem::Get();
  auto lock = ws.Lock();
  for (;;) {
    ThreadState* t = ws.Current();
    if (t == nullptr || t->sent.empty()) return;
    SentMessage* m = t->sent.front();
    t->sent.pop_front();
    Window* w = ws.Find(m->hwnd);
    PFNWP proc = w != nullptr && !ws.IsRoot(m->hwnd) ? w->proc : nullptr;
    lock.unlock();
    MRESULT result = proc != nullptr ? proc(m->hwnd, m->msg, m->mp1, m->mp2) : nullptr;
    lock.lock();
    m->result = result;
    m->done = true;
    ws.sent_done().notify_all();
  }
}

// WinGetMsg with the reason for FALSE: a posted WM_QUIT, or input that has ended. Order:
// sent messages, posted messages, queued input; then one poll of the backend (its steps may
// post without producing input, so the queue is looked at again), then a blocking wait.
BOOL GetMessage(PQMSG pqmsg, HWND filter, ULONG first, ULONG last, bool* input_closed) {
  WindowSystem& ws = WindowSystem::Get();
  *input_closed = false;
  bool polled = false;
  for (;;) {
    RunIncomingSends();
    os2::present::Backend* backend;
    {
      auto lock = ws.Lock();
      ThreadState* t = ws.Current();
      if (t == nullptr || !t->has_queue) {
        SetLastError(PMERR_INVALID_HMQ);
        *pqmsg = QuitMessage();
        return FALSE;
      }
      if (TakePosted(ws, *t, pqmsg, filter, first, last, true)) return pqmsg->msg != WM_QUIT;
      backend = &ws.backend();
    }
    if (RouteInput()) continue;
    if (!polled) {
      polled = true;
      PumpInput();
      continue;
    }
    polled = false;
    present::InputEvent event;
    switch (backend->WaitInput(&event, -1)) {
      case present::WaitResult::kEvent:
        QueueInput(event);
        PumpInput();
        break;
      case present::WaitResult::kTimeout:
        break;
      case present::WaitResult::kClosed:
        *input_closed = true;
        *pqmsg = QuitMessage();
        return FALSE;
    }
  }
}

}  // namespace os2::pmwin

namespace os2::present {

void SetPresentationBackend(Backend* backend) {
  pmwin::WindowSystem& ws = pmwin::WindowSystem::Get();
  auto lock = ws.Lock();
  Backend* old = ws.SwapBackend(backend);
  Backend* now = &ws.backend();
  lock.unlock();
  if (old == now) return;
  old->Attach(nullptr);
  now->Attach(&ws.tree());
  now->Invalidate();
}

Backend& CurrentPresentationBackend() {
  pmwin::WindowSystem& ws = pmwin::WindowSystem::Get();
  auto lock = ws.Lock();
  return ws.backend();
}

}  // namespace os2::present

using namespace os2::pmwin;

extern "C" {

HAB APIENTRY WinInitialize(ULONG) {
  WindowSystem& ws = WindowSystem::Get();
  auto lock = ws.Lock();
  return ws.Initialize();
}

BOOL APIENTRY WinTerminate(HAB hab) {
  WindowSystem& ws = WindowSystem::Get();
  {
    auto lock = ws.Lock();
    ThreadState* t = ws.Current();
    if (t == nullptr || t->hab != hab) {
      SetLastError(PMERR_INVALID_PARAMETER);
      return FALSE;
    }
    if (t->has_queue) {
      lock.unlock();
      WinDestroyMsgQueue(hab | kQueueTag);
    }
  }
  ws.Terminate(hab);
  return TRUE;
}

HMQ APIENTRY WinCreateMsgQueue(HAB hab, LONG) {
  WindowSystem& ws = WindowSystem::Get();
  auto lock = ws.Lock();
  ThreadState* t = ws.Current();
  if (t == nullptr || t->hab != hab) {
    SetLastError(PMERR_NOT_IN_A_PM_SESSION);
    return NULLHANDLE;
  }
  if (t->has_queue) {
    SetLastError(PMERR_INVALID_HMQ);
    return NULLHANDLE;
  }
  t->has_queue = true;
  return hab | kQueueTag;
}

BOOL APIENTRY WinDestroyMsgQueue(HMQ hmq) {
  WindowSystem& ws = WindowSystem::Get();
  auto lock = ws.Lock();
  ThreadState* t = ws.Current();
  if (t == nullptr || !t->has_queue || (t->hab | kQueueTag) != hmq) {
    SetLastError(PMERR_INVALID_HMQ);
    return FALSE;
  }
  HAB hab = t->hab;
  // The queue's windows go with it: the top-most ones of this thread, subtrees included.
  std::vector<HWND> doomed;
  for (HWND root : {HWND_DESKTOP, HWND_OBJECT}) {
    std::vector<HWND> all;
    ws.Subtree(root, &all);
    for (HWND h : all) {
      Window* w = ws.Find(h);
      if (w == nullptr || ws.IsRoot(h) || w->thread != hab) continue;
      Window* p = ws.Find(w->parent);
      if (p == nullptr || ws.IsRoot(w->parent) || p->thread != hab) doomed.push_back(h);
    }
  }
  lock.unlock();
  for (HWND h : doomed) WinDestroyWindow(h);
  lock.lock();
  t = ws.Current();
  if (t == nullptr) return TRUE;
  t->has_queue = false;
  t->posted.clear();
  t->input.clear();
  for (SentMessage* m : t->sent) m->done = true;
  t->sent.clear();
  ws.sent_done().notify_all();
  return TRUE;
}

ULONG APIENTRY WinGetLastError(HAB) { return TakeLastError(); }

MRESULT APIENTRY WinSendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  WindowSystem& ws = WindowSystem::Get();
  auto lock = ws.Lock();
  Window* w = ws.Find(hwnd);
  if (w == nullptr || ws.IsRoot(hwnd)) {
    if (w == nullptr) SetLastError(PMERR_INVALID_HWND);
    return nullptr;
  }
  ThreadState* self = ws.Current();
  if (self != nullptr && w->thread == self->hab) {
    PFNWP proc = w->proc;
    lock.unlock();
    return proc(hwnd, msg, mp1, mp2);
  }
  ThreadState* target = ws.ThreadOf(w->thread);
  if (target == nullptr || !target->has_queue) return nullptr;
  SentMessage m{hwnd, msg, mp1, mp2};
  target->sent.push_back(&m);
  os2::present::Backend& backend = ws.backend();
  lock.unlock();
  backend.Wake();
  lock.lock();
  while (!m.done) {
    self = ws.Current();
    if (self != nullptr && !self->sent.empty()) {
      lock.unlock();
      RunIncomingSends();
      lock.lock();
      continue;
    }
    ws.sent_done().wait(lock);
  }
  return m.result;
}

BOOL APIENTRY WinPostMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  WindowSystem& ws = WindowSystem::Get();
  auto lock = ws.Lock();
  ThreadState* target = nullptr;
  if (hwnd == NULLHANDLE) {
    target = ws.Current();
  } else {
    Window* w = ws.Find(hwnd);
    if (w == nullptr || ws.IsRoot(hwnd)) {
      SetLastError(PMERR_INVALID_HWND);
      return FALSE;
    }
    target = ws.ThreadOf(w->thread);
  }
  if (target == nullptr || !target->has_queue) {
    SetLastError(PMERR_INVALID_HMQ);
    return FALSE;
  }
  ws.Post(*target, QMSG{hwnd, msg, mp1, mp2, NowMs(), {0, 0}, 0});
  bool other_thread = target != ws.Current();
  os2::present::Backend& backend = ws.backend();
  lock.unlock();
  if (other_thread) {
    ws.sent_done().notify_all();
    backend.Wake();
  }
  return TRUE;
}

BOOL APIENTRY WinGetMsg(HAB, PQMSG pqmsg, HWND hwndFilter, ULONG msgFilterFirst,
                        ULONG msgFilterLast) {
  if (pqmsg == nullptr) {
    SetLastError(PMERR_INVALID_PARAMETER);
    return FALSE;
  }
  bool closed;
  return GetMessage(pqmsg, hwndFilter, msgFilterFirst, msgFilterLast, &closed);
}

BOOL APIENTRY WinPeekMsg(HAB, PQMSG pqmsg, HWND hwndFilter, ULONG msgFilterFirst,
                         ULONG msgFilterLast, ULONG fl) {
  if (pqmsg == nullptr) {
    SetLastError(PMERR_INVALID_PARAMETER);
    return FALSE;
  }
  WindowSystem& ws = WindowSystem::Get();
  bool remove = (fl & PM_REMOVE) != 0;
  bool polled = false;
  for (;;) {
    RunIncomingSends();
    {
      auto lock = ws.Lock();
      ThreadState* t = ws.Current();
      if (t == nullptr || !t->has_queue) {
        SetLastError(PMERR_INVALID_HMQ);
        return FALSE;
      }
      if (TakePosted(ws, *t, pqmsg, hwndFilter, msgFilterFirst, msgFilterLast, remove)) return TRUE;
    }
    if (RouteInput()) continue;
    if (polled) return FALSE;
    polled = true;
    PumpInput();
  }
}

MRESULT APIENTRY WinDispatchMsg(HAB, PQMSG pqmsg) {
  if (pqmsg == nullptr || pqmsg->hwnd == NULLHANDLE) return nullptr;
  return WinSendMsg(pqmsg->hwnd, pqmsg->msg, pqmsg->mp1, pqmsg->mp2);
}

// A host calls this between every two bytes of a paced upload, so a pass with nothing to do
// costs the backend's poll and one look at the queues under one lock. Messages other threads
// sent run first, then posted messages, then input, as in WinGetMsg.
BOOL APIENTRY Os2ProcessPending(HAB hab) {
  WindowSystem& ws = WindowSystem::Get();
  PumpInput();
  for (int n = 0; n < kMaxDispatchPerPass; ++n) {
    QMSG q;
    {
      auto lock = ws.Lock();
      ThreadState* t = ws.Current();
      if (t == nullptr || !t->has_queue) {
        SetLastError(PMERR_INVALID_HMQ);
        return FALSE;
      }
      if (!t->sent.empty()) {
        lock.unlock();
        RunIncomingSends();
        continue;
      }
      if (t->posted.empty()) {
        if (t->input.empty()) return TRUE;
        lock.unlock();
        if (RouteInput()) continue;
        return TRUE;
      }
      if (t->posted.front().msg == WM_QUIT) return FALSE;
      q = t->posted.front();
      t->posted.pop_front();
    }
    WinDispatchMsg(hab, &q);
  }
  return TRUE;
}

}  // extern "C"
