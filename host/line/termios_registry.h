// termios_registry.h - the saved settings of every open device, for restoring on a signal.
//
// A fixed table of slots filled without locks or allocation, so that RestoreAll() may run in a
// signal handler at any moment. A device registers its descriptor and the settings it found;
// it unregisters before closing. The table is the one owner of this state in the process.
#pragma once

#include <termios.h>

#include <array>
#include <atomic>

namespace mirravane {

class TermiosRegistry {
 public:
  static TermiosRegistry& Instance() noexcept;

  // Returns the slot, or -1 when the table is full (the device is then restored only on close).
  int Add(int fd, const termios& saved) noexcept;
  void Remove(int slot) noexcept;
  void RestoreAll() noexcept;

  constexpr TermiosRegistry() = default;

 private:
  struct Slot {
    std::atomic<bool> taken{false};
    std::atomic<int> fd{-1};  // published after saved is written
    termios saved{};
  };
  static constexpr int kSlots = 16;
  std::array<Slot, kSlots> slots_{};
};

}  // namespace mirravane
