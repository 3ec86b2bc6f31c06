// stop_signals.cpp - the handlers behind StopSignal, StopWakeFd and the immediate way out.
//
// The record is a few lock-free atomics and a non-blocking pipe, set up before any handler is
// installed, so a handler finds them valid at any moment. A handler writes one byte into the
// pipe (which may be full: the byte only needs to be there once) and arms alarm() as the
// watchdog of a watched stop; the SIGALRM handler takes the immediate way out. The pipe is also
// one of DosSleep's wake descriptors, so a plug-in sleeping out a long delay between two bytes
// returns at once to the pass in which the host cancels.
#include "signals/stop_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <ctime>

#include <os2ext.h>

#include "line/line.h"
#include "log/session_log.h"

namespace mirravane {
namespace {

// SIGUSR1 and SIGUSR2 mean nothing to this program; their default action would end it without
// putting anything back, so they end it the way the others do.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGABRT, SIGILL};
// How long a watched stop may take to end the program before the handler ends it.
constexpr unsigned kStopGraceS = 3;
// A second stop signal this long after the first ends the program at once; one sooner is the
// same request again (timeout(1) signals the program and then its whole process group).
constexpr std::int64_t kRepeatNs = 1'000'000'000;

struct SignalRecord {
  std::atomic<int> first{0};              // the first stop signal
  std::atomic<std::int64_t> first_ns{0};  // when it came, on the monotonic clock
  std::atomic<bool> watched{false};
  int wake_read = -1;
  int wake_write = -1;
};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free &&
              std::atomic<std::int64_t>::is_always_lock_free);

constinit SignalRecord g_record;

SignalRecord& Record() { return g_record; }

void WriteText(const char* text) {
  std::size_t n = std::strlen(text);
  while (n > 0) {
    ssize_t w = write(STDERR_FILENO, text, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    text += w;
    n -= static_cast<std::size_t>(w);
  }
}

const char* NameOf(int sig) {
  switch (sig) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    case SIGQUIT:
      return "SIGQUIT";
    case SIGUSR1:
      return "SIGUSR1";
    case SIGUSR2:
      return "SIGUSR2";
    default:
      return "a signal";
  }
}

[[noreturn]] void EndNow(int sig) {
  RestoreEverything();
  if (isatty(STDERR_FILENO)) WriteText("\n");  // after a ^C or a line the program left open
  WriteText("mirravane: stopped by ");
  WriteText(NameOf(sig));
  WriteText("\n");
  _exit(128 + sig);
}

std::int64_t MonotonicNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

void OnStop(int sig) {
  SignalRecord& r = Record();
  int saved = errno;
  int expected = 0;
  const bool first = r.first.compare_exchange_strong(expected, sig);
  if (first) r.first_ns.store(MonotonicNs());
  if (!r.watched.load()) EndNow(r.first.load());
  if (!first && MonotonicNs() - r.first_ns.load() >= kRepeatNs) EndNow(r.first.load());
  const char byte = 1;
  if (write(r.wake_write, &byte, 1) < 0) {
  }  // a full pipe already says it
  errno = saved;
  alarm(kStopGraceS);
}

void OnAlarm(int) {
  int sig = Record().first.load();
  if (sig != 0) EndNow(sig);
}

void OnCrash(int sig) {
  RestoreEverything();
  signal(sig, SIG_DFL);
  raise(sig);
}

void Install(int sig, void (*handler)(int), int flags) {
  struct sigaction sa = {};
  sa.sa_handler = handler;
  sa.sa_flags = flags;
  sigemptyset(&sa.sa_mask);
  for (int s : kStopSignals) sigaddset(&sa.sa_mask, s);
  sigaddset(&sa.sa_mask, SIGALRM);
  sigaction(sig, &sa, nullptr);
}

void InstallStopHandlers(bool restart) {
  for (int sig : kStopSignals) Install(sig, OnStop, restart ? SA_RESTART : 0);
}

}  // namespace

void InstallStopSignals() {
  SignalRecord& r = Record();
  if (r.wake_read < 0) {
    int fds[2];
    if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
      r.wake_read = fds[0];
      r.wake_write = fds[1];
      // A plug-in's pause (DosSleep) ends when a watched stop comes, so the next pass sees it.
      Os2AddSleepWakeFd(r.wake_read);
    }
  }
  InstallStopHandlers(true);
  Install(SIGALRM, OnAlarm, 0);
  for (int sig : kCrashSignals) Install(sig, OnCrash, SA_RESETHAND);
  signal(SIGPIPE, SIG_IGN);
}

int StopSignal() { return Record().first.load(); }

int StopWakeFd() { return Record().wake_read; }

std::string SignalName(int sig) { return NameOf(sig); }

namespace {

// What the layers above put back on every way out, in the order they were added.
constexpr int kMaxRestoreHooks = 4;
std::atomic<void (*)() noexcept> g_restore_hooks[kMaxRestoreHooks];

}  // namespace

void AddRestoreHook(void (*hook)() noexcept) {
  for (auto& slot : g_restore_hooks) {
    void (*empty)() noexcept = nullptr;
    if (slot.load() == hook || slot.compare_exchange_strong(empty, hook)) return;
  }
}

void RestoreEverything() noexcept {
  FlushAllLogs();
  RestoreAllLines();
  for (auto& slot : g_restore_hooks)
    if (void (*hook)() noexcept = slot.load()) hook();
}

StopWatch::StopWatch() {
  Record().watched.store(true);
  InstallStopHandlers(false);
  // A stop that came before the watch began is already past its chance to be deferred.
  if (StopSignal() != 0) alarm(kStopGraceS);
}

StopWatch::~StopWatch() {
  InstallStopHandlers(true);
  Record().watched.store(false);
}

}  // namespace mirravane
