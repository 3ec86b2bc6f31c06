// process_groups.h - ending a remote program and everything it started, without waiting forever.
//
// A remote program runs as the leader of its own session and process group. Ending it sends
// SIGHUP and SIGTERM (and SIGCONT, so a stopped one can act on them) to the group, waits a
// grace time for the group to empty, then sends SIGKILL. The grace time is for a program that
// catches the signals to tidy up (half a second is plenty for that, and short enough for a
// person quitting); when what is left ignores both signals, nothing is waited for. Only
// async-signal-safe calls, so the fatal-signal path uses the same code as a normal close.
#pragma once

#include <sys/types.h>

namespace mirravane {

inline constexpr int kProcessGraceMs = 500;

struct ProcessGroup {
  pid_t leader = 0;
  bool leader_reaped = false;  // once reaped, the pid may be reused: only the group is signalled
};

// True when nothing of the group is left (the leader, if ours, is reaped here when it ended).
bool ProcessGroupGone(ProcessGroup* group) noexcept;

// Ends all count groups together: one shared grace time, then SIGKILL for what is left.
void EndProcessGroups(ProcessGroup* groups, int count, int grace_ms) noexcept;

}  // namespace mirravane
