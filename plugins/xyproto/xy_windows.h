/*
 * xy_windows.h - the XMODEM and YMODEM plug-ins' own dialogs: the options and, for an XMODEM
 * receive, the name of the file to make.
 *
 * Both come from the calling module's templates (ids in xy_ids.h), have the desktop as parent
 * and the host's frame as owner, and are centred over it. The options dialog works on a copy
 * of the settings and changes it only on OK, once every number field holds a number in range.
 */
#ifndef XY_WINDOWS_H
#define XY_WINDOWS_H

#include <pip.h>

#include "xy_parm.h"

/* Runs the options dialog over *pp: DID_OK (and *pp holds the checked settings), another
 * command, or DID_ERROR when it could not be loaded. */
ULONG XyRunOptionsDialog(PIP_SOCKET* pps, PIP_PLUG* ppp, const XY_KIND* pk, PXY_PARM pp);

/* Asks for the name of the file an XMODEM receive makes; TRUE with it in name. */
BOOL XyAskReceiveName(PIP_SOCKET* pps, PIP_PLUG* ppp, CHAR name[CCHMAXPATH]);

#endif /* XY_WINDOWS_H */
