/*
 * prf_host.h - what PMSHAPI offers a host beside the Prf* calls: where the user profile is, and
 * profile writes held in memory for one run.
 *
 * A host shows the user which file holds the settings, and may let a plug-in's options dialog
 * "store" settings that are meant for one run only: while writes are held, every write of this
 * process succeeds into memory over the file and every read of this process sees it, but the
 * file, and so every other process, never does. Nothing here is part of the original platform.
 */
#ifndef OS2_PMSHAPI_PRF_HOST_H
#define OS2_PMSHAPI_PRF_HOST_H

#include <os2.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The user profile file's path as the Prf calls find it now ($USER_INI, else the default under
 * the home folder), terminated. FALSE with an empty buffer when no home folder is known or the
 * path does not fit in cbPath bytes. */
BOOL APIENTRY Os2QueryProfilePath(PSZ pszPath, ULONG cbPath);

/* TRUE holds this process's profile writes in memory from now on; FALSE ends the hold and drops
 * what it kept, so reads see the file again. */
VOID APIENTRY Os2HoldProfileWrites(BOOL fHold);

#ifdef __cplusplus
}
#endif

#endif /* OS2_PMSHAPI_PRF_HOST_H */
