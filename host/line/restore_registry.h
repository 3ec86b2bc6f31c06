// restore_registry.h - what open lines changed outside the program, for putting back on any exit.
//
// Three fixed tables of slots, filled without locks or allocation so that RestoreAll() may run
// in a signal handler at any moment: the saved termios of each open device, the lock file each
// device holds, and the process group of each remote program. A line registers after it made
// the change and unregisters before undoing it itself. Each slot remembers the process that
// filled it, so a forked child that exits never undoes its parent's work. The first
// registration also hooks RestoreAll() into exit(). This is the one owner of that state.
#pragma once

#include <sys/types.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstddef>

namespace mirravane {

// A fixed table whose slots a signal handler may read while the program fills and frees them.
template <typename T, int N>
class SlotTable {
 public:
  // fill(T&) runs before the slot becomes visible; -1 when the table is full.
  template <typename Fill>
  int Add(Fill fill) noexcept {
    for (int i = 0; i < N; ++i) {
      int expected = kFree;
      if (slots_[i].state.compare_exchange_strong(expected, kFilling, std::memory_order_acquire)) {
        fill(slots_[i].value);
        slots_[i].owner = getpid();
        slots_[i].state.store(kReady, std::memory_order_release);
        return i;
      }
    }
    return -1;
  }
  void Remove(int slot) noexcept {
    if (slot < 0 || slot >= N) return;
    slots_[slot].state.store(kFilling, std::memory_order_release);  // hidden from handlers first
    slots_[slot].state.store(kFree, std::memory_order_release);
  }
  T* Get(int slot) noexcept { return slot >= 0 && slot < N ? &slots_[slot].value : nullptr; }
  // Calls f(T&) for each visible slot that this process filled.
  template <typename F>
  void ForEach(F f) noexcept {
    const pid_t self = getpid();
    for (Slot& slot : slots_) {
      if (slot.state.load(std::memory_order_acquire) == kReady && slot.owner == self) f(slot.value);
    }
  }

 private:
  static constexpr int kFree = 0, kFilling = 1, kReady = 2;
  struct Slot {
    std::atomic<int> state{kFree};
    pid_t owner = 0;
    T value{};
  };
  std::array<Slot, N> slots_{};
};

class RestoreRegistry {
 public:
  static RestoreRegistry& Instance() noexcept;

  // Each Add returns the slot, or -1 when its table is full (then only the line's own close
  // undoes the change).
  int AddTermios(int fd, const termios& saved) noexcept;
  void RemoveTermios(int slot) noexcept;

  // path is removed while it still holds exactly content (our own pid line).
  int AddLockFile(const char* path, const char* content) noexcept;
  void RemoveLockFile(int slot) noexcept;
  // Whether this process registered a lock file of this path.
  bool HoldsLockFile(const char* path) noexcept;

  // pid is the leader of the remote program's session and process group.
  int AddProcessGroup(pid_t pid) noexcept;
  // The leader was reaped: from now on only its group is signalled, never the pid itself.
  void MarkReaped(int slot) noexcept;
  void RemoveProcessGroup(int slot) noexcept;

  // Restores every device, removes every lock file, ends every remote program (waiting about
  // a second for them before killing them). Async-signal-safe.
  void RestoreAll() noexcept;

  constexpr RestoreRegistry() = default;

  static constexpr std::size_t kMaxLockPath = 4096;

 private:
  struct TermiosSlot {
    int fd = -1;
    termios saved{};
  };
  struct LockSlot {
    std::array<char, kMaxLockPath> path{};
    std::array<char, 16> content{};
  };
  struct GroupSlot {
    pid_t pid = 0;
    std::atomic<bool> reaped{false};
  };
  static constexpr int kSlots = 16;

  void HookExit() noexcept;

  SlotTable<TermiosSlot, kSlots> termios_{};
  SlotTable<LockSlot, kSlots> locks_{};
  SlotTable<GroupSlot, kSlots> groups_{};
  std::atomic<bool> exit_hooked_{false};
};

}  // namespace mirravane
