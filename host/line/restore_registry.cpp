// restore_registry.cpp - the tables behind RestoreAllLines().
//
// The instance is constant-initialised (no guard variable, no constructor running late), so a
// signal arriving at any time finds valid tables. RestoreAll uses only atomics, tcsetattr,
// the lock file removal and the calls of process_groups.cpp, all async-signal-safe.
#include "line/restore_registry.h"

#include "line/line.h"
#include "line/lock_file.h"
#include "line/process_groups.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

namespace mirravane {

namespace {

constinit RestoreRegistry registry;

// Copies text into a fixed buffer; false (and nothing usable) when it does not fit.
template <std::size_t N>
bool CopyText(std::array<char, N>& out, const char* text) noexcept {
  std::size_t n = std::strlen(text);
  if (n >= N) {
    out[0] = '\0';
    return false;
  }
  std::memcpy(out.data(), text, n + 1);
  return true;
}

}  // namespace

RestoreRegistry& RestoreRegistry::Instance() noexcept { return registry; }

void RestoreRegistry::HookExit() noexcept {
  if (!exit_hooked_.exchange(true)) std::atexit([] { RestoreAllLines(); });
}

int RestoreRegistry::AddTermios(int fd, const termios& saved) noexcept {
  HookExit();
  return termios_.Add([&](TermiosSlot& slot) {
    slot.fd = fd;
    slot.saved = saved;
  });
}

void RestoreRegistry::RemoveTermios(int slot) noexcept { termios_.Remove(slot); }

int RestoreRegistry::AddLockFile(const char* path, const char* content) noexcept {
  HookExit();
  return locks_.Add([&](LockSlot& slot) {
    if (!CopyText(slot.path, path) || !CopyText(slot.content, content)) slot.path[0] = '\0';
  });
}

void RestoreRegistry::RemoveLockFile(int slot) noexcept { locks_.Remove(slot); }

bool RestoreRegistry::HoldsLockFile(const char* path) noexcept {
  bool found = false;
  locks_.ForEach(
      [&](LockSlot& slot) { found = found || std::strcmp(slot.path.data(), path) == 0; });
  return found;
}

int RestoreRegistry::AddProcessGroup(pid_t pid) noexcept {
  HookExit();
  return groups_.Add([&](GroupSlot& slot) {
    slot.pid = pid;
    slot.reaped.store(false, std::memory_order_relaxed);
  });
}

void RestoreRegistry::MarkReaped(int slot) noexcept {
  if (GroupSlot* group = groups_.Get(slot)) group->reaped.store(true, std::memory_order_release);
}

void RestoreRegistry::RemoveProcessGroup(int slot) noexcept { groups_.Remove(slot); }

void RestoreRegistry::RestoreAll() noexcept {
  const int saved_errno = errno;
  termios_.ForEach([](TermiosSlot& slot) { tcsetattr(slot.fd, TCSANOW, &slot.saved); });
  locks_.ForEach(
      [](LockSlot& slot) { RemoveLockFileIfOurs(slot.path.data(), slot.content.data()); });
  std::array<ProcessGroup, kSlots> groups{};
  int count = 0;
  groups_.ForEach([&](GroupSlot& slot) {
    groups[static_cast<std::size_t>(count++)] = {slot.pid,
                                                 slot.reaped.load(std::memory_order_acquire)};
  });
  EndProcessGroups(groups.data(), count, kProcessGraceMs);
  errno = saved_errno;
}

void RestoreAllLines() noexcept { RestoreRegistry::Instance().RestoreAll(); }

}  // namespace mirravane
