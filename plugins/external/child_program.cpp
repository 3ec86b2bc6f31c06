/*
 * child_program.cpp - posix_spawn with a socket pair and a pipe, non-blocking ends, poll.
 *
 * The descriptors are made close-on-exec, so only the three the program's file actions put at
 * 0, 1 and 2 reach it, and every other descriptor from 3 up is closed in it too. The socket pair
 * lets us write with MSG_NOSIGNAL: a program that has gone never raises SIGPIPE in the host.
 * posix_spawn reports a program that cannot be run (missing, not allowed) as its result, so
 * that is told apart from a program that ran and failed.
 */
#include "child_program.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "one_line.h"

extern char** environ;

static const int kLineBuffer = 32768;

static void CloseFd(int* fd) {
  if (*fd >= 0) close(*fd);
  *fd = -1;
}

static BOOL NonBlocking(int fd) {
  int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

static void SpawnReason(const char* program, int err, CHAR reason[CHILD_REASON_LEN]) {
  if (err == ENOENT)
    Say(reason, CHILD_REASON_LEN, "%.50s: no such program", program);
  else if (err == EACCES)
    Say(reason, CHILD_REASON_LEN, "%.50s: not allowed to run it", program);
  else
    Say(reason, CHILD_REASON_LEN, "%.40s: cannot run it: %.23s", program, strerror(err));
}

BOOL ChildStart(PCHILD_PROGRAM pc, const char* const* argv, const char* dir,
                CHAR reason[CHILD_REASON_LEN]) {
  int line[2], err[2];
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  sigset_t none, all;
  pid_t pid;
  int rc;

  memset(pc, 0, sizeof *pc);
  pc->fdLine = pc->fdErr = -1;
  reason[0] = '\0';
  if (argv == NULL || argv[0] == NULL || argv[0][0] == '\0') {
    Say(reason, CHILD_REASON_LEN, "no program named");
    return FALSE;
  }
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, line) != 0) {
    Say(reason, CHILD_REASON_LEN, "cannot make the program's line: %.40s", strerror(errno));
    return FALSE;
  }
  if (pipe2(err, O_CLOEXEC) != 0) {
    Say(reason, CHILD_REASON_LEN, "cannot make the program's pipe: %.40s", strerror(errno));
    close(line[0]);
    close(line[1]);
    return FALSE;
  }

  /* A small buffer between the program and us: what it counts as sent is then close to what
   * reached the line, however slow the line is. */
  setsockopt(line[0], SOL_SOCKET, SO_SNDBUF, &kLineBuffer, sizeof kLineBuffer);
  setsockopt(line[1], SOL_SOCKET, SO_SNDBUF, &kLineBuffer, sizeof kLineBuffer);

  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, line[1], 0);
  posix_spawn_file_actions_adddup2(&actions, line[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  if (dir != NULL) posix_spawn_file_actions_addchdir_np(&actions, dir);
  posix_spawnattr_init(&attr);
  sigemptyset(&none);
  sigfillset(&all);
  sigdelset(&all, SIGKILL);
  sigdelset(&all, SIGSTOP);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr,
                           POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  if (strchr(argv[0], '/') != NULL)
    rc = posix_spawn(&pid, argv[0], &actions, &attr, (char* const*)argv, environ);
  else
    rc = posix_spawnp(&pid, argv[0], &actions, &attr, (char* const*)argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  close(line[1]);
  close(err[1]);
  if (rc != 0) {
    close(line[0]);
    close(err[0]);
    SpawnReason(argv[0], rc, reason);
    return FALSE;
  }
  pc->pid = (int)pid;
  pc->fdLine = line[0];
  pc->fdErr = err[0];
  NonBlocking(pc->fdLine);
  NonBlocking(pc->fdErr);
  return TRUE;
}

LONG ChildRead(PCHILD_PROGRAM pc, ULONG which, PVOID buffer, ULONG cb) {
  int* fd = which == CHILD_ERR ? &pc->fdErr : &pc->fdLine;
  ssize_t n;

  if (*fd < 0) return -1;
  do n = read(*fd, buffer, cb);
  while (n < 0 && errno == EINTR);
  if (n > 0) return (LONG)n;
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
  /* The end of that stream. Standard error's descriptor is no longer needed; the line's stays
   * open while the program may still read what we write. */
  if (which == CHILD_ERR) CloseFd(fd);
  return -1;
}

LONG ChildWrite(PCHILD_PROGRAM pc, const void* data, ULONG cb) {
  ssize_t n;
  if (pc->fdLine < 0) return -1;
  do n = send(pc->fdLine, data, cb, MSG_NOSIGNAL | MSG_DONTWAIT);
  while (n < 0 && errno == EINTR);
  if (n >= 0) return (LONG)n;
  if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
  return -1;
}

BOOL ChildWaitReady(PCHILD_PROGRAM pc, BOOL fOutput, BOOL fInput, ULONG msec) {
  struct pollfd fds[2];
  nfds_t n = 0;
  if (pc->fdLine >= 0 && (fOutput || fInput)) {
    fds[n].fd = pc->fdLine;
    fds[n].events = (short)((fOutput ? POLLIN : 0) | (fInput ? POLLOUT : 0));
    fds[n++].revents = 0;
  }
  if (pc->fdErr >= 0) {
    fds[n].fd = pc->fdErr;
    fds[n].events = POLLIN;
    fds[n++].revents = 0;
  }
  if (n == 0) {
    if (msec > 0) poll(NULL, 0, (int)msec);
    return FALSE;
  }
  return poll(fds, n, (int)msec) > 0;
}

static void TakeStatus(PCHILD_PROGRAM pc, int status) {
  pc->fExited = TRUE;
  if (WIFEXITED(status)) {
    pc->exitCode = WEXITSTATUS(status);
  } else {
    pc->exitCode = -1;
    pc->exitSignal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  }
}

/* Whether the program has ended, without collecting it: while its exit is not collected its
 * process id, and so its group's, cannot be reused, so signalling the group is safe. */
static BOOL Ended(PCHILD_PROGRAM pc) {
  siginfo_t info;
  memset(&info, 0, sizeof info);
  if (waitid(P_PID, (id_t)pc->pid, &info, WEXITED | WNOHANG | WNOWAIT) != 0)
    return errno != EINTR; /* not ours to collect any more: gone */
  return info.si_pid == pc->pid;
}

/* Collects the ended program; what it left running in its group is asked to end first. */
static void Collect(PCHILD_PROGRAM pc, int sig) {
  int status;
  pid_t r;
  kill(-pc->pid, sig);
  do r = waitpid(pc->pid, &status, 0);
  while (r < 0 && errno == EINTR);
  if (r == pc->pid) {
    TakeStatus(pc, status);
  } else { /* someone else collected it: ended, how unknown */
    pc->fExited = TRUE;
    pc->exitCode = -1;
    pc->exitSignal = 0;
  }
}

BOOL ChildExited(PCHILD_PROGRAM pc) {
  if (pc->fExited || pc->pid == 0) return TRUE;
  if (Ended(pc)) Collect(pc, SIGTERM);
  return pc->fExited;
}

static ULONG NowMs(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (ULONG)(ts.tv_sec * 1000 + ts.tv_nsec / 1000000);
}

/* Reads and drops what the program still writes, so it is never held up writing while it
 * ends. */
static void DropOutput(PCHILD_PROGRAM pc) {
  char buffer[4096];
  while (ChildRead(pc, CHILD_OUT, buffer, sizeof buffer) > 0) {
  }
  while (ChildRead(pc, CHILD_ERR, buffer, sizeof buffer) > 0) {
  }
}

BOOL ChildFinish(PCHILD_PROGRAM pc, ULONG msec) {
  ULONG start;
  if (pc->pid == 0 || pc->fExited) return TRUE;
  if (pc->fdLine >= 0) shutdown(pc->fdLine, SHUT_WR);
  start = NowMs();
  while (!Ended(pc) && NowMs() - start < msec) {
    DropOutput(pc);
    poll(NULL, 0, 10);
  }
  return ChildExited(pc);
}

void ChildStop(PCHILD_PROGRAM pc, ULONG graceMs) {
  ULONG start;
  if (pc->pid == 0 || pc->fExited) return;
  /* The group, so what the program started ends too. */
  kill(-pc->pid, SIGTERM);
  start = NowMs();
  while (!Ended(pc) && NowMs() - start < graceMs) {
    DropOutput(pc);
    poll(NULL, 0, 10);
  }
  kill(-pc->pid, SIGKILL);
  Collect(pc, SIGKILL);
}

void ChildClose(PCHILD_PROGRAM pc) {
  if (pc->pid != 0 && !ChildExited(pc)) ChildStop(pc, 1000);
  CloseFd(&pc->fdLine);
  CloseFd(&pc->fdErr);
}

void ChildExitText(const CHILD_PROGRAM* pc, CHAR* text, ULONG cb) {
  if (!pc->fExited)
    Say(text, cb, "is still running");
  else if (pc->exitCode >= 0)
    Say(text, cb, "ended with status %d", pc->exitCode);
  else if (pc->exitSignal > 0)
    Say(text, cb, "was ended by signal %d", pc->exitSignal);
  else
    Say(text, cb, "ended");
}
