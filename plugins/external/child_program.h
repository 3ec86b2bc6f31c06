/*
 * child_program.h - a program run with its standard streams on descriptors of our own.
 *
 * The program gets one end of a socket pair as its standard input and output (a stream that
 * goes both ways, as a line does) and a pipe as its standard error; it runs in a process group
 * of its own, with the signals at their defaults and no other descriptor of ours. Our ends are
 * non-blocking, so the caller moves bytes when they are there and never waits on the program.
 * Nothing here runs a shell: the program and its arguments are the words given, as they are.
 * Stopping it asks the whole group to end, waits a grace time and then kills what is left, so a
 * stop always ends; the exit is always collected, so no process is left behind.
 */
#ifndef CHILD_PROGRAM_H
#define CHILD_PROGRAM_H

#include <os2.h>

#define CHILD_REASON_LEN 80

typedef struct _CHILD_PROGRAM {
  int pid;        /* 0 when none runs */
  int fdLine;     /* our end of the program's standard input and output; -1 when closed */
  int fdErr;      /* the read end of its standard error; -1 once it has ended */
  BOOL fExited;   /* its exit has been collected */
  int exitCode;   /* with fExited: its exit status, or -1 when a signal ended it */
  int exitSignal; /* with fExited and exitCode -1: the signal */
} CHILD_PROGRAM, *PCHILD_PROGRAM;

/* Starts argv[0] (searched in PATH when it holds no '/') with the NULL-terminated argv, in
 * folder dir (NULL: ours). TRUE when it runs; FALSE with one line in reason saying why not
 * ("sz: no such program"). */
BOOL ChildStart(PCHILD_PROGRAM pc, const char* const* argv, const char* dir,
                CHAR reason[CHILD_REASON_LEN]);

/* Reads what the program wrote on its output (which CHILD_OUT) or error (CHILD_ERR) without
 * waiting: the count of bytes, 0 when nothing waits, -1 when that stream has ended. */
#define CHILD_OUT 0
#define CHILD_ERR 1
LONG ChildRead(PCHILD_PROGRAM pc, ULONG which, PVOID buffer, ULONG cb);

/* Writes to the program's input without waiting: the bytes taken (0 when its input is full),
 * or -1 when it takes no more (it closed its input or ended). Never raises SIGPIPE. */
LONG ChildWrite(PCHILD_PROGRAM pc, const void* data, ULONG cb);

/* Waits up to msec for output (fOutput), error output or (fInput) room in its input; TRUE
 * when one of them is ready. */
BOOL ChildWaitReady(PCHILD_PROGRAM pc, BOOL fOutput, BOOL fInput, ULONG msec);

/* Collects the program's exit if it has ended; TRUE once it has (see fExited). */
BOOL ChildExited(PCHILD_PROGRAM pc);

/* Ends the program's input (an end of file where it reads), and waits up to msec for it to
 * end by itself, its output read and dropped; TRUE when it has ended. */
BOOL ChildFinish(PCHILD_PROGRAM pc, ULONG msec);

/* Ends the program and its group: SIGTERM, up to graceMs for it to go, then SIGKILL; its
 * output meanwhile is read and dropped. Returns when its exit is collected. */
void ChildStop(PCHILD_PROGRAM pc, ULONG graceMs);

/* Closes our descriptors (a running program is stopped first). */
void ChildClose(PCHILD_PROGRAM pc);

/* How it ended, in a few words: "ended with status 3", "was ended by signal 9". */
void ChildExitText(const CHILD_PROGRAM* pc, CHAR* text, ULONG cb);

#endif /* CHILD_PROGRAM_H */
