// sleep.cpp - DosSleep: the pace of an upload is this call, so it is as exact as Linux allows.
//
// The wait runs to an absolute deadline on the monotonic clock, so a signal that interrupts it
// resumes for the rest of the time instead of starting over or ending early. The thread's timer
// slack is lowered to 1 ns the first time it sleeps: the default of 50 us would add 5% to every
// 1 ms pause. 0 ms gives up the time slice. A hook set by a test replaces the wait.
#include <os2ext.h>

#include <atomic>
#include <cerrno>
#include <ctime>

#include <sched.h>
#include <sys/prctl.h>

namespace {

struct SleepHook {
  OS2SLEEPHOOK hook;
  void* user;
};

std::atomic<SleepHook*> g_hook{nullptr};
SleepHook g_hook_slots[2];
std::atomic<int> g_hook_slot{0};

void LowerTimerSlack() {
  thread_local bool lowered = false;
  if (!lowered) {
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    lowered = true;
  }
}

}  // namespace

extern "C" {

void Os2SetSleepHook(OS2SLEEPHOOK hook, void* user) {
  if (hook == nullptr) {
    g_hook.store(nullptr);
    return;
  }
  // Alternate slots so a DosSleep reading the previous hook never sees a half-written one.
  int slot = g_hook_slot.fetch_xor(1) ^ 1;
  g_hook_slots[slot] = SleepHook{hook, user};
  g_hook.store(&g_hook_slots[slot]);
}

APIRET APIENTRY DosSleep(ULONG msec) {
  if (SleepHook* h = g_hook.load()) {
    h->hook(msec, h->user);
    return NO_ERROR;
  }
  if (msec == 0) {
    sched_yield();
    return NO_ERROR;
  }
  LowerTimerSlack();
  timespec deadline;
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += static_cast<time_t>(msec / 1000);
  deadline.tv_nsec += static_cast<long>(msec % 1000) * 1000000L;
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1000000000L;
  }
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
  }
  return NO_ERROR;
}

}  // extern "C"
