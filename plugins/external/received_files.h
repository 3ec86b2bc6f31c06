/*
 * received_files.h - where a receiving program writes, and how its files reach the host.
 *
 * The program runs in a new private folder of its own (mode 0700, under $TMPDIR or /tmp), so
 * nothing it writes lands anywhere else and no file of the download folder is touched while
 * it runs. Only when it has ended well is each regular file it made (in name order, folders
 * below it too, never through a symbolic link) written to the host with fopen "wb", fwrite and
 * fclose, which put it in the download folder under a name of the host's choosing. The folder
 * is removed afterwards in every case, so a failed or cancelled transfer leaves nothing.
 */
#ifndef RECEIVED_FILES_H
#define RECEIVED_FILES_H

#include <limits.h>

#include <pip.h>

#define RECEIVED_REASON_LEN 80

/* Makes the folder; FALSE with one line in reason. */
BOOL MakeReceiveFolder(CHAR dir[PATH_MAX], CHAR reason[RECEIVED_REASON_LEN]);

/* Hands every file under dir to the host; *pcStored counts those stored, *pcSkipped those the
 * host skipped because the user keeps existing files. FALSE when one could not be stored
 * (reason names the first); the others are stored all the same. */
BOOL StoreReceived(PIP_SOCKET* pps, PCSZ dir, ULONG* pcStored, ULONG* pcSkipped,
                   CHAR reason[RECEIVED_REASON_LEN]);

/* Removes dir and everything in it (symbolic links themselves, never what they point to). */
void RemoveFolder(PCSZ dir);

#endif /* RECEIVED_FILES_H */
