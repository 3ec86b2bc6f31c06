// sleep.cpp - DosSleep: the pace of an upload is this call, so it is as exact as Linux allows.
//
// The wait never ends before its deadline on the monotonic clock, and a signal that interrupts
// it resumes for the rest of the time. To end it close after the deadline, the thread's timer
// slack is lowered to 1 ns, and the thread sleeps in the kernel until a little before the
// deadline (by the wake-up latency it has been seeing, learned as it goes) and waits out the
// last few microseconds awake; on a virtual machine the wake-up alone adds 5% to a 1 ms pause.
// 0 ms gives up the time slice, at most every 50 us (a slice is milliseconds long, and the
// system call itself would otherwise dominate a loop of DosSleep(0)). A hook set by a test
// replaces the wait.
#include <os2ext.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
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

using Nanos = std::int64_t;

constexpr Nanos kYieldInterval = 50'000;
constexpr Nanos kInitialLatency = 60'000;
constexpr Nanos kMaxEarly = 200'000;  // never sleep awake longer than this
constexpr Nanos kCushion = 15'000;

Nanos Now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<Nanos>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

timespec ToTimespec(Nanos n) {
  return timespec{static_cast<time_t>(n / 1'000'000'000), static_cast<long>(n % 1'000'000'000)};
}

// A thread's first DosSleep lowers its timer slack; the state then lives as long as the thread.
struct ThreadSleep {
  ThreadSleep() { prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL); }
  Nanos latency = kInitialLatency;  // how late the kernel wakes this thread, smoothed
  Nanos last_yield = 0;
};

ThreadSleep& State() {
  thread_local ThreadSleep state;
  return state;
}

// Sleeps in the kernel until `until`, resuming after signals.
void SleepUntil(Nanos until) {
  timespec t = ToTimespec(until);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) == EINTR) {
  }
}

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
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
  ThreadSleep& state = State();
  Nanos now = Now();
  if (msec == 0) {
    if (now - state.last_yield >= kYieldInterval) {
      sched_yield();
      state.last_yield = now;
    }
    return NO_ERROR;
  }
  Nanos deadline = now + static_cast<Nanos>(msec) * 1'000'000;
  Nanos early = state.latency + kCushion;
  if (early > kMaxEarly) early = kMaxEarly;
  Nanos wake = deadline - early;
  if (wake > now) {
    SleepUntil(wake);
    Nanos late = Now() - wake;
    // Learn the wake-up latency slowly, so one long stall does not make every wait spin.
    if (late < 4 * kMaxEarly) state.latency += (late - state.latency) / 8;
  }
  while (Now() < deadline) CpuRelax();
  return NO_ERROR;
}

}  // extern "C"
