/*
 * line_windows.h - the line upload's windows: the options dialog and the transfer window.
 *
 * Both dialogs come from the module's own templates (pipline.rc), have the desktop as parent
 * and the host's frame as owner, and are centred over that frame. The options dialog works on
 * a copy of the settings, which it changes only on OK; the transfer window holds a pointer to
 * the upload's pause flag, which its Pause/Resume button toggles, and destroys itself on
 * Cancel, which is how the upload learns to stop.
 */
#ifndef LINE_WINDOWS_H
#define LINE_WINDOWS_H

#include <pip.h>

#include "line_parm.h"
#include "pip_windows.h"

/* Runs the options dialog modally over *pp and returns how it ended: DID_OK (and *pp holds
 * the checked settings), another command, or DID_ERROR when it could not be loaded. */
ULONG RunOptionsDialog(PIP_SOCKET* pps, PIP_PLUG* ppp, PLINE_PARM pp);

/* Loads, centres and shows the transfer window with the file's name; NULLHANDLE when it
 * cannot be loaded. *pPaused must outlive the window. */
HWND OpenTransferWindow(PIP_SOCKET* pps, PIP_PLUG* ppp, PCSZ path, BOOL* pPaused);

#endif /* LINE_WINDOWS_H */
