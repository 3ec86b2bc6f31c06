// termios_registry.cpp - the table behind RestoreAllLines().
//
// The instance is constant-initialised (no guard variable, no constructor running late), so a
// signal arriving at any time finds a valid table. RestoreAll uses only atomics and tcsetattr,
// both async-signal-safe.
#include "line/termios_registry.h"

#include "line/line.h"

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

namespace mirravane {

namespace {
constinit TermiosRegistry registry;
}  // namespace

TermiosRegistry& TermiosRegistry::Instance() noexcept { return registry; }

int TermiosRegistry::Add(int fd, const termios& saved) noexcept {
  for (int i = 0; i < kSlots; ++i) {
    bool expected = false;
    if (slots_[i].taken.compare_exchange_strong(expected, true, std::memory_order_acquire)) {
      slots_[i].saved = saved;
      slots_[i].fd.store(fd, std::memory_order_release);
      return i;
    }
  }
  return -1;
}

void TermiosRegistry::Remove(int slot) noexcept {
  if (slot < 0 || slot >= kSlots) return;
  slots_[slot].fd.store(-1, std::memory_order_release);
  slots_[slot].taken.store(false, std::memory_order_release);
}

void TermiosRegistry::RestoreAll() noexcept {
  for (Slot& slot : slots_) {
    int fd = slot.fd.load(std::memory_order_acquire);
    if (fd >= 0) tcsetattr(fd, TCSANOW, &slot.saved);
  }
}

void RestoreAllLines() noexcept { TermiosRegistry::Instance().RestoreAll(); }

}  // namespace mirravane
