// sys_info.cpp - DosQuerySysInfo: the one system value programs here ask for, QSV_MS_COUNT.
//
// The count is the monotonic clock in milliseconds, cut to 32 bits as the platform's is, so a
// caller measures a span as the unsigned difference of two counts. A hook set by a test
// replaces the clock, the way the sleep hook replaces DosSleep's wait.
#include <os2ext.h>

#include <atomic>
#include <cstdint>
#include <ctime>

namespace {

struct ClockHook {
  OS2CLOCKHOOK hook;
  void* user;
};

std::atomic<ClockHook*> g_clock_hook{nullptr};
ClockHook g_clock_slots[2];
std::atomic<int> g_clock_slot{0};

ULONG MonotonicMs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  const std::uint64_t ms = static_cast<std::uint64_t>(t.tv_sec) * 1000u +
                           static_cast<std::uint64_t>(t.tv_nsec) / 1000000u;
  return static_cast<ULONG>(ms & 0xFFFFFFFFu);
}

}  // namespace

void Os2SetClockHook(OS2CLOCKHOOK hook, void* user) {
  if (hook == nullptr) {
    g_clock_hook.store(nullptr);
    return;
  }
  // Two slots, so a reader on another thread never sees a half-written hook.
  const int slot = g_clock_slot.fetch_xor(1) ^ 1;
  g_clock_slots[slot] = ClockHook{hook, user};
  g_clock_hook.store(&g_clock_slots[slot]);
}

extern "C" APIRET APIENTRY DosQuerySysInfo(ULONG iStart, ULONG iLast, PVOID pBuf, ULONG cbBuf) {
  if (iStart != QSV_MS_COUNT || iLast != QSV_MS_COUNT || pBuf == nullptr)
    return ERROR_INVALID_PARAMETER;
  if (cbBuf < sizeof(ULONG)) return ERROR_BUFFER_OVERFLOW;
  const ClockHook* h = g_clock_hook.load();
  *static_cast<ULONG*>(pBuf) = h != nullptr ? h->hook(h->user) : MonotonicMs();
  return NO_ERROR;
}
