// stop_signals.h - the signals that end mirravane, and what every way out puts back.
//
// SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1 and SIGUSR2 are stop signals. While a StopWatch
// lives (a batch upload, whose every wait watches StopWakeFd), a stop signal only records itself
// and wakes those waits; the host then cancels, writes out what it received and exits with 128 +
// the signal. Without a watch, on another stop signal a second or more after the first, or when
// a watched stop has not ended the program within a few seconds, the handler ends it itself with
// async-signal-safe calls only: the session logs written out, the lines and the terminal
// restored (lock files removed, exec programs ended), one line on stderr, exit 128 + the signal.
// Crash signals restore the same way and then take their default action. The state behind this
// is the process's one record of signals received.
#pragma once

#include <string>

namespace mirravane {

// Installs the handlers; call once, early in main. SIGPIPE is ignored (a closed pipe is an EPIPE
// the writer reports).
void InstallStopSignals();

// The first stop signal received since the program started, 0 for none.
int StopSignal();
// A descriptor that is readable once a stop signal has come; poll it beside what a wait waits on.
// InstallStopSignals registers it with DosSleep (Os2AddSleepWakeFd), so a plug-in's pause ends.
int StopWakeFd();
// "SIGTERM", "SIGINT", "SIGUSR1", ... for messages.
std::string SignalName(int sig);

// Puts back the lines, writes out the session logs, then runs the restore hooks (the
// terminal's); async-signal-safe. The immediate way out calls it; main calls it too before it
// exits after a stop.
void RestoreEverything() noexcept;
// Adds an async-signal-safe function that RestoreEverything runs (a few at most; the same one
// once): how the layers above this one, the presentation, put back what they changed.
void AddRestoreHook(void (*hook)() noexcept);

// While alive, stop signals are left to the host (see above), and they interrupt blocking system
// calls (EINTR) instead of restarting them, so a wait the host cannot poll (opening a FIFO that
// has no writer) ends too. Not nested.
class StopWatch {
 public:
  StopWatch();
  ~StopWatch();
  StopWatch(const StopWatch&) = delete;
  StopWatch& operator=(const StopWatch&) = delete;
};

}  // namespace mirravane
