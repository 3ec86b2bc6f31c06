// process_groups.cpp - SIGHUP and SIGTERM to each group, a shared grace time, then SIGKILL.
//
// Called from destructors and from fatal-signal handlers alike: only system calls (kill,
// waitpid, open, read, getdents64, clock_gettime, nanosleep), no allocation, and errno is left
// as it was found. kill(-group, 0) still finds members that died but wait for a reaper that
// is not us (orphans on their way to init), so /proc decides whether a live one is left. The
// grace time is for programs that catch the signals to tidy up; members that ignore both
// (their /proc status says so) get none: SIGKILL follows as soon as only they are left.
#include "line/process_groups.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstddef>
#include <cstring>

namespace mirravane {

namespace {

long NowMs() noexcept {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000L + t.tv_nsec / 1000000L;
}

void Nap() noexcept {
  timespec t{0, 5 * 1000 * 1000};
  nanosleep(&t, nullptr);
}

// The decimal digits of text as a number; -1 when text is not a decimal number.
long Number(const char* text, const char* end) noexcept {
  if (text == end) return -1;
  long n = 0;
  for (; text < end; ++text) {
    if (*text < '0' || *text > '9') return -1;
    n = n * 10 + (*text - '0');
  }
  return n;
}

// The hexadecimal mask after "\nName:\t" in a /proc/PID/status text; 0 when absent.
unsigned long long Mask(const char* status, const char* name) noexcept {
  const char* at = std::strstr(status, name);
  if (at == nullptr) return 0;
  at += std::strlen(name);
  while (*at == ' ' || *at == '\t') ++at;
  unsigned long long mask = 0;
  for (;; ++at) {
    int digit = *at >= '0' && *at <= '9'   ? *at - '0'
                : *at >= 'a' && *at <= 'f' ? *at - 'a' + 10
                                           : -1;
    if (digit < 0) return mask;
    mask = mask << 4 | static_cast<unsigned>(digit);
  }
}

// /proc/PID/FILE read into buf (at most size - 1 bytes, terminated); false when it cannot be
// (the process gone meanwhile). No allocation: this runs on the way out after a signal too.
bool ReadProcFile(int proc, const char* pid, const char* file, char* buf,
                  std::size_t size) noexcept {
  char path[32];
  const std::size_t len = std::strlen(pid), file_len = std::strlen(file);
  if (len + 1 + file_len + 1 > sizeof path) return false;
  std::memcpy(path, pid, len);
  path[len] = '/';
  std::memcpy(path + len + 1, file, file_len + 1);
  int fd = openat(proc, path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  ssize_t n = read(fd, buf, size - 1);
  close(fd);
  if (n <= 0) return false;
  buf[n] = '\0';
  return true;
}

// Whether the process ignores both SIGHUP and SIGTERM, as /proc/PID/status shows: then it
// stays whatever the grace time, and waiting for it is no use. False when unknown.
bool Deaf(int proc, const char* pid) noexcept {
  char status[4096];
  if (!ReadProcFile(proc, pid, "status", status, sizeof status)) return false;
  // Ignored only: a program blocks signals for a moment around its critical work (a shell
  // around fork), and acts on them once it unblocks them.
  const unsigned long long deaf = Mask(status, "\nSigIgn:");
  const unsigned long long both = 1ULL << (SIGHUP - 1) | 1ULL << (SIGTERM - 1);
  return (deaf & both) == both;
}

enum class Members { kNone, kDeaf, kMayEnd };  // none live; all live ones deaf; some may end

// What /proc/PID/stat shows of a process: whether it is a live member of group pgid.
bool LiveMember(int proc, const char* pid, pid_t pgid) noexcept {
  char stat[512];
  if (!ReadProcFile(proc, pid, "stat", stat, sizeof stat)) return false;
  // "PID (comm) S PPID PGRP ...": comm may hold anything, so look after its last ')'.
  const char* p = std::strrchr(stat, ')');
  if (p == nullptr || p[1] != ' ' || p[2] == '\0') return false;
  const char state = p[2];
  p += 3;
  for (int field = 0; field < 2; ++field) {  // past " PPID" to " PGRP"
    if (*p != ' ') return false;
    const char* start = ++p;
    while (*p >= '0' && *p <= '9') ++p;
    if (field == 1) return Number(start, p) == pgid && state != 'Z' && state != 'X';
  }
  return false;
}

// The live members of group pgid as /proc shows them; kMayEnd also when it cannot tell.
Members GroupMembers(pid_t pgid) noexcept {
  int proc = open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (proc < 0) return Members::kMayEnd;
  alignas(dirent64) char buffer[4096];
  Members found = Members::kNone;
  for (ssize_t n; found != Members::kMayEnd && (n = getdents64(proc, buffer, sizeof buffer)) > 0;) {
    for (ssize_t at = 0; found != Members::kMayEnd && at < n;) {
      dirent64 entry;
      std::memcpy(&entry, buffer + at, std::min<std::size_t>(sizeof entry, n - at));
      const char* name = buffer + at + offsetof(dirent64, d_name);
      at += entry.d_reclen;
      if (Number(name, name + std::strlen(name)) <= 0 || !LiveMember(proc, name, pgid)) continue;
      found = Deaf(proc, name) ? Members::kDeaf : Members::kMayEnd;
    }
  }
  close(proc);
  return found;
}

// True unless /proc shows no live process in the group; true also when it cannot tell.
bool GroupHasLiveMember(pid_t pgid) noexcept { return GroupMembers(pgid) != Members::kNone; }

// Whether a group that is not gone yet may still end of its own accord: a member that has not
// died but will not, being deaf to SIGHUP and SIGTERM, is worth no wait.
bool MayEnd(ProcessGroup* group) noexcept {
  if (ProcessGroupGone(group)) return false;
  return GroupMembers(group->leader) != Members::kDeaf;
}

void Signal(const ProcessGroup& group, int sig) noexcept {
  kill(-group.leader, sig);
  // Before the child's setsid the group does not exist yet; once reaped, the pid is not ours.
  if (!group.leader_reaped) kill(group.leader, sig);
}

// Waits until every group is gone or until_ms; true when all are gone. With stop_when_deaf,
// also stops (false) once what is left of every group is deaf to the signals sent.
bool WaitGone(ProcessGroup* groups, int count, long until_ms, bool stop_when_deaf) noexcept {
  for (;;) {
    bool all = true, may_end = false;
    for (int i = 0; i < count; ++i) {
      const bool gone = ProcessGroupGone(&groups[i]);
      all = all && gone;
      if (!gone && stop_when_deaf) may_end = may_end || MayEnd(&groups[i]);
    }
    if (all) return true;
    if (stop_when_deaf && !may_end) return false;
    if (NowMs() >= until_ms) return false;
    Nap();
  }
}

}  // namespace

bool ProcessGroupGone(ProcessGroup* group) noexcept {
  if (group->leader <= 0) return true;
  const int saved = errno;
  if (!group->leader_reaped) {
    pid_t r;
    do r = waitpid(group->leader, nullptr, WNOHANG);
    while (r < 0 && errno == EINTR);
    if (r == group->leader || (r < 0 && errno == ECHILD)) group->leader_reaped = true;
  }
  bool gone = group->leader_reaped && ((kill(-group->leader, 0) != 0 && errno == ESRCH) ||
                                       !GroupHasLiveMember(group->leader));
  errno = saved;
  return gone;
}

void EndProcessGroups(ProcessGroup* groups, int count, int grace_ms) noexcept {
  const int saved = errno;
  bool any = false;
  for (int i = 0; i < count; ++i) {
    if (ProcessGroupGone(&groups[i])) continue;
    any = true;
    Signal(groups[i], SIGHUP);
    Signal(groups[i], SIGTERM);
    Signal(groups[i], SIGCONT);
  }
  if (any && !WaitGone(groups, count, NowMs() + grace_ms, true)) {
    for (int i = 0; i < count; ++i) {
      if (!ProcessGroupGone(&groups[i])) Signal(groups[i], SIGKILL);
    }
    WaitGone(groups, count, NowMs() + grace_ms, false);  // for the kernel to finish the kill
  }
  errno = saved;
}

}  // namespace mirravane
