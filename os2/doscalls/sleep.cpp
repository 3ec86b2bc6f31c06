// sleep.cpp - DosSleep: the pace of an upload is this call, so it is as exact as Linux allows.
//
// The wait never ends before its deadline on the monotonic clock, and a signal that interrupts
// it resumes for the rest of the time. The thread's timer slack is lowered to 1 ns, and it
// sleeps in the kernel until the deadline less a margin: the median of the wake-up lateness
// it has seen in its last pauses. Half the wake-ups then come just after the deadline and need
// no waiting awake; the others come a little early and wait out the last microseconds awake.
// This keeps the pause within some 10 us of exact at about the cost of one kernel sleep, where
// sleeping to the deadline itself would add the whole wake-up latency (30-60 us on a virtual
// machine) and waking well before it to spin the rest costs 15-20 us of CPU per pause.
// 0 ms gives up the time slice, at most every 50 us (a slice is milliseconds long, and the
// system call itself would otherwise dominate a loop of DosSleep(0)). A hook set by a test
// replaces the wait. While the host has registered wake descriptors, the kernel sleep is a
// ppoll on them instead, and one becoming readable ends the pause (see os2ext.h for the rule
// that keeps input nobody reads from ending every pause).
#include <os2ext.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <ctime>

#include <poll.h>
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

// A registered wake descriptor, and how many pauses in a row it has ended without having been
// seen not readable at the start of one.
struct WakeSlot {
  std::atomic<int> fd{-1};
  std::atomic<int> repeats{0};
};
WakeSlot g_wake[OS2_SLEEP_WAKE_MAX];

constexpr Nanos kYieldInterval = 50'000;
constexpr Nanos kInitialMargin = 20'000;
constexpr Nanos kMaxMargin = 200'000;  // never wait awake longer than this
// The margin is the median lateness of the last kSamples wake-ups (of all of them while there
// are fewer): one wake-up in two comes early and waits awake, a few microseconds on average,
// and the other ends as close after the deadline. A lower quantile saves those microseconds
// of CPU but ends each pause later on average (12-14 us instead of 6-8 on a virtual machine).
constexpr std::size_t kSamples = 32;
constexpr std::size_t kQuantile = kSamples / 2;

Nanos Now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<Nanos>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

timespec ToTimespec(Nanos n) {
  return timespec{static_cast<time_t>(n / 1'000'000'000), static_cast<long>(n % 1'000'000'000)};
}

// A thread's first DosSleep lowers its timer slack; the state then lives as long as the thread.
class ThreadSleep {
 public:
  ThreadSleep() { prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL); }

  // How long before a deadline to ask the kernel to wake this thread.
  Nanos margin() const { return margin_; }

  // How late the kernel woke the thread after the time it was asked for. A stall far beyond
  // any wake-up latency (the machine was busy) says nothing about the next wake-up.
  void NoteLateness(Nanos late) {
    if (late < 0 || late > 4 * kMaxMargin) return;
    late_[next_] = late;
    next_ = (next_ + 1) % kSamples;
    if (seen_ < kSamples) ++seen_;
    std::array<Nanos, kSamples> sorted = late_;
    const auto nth = sorted.begin() + seen_ * kQuantile / kSamples;
    std::nth_element(sorted.begin(), nth, sorted.begin() + seen_);
    margin_ = std::min(*nth, kMaxMargin);
  }

  Nanos last_yield = 0;

 private:
  std::array<Nanos, kSamples> late_{};
  std::size_t next_ = 0;
  std::size_t seen_ = 0;
  Nanos margin_ = kInitialMargin;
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

constexpr short kHungUp = POLLHUP | POLLERR | POLLNVAL;

// The wake descriptors to wait on in this pause, in *fds with their slots in *slots; true when
// one of them ends the pause before it begins.
bool GatherWakeFds(pollfd* fds, WakeSlot** slots, nfds_t* count) {
  pollfd all[OS2_SLEEP_WAKE_MAX];
  WakeSlot* all_slots[OS2_SLEEP_WAKE_MAX];
  nfds_t n = 0;
  for (WakeSlot& slot : g_wake) {
    int fd = slot.fd.load();
    if (fd < 0) continue;
    all[n] = {fd, POLLIN, 0};
    all_slots[n++] = &slot;
  }
  *count = 0;
  if (n == 0) return false;
  while (poll(all, n, 0) < 0 && errno == EINTR) {
  }
  for (nfds_t i = 0; i < n; ++i) {
    WakeSlot& slot = *all_slots[i];
    if (all[i].revents & POLLIN) {
      if (slot.repeats.load() >= OS2_SLEEP_WAKE_REPEATS) continue;  // nobody reads it
      slot.repeats.fetch_add(1);
      return true;
    }
    if (all[i].revents & kHungUp) continue;
    slot.repeats.store(0);
    fds[*count] = all[i];
    slots[(*count)++] = &slot;
  }
  return false;
}

// Sleeps in the kernel until `until` or until one of fds is readable (true then), resuming
// after signals. A descriptor that hangs up meanwhile is waited on no more.
bool SleepUntilWoken(Nanos until, pollfd* fds, WakeSlot** slots, nfds_t count) {
  for (;;) {
    Nanos left = until - Now();
    if (left <= 0) return false;
    timespec t = ToTimespec(left);
    int n = ppoll(fds, count, &t, nullptr);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {  // cannot happen with valid arguments; sleep the plain way
      SleepUntil(until);
      return false;
    }
    if (n == 0) return false;
    for (nfds_t i = 0; i < count; ++i) {
      if (fds[i].revents & POLLIN) {
        slots[i]->repeats.fetch_add(1);
        return true;
      }
      if (fds[i].revents & kHungUp) fds[i].fd = -1;  // poll skips negative descriptors
    }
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

BOOL Os2AddSleepWakeFd(int fd) {
  if (fd < 0) return FALSE;
  for (WakeSlot& slot : g_wake)
    if (slot.fd.load() == fd) return TRUE;
  for (WakeSlot& slot : g_wake) {
    int expected = -1;
    if (!slot.fd.compare_exchange_strong(expected, fd)) continue;
    slot.repeats.store(0);
    return TRUE;
  }
  return FALSE;
}

BOOL Os2RemoveSleepWakeFd(int fd) {
  if (fd < 0) return FALSE;
  for (WakeSlot& slot : g_wake) {
    int expected = fd;
    if (slot.fd.compare_exchange_strong(expected, -1)) return TRUE;
  }
  return FALSE;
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
  pollfd fds[OS2_SLEEP_WAKE_MAX];
  WakeSlot* slots[OS2_SLEEP_WAKE_MAX];
  nfds_t wake_fds = 0;
  if (GatherWakeFds(fds, slots, &wake_fds)) return ERROR_INTERRUPT;
  Nanos deadline = now + static_cast<Nanos>(msec) * 1'000'000;
  Nanos wake = deadline - state.margin();
  if (wake > now) {
    if (wake_fds == 0)
      SleepUntil(wake);
    else if (SleepUntilWoken(wake, fds, slots, wake_fds))
      return ERROR_INTERRUPT;
    now = Now();
    state.NoteLateness(now - wake);
  }
  while (now < deadline) {
    CpuRelax();
    now = Now();
  }
  return NO_ERROR;
}

}  // extern "C"
