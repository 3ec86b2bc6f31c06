/*
 * os2ext.h - what this platform layer adds for Linux, beside the platform's own calls.
 *
 * A module built for this layer carries two tables that the module processor (tools/def) and
 * the resource compiler (tools/rc) generate: the module table (name, description, ordinal ->
 * entry point) and the resource table (type, id -> bytes). DosQueryProcAddr and DosGetResource
 * read them through the module handle. The remaining calls are seams for the host and for
 * tests: observing DosSleep, and reading a module's table to list its exports.
 *
 * Nothing here is part of the platform the plug-in was written for; the plug-in never uses it.
 */
#ifndef OS2EXT_H
#define OS2EXT_H

#include <os2.h>

#ifdef __cplusplus
extern "C" {
#endif

#define OS2_MODULE_TABLE_SYMBOL "os2_module_table"
#define OS2_RESOURCE_TABLE_SYMBOL "os2_resource_table"
#define OS2_MODULE_MAGIC 0x3244534FUL /* "OSD2" */

/* An export: the loader resolves its name among the module's dynamic symbols. */
typedef struct _OS2EXPORT {
  ULONG ordinal;
  const char *name;
} OS2EXPORT;

typedef struct _OS2MODULETABLE {
  ULONG magic; /* OS2_MODULE_MAGIC */
  const char *name;
  const char *description;
  ULONG cExports;
  const OS2EXPORT *exports;
} OS2MODULETABLE;

typedef struct _OS2RESOURCE {
  ULONG type;
  ULONG id;
  ULONG cb;
  const void *data;
} OS2RESOURCE;

typedef struct _OS2RESOURCETABLE {
  ULONG magic; /* OS2_MODULE_MAGIC */
  ULONG cResources;
  const OS2RESOURCE *resources;
} OS2RESOURCETABLE;

/* DosLoadModule looks at a module file before it maps it: a file that is not a whole ELF shared
 * object of this machine is refused, with one line saying why in pszObjName ("cut short: a
 * segment ends past the file"), since mapping a file cut short ends the process with a bus
 * error at its first touch: ERROR_BAD_EXE_FORMAT for a file that is not ELF, or a shared object
 * of this machine cut short or malformed (headers, segments or sections past the file's end).
 * An ELF file for another machine is refused by the loader itself, as before: ERROR_MOD_NOT_FOUND
 * with the loader's words ("wrong ELF class: ELFCLASS64") in pszObjName. */

/* The module table of a loaded module, or NULL when it has none. */
const OS2MODULETABLE *Os2QueryModuleTable(HMODULE hmod);

/* DosSleep seam: while a hook is set, DosSleep calls it instead of sleeping. NULL restores the
 * real sleep. The hook runs on the thread that called DosSleep. */
typedef void (*OS2SLEEPHOOK)(ULONG msec, void *user);
void Os2SetSleepHook(OS2SLEEPHOOK hook, void *user);

/* DosSleep wake descriptors: a host registers the descriptors that say it has something to do
 * at once (its stop-request pipe, a terminal's input), and a DosSleep of any thread ends early,
 * answering ERROR_INTERRUPT, as soon as one of them is readable, so a caller that paces its work
 * with long sleeps runs its next pass (the host's CoreLoop, where the request is seen) without
 * waiting out the pause. With none readable DosSleep sleeps the whole time asked and answers
 * NO_ERROR; DosSleep(0) never looks at them. A descriptor that is readable already when a
 * DosSleep starts ends it at once too, but one descriptor ends at most OS2_SLEEP_WAKE_REPEATS
 * pauses in a row without having been seen not readable at the start of one: input that nobody
 * reads is then passed over until it has been read, so it never turns every pause into none
 * (a stop request needs two: the pass after the first sees it, the next one acts on it). One
 * that hangs up or fails without data never wakes.
 * Add answers FALSE when fd is negative or OS2_SLEEP_WAKE_MAX descriptors are registered; adding
 * one twice registers it once. Remove answers FALSE when fd was not registered. Any thread may
 * call them (lock-free); the descriptors stay the caller's to read and close. */
#define OS2_SLEEP_WAKE_MAX 8
#define OS2_SLEEP_WAKE_REPEATS 3
BOOL Os2AddSleepWakeFd(int fd);
BOOL Os2RemoveSleepWakeFd(int fd);

/* DosQuerySysInfo(QSV_MS_COUNT) seam: while a hook is set, the millisecond count is what it
 * returns, so a test on a simulated clock is seen on that clock. NULL restores the real one. */
typedef ULONG (*OS2CLOCKHOOK)(void *user);
void Os2SetClockHook(OS2CLOCKHOOK hook, void *user);

/* One non-blocking pass of the calling thread's message loop, for a host's processing loop:
 * takes the input the presentation backend has ready (a scripted backend runs one step), then
 * dispatches every message queued for the thread, those posted meanwhile included, at most
 * 4096. FALSE when a WM_QUIT waits (it stays queued) or the thread has no queue. */
BOOL APIENTRY Os2ProcessPending(HAB hab);

/* What became of the profile writes of this process (PMSHAPI). The plug-ins' PrfWriteProfileData
 * answers only TRUE or FALSE, and a plug-in may ignore even that; a host asks here afterwards
 * whether a write it caused stored anything, and why not. */
typedef struct _OS2PROFILEWRITE {
  ULONG cWrites;      /* writes attempted by this process since it started (any handle, any key) */
  BOOL fLastOk;       /* the last of them stored what it was asked to (TRUE when cWrites is 0) */
  LONG lErrno;        /* its errno when it failed at a system call, else 0 */
  CHAR szReason[512]; /* one line naming the file and the reason; empty when it stored */
} OS2PROFILEWRITE;

/* Fills *pWrite; FALSE only for a null pointer. */
BOOL APIENTRY Os2QueryProfileWrite(OS2PROFILEWRITE *pWrite);

/* What became of the profile reads of this process, the same way: a query that finds nothing
 * answers FALSE whether the entry is missing or the file could not be read at all (unreadable,
 * not a regular file, not a profile), and a host asks here which it was. A profile file that
 * does not exist yet reads as an empty profile, which is no failure. */
typedef struct _OS2PROFILEREAD {
  ULONG cReads;       /* reads of the user profile file by this process since it started */
  BOOL fLastOk;       /* the last of them read the file, or found none (TRUE when cReads is 0) */
  LONG lErrno;        /* its errno when it failed at a system call, else 0 */
  CHAR szReason[512]; /* one line naming the file and the reason; empty when it read */
} OS2PROFILEREAD;

/* Fills *pRead; FALSE only for a null pointer. */
BOOL APIENTRY Os2QueryProfileRead(OS2PROFILEREAD *pRead);

/* ---------------------------------------------------------------------------------------------
 * Path mapping: the platform's names onto Linux names and back (DOSCALLS).
 *
 * Drives: C: is the Linux root "/"; every other drive is unmapped unless the environment
 * variable OS2_DRIVES names it, e.g. "D:=/mnt/data;E:=/media/usb" (';' between entries, drive
 * letters in either case). An entry may map C: elsewhere, and "L:=" unmaps L:. A folder must be
 * absolute; relative or malformed entries are ignored. The setting is read on every call.
 *
 * Platform names: an optional drive letter and colon, '\' or '/' as separators (repeated ones
 * count once), "." and ".." applied lexically (".." at a drive's root stays at the root). A name
 * without a leading separator is relative to its drive's current directory; the current drive
 * and directory are the process's working directory seen through the table (the drive whose
 * folder is the longest leading part of it), and any other drive's current directory is its
 * root. Case is kept as written (Linux names are case-sensitive). A name ending in a separator
 * maps to a Linux name ending in '/', so it can only be a folder. Names starting with two
 * separators and no drive (network names) are not supported.
 *
 * Results: NO_ERROR; ERROR_INVALID_PARAMETER (a null pointer); ERROR_INVALID_NAME (empty name,
 * a drive that is not a letter, a Linux name holding a backslash: never rewritten);
 * ERROR_PATH_NOT_FOUND (an unmapped drive, a Linux name outside every mapped drive, a working
 * directory outside them when the name is relative); ERROR_FILENAME_EXCED_RANGE (a platform
 * name, given or resulting, longer than CCHMAXPATH - 1 characters, a component longer than
 * CCHMAXPATHCOMP - 1, a Linux name of PATH_MAX or more); ERROR_BUFFER_OVERFLOW (the result and
 * its terminator do not fit in the cb bytes given). On any error the buffer is left untouched.
 * ------------------------------------------------------------------------------------------- */

#define OS2_DRIVES_VARIABLE "OS2_DRIVES"

/* The Linux name for a platform name, e.g. "C:\home\ann\up.txt" -> "/home/ann/up.txt".
 * The name need not exist. cbLinux counts the terminator (PATH_MAX is always enough). */
APIRET Os2PathToLinux(PCSZ pszOs2, PSZ pszLinux, ULONG cbLinux);

/* The fully qualified platform name for a Linux name (a relative one against the working
 * directory), e.g. "/home/ann" -> "C:\home\ann", on the drive with the longest matching
 * folder. cbOs2 counts the terminator (CCHMAXPATH is always enough). */
APIRET Os2PathFromLinux(PCSZ pszLinux, PSZ pszOs2, ULONG cbOs2);

/* ---------------------------------------------------------------------------------------------
 * Names as a person reads and writes them on Linux (for the file dialog, and any host).
 *
 * A person never sees a drive letter: a platform name is shown as its Linux name, with "~" for
 * the home folder (HOME, when it is absolute and not "/") and "~/..." below it. What a person
 * types is a Linux name: "/..." from the root, "~" or "~/..." below HOME, anything else
 * relative to a given folder; "." and ".." apply lexically, so ".." may leave a drive for the
 * drive above it ("/.." stays "/"). "~name" is an ordinary relative name. A backslash is no
 * separator here: a typed name holding one is refused (ERROR_INVALID_NAME), as the platform
 * cannot express such a Linux name. Results otherwise as above, and:
 * ERROR_ENVVAR_NOT_FOUND for a "~" name while HOME is unset, empty or relative.
 * ------------------------------------------------------------------------------------------- */

#define OS2_HOME_VARIABLE "HOME"
#ifndef ERROR_ENVVAR_NOT_FOUND
#define ERROR_ENVVAR_NOT_FOUND 203
#endif

/* The Linux name a person reads for a platform name (relative ones against the current
 * directory), e.g. "C:\home\ann\up" -> "~/up" when HOME is /home/ann, "/srv/x" otherwise.
 * cbShown counts the terminator (PATH_MAX is always enough). */
APIRET Os2PathToUser(PCSZ pszOs2, PSZ pszShown, ULONG cbShown);

/* The fully qualified platform name for a typed Linux name; a relative one is taken against
 * the platform folder pszBase (NULL or "": the working directory). E.g. "../x.txt" in
 * "C:\srv\up" -> "C:\srv\x.txt", "~/a" -> "C:\home\ann\a". The name need not exist.
 * cbOs2 counts the terminator (CCHMAXPATH is always enough). */
APIRET Os2PathFromUser(PCSZ pszTyped, PCSZ pszBase, PSZ pszOs2, ULONG cbOs2);

#ifdef __cplusplus
}
#endif

#endif /* OS2EXT_H */
