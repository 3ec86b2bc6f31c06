/*
 * xy_entry.h - the entry points the XMODEM and YMODEM modules share, given which kind of
 * plug-in calls them (XY_KIND: names, profile key, variants).
 *
 * All lasting state is the settings block XY_PARM hanging from PlugPrivate between pipInit and
 * pipCleanup. pipIntro, pipInit, pipSetup, pipSend, pipReceive and pipCleanup first check the
 * host's interface version and return 1, having changed nothing, when they do not serve it.
 * pipReceive and pipCustom also work without pipInit, from the stored settings.
 */
#ifndef XY_ENTRY_H
#define XY_ENTRY_H

#include <pip.h>

#include "xy_parm.h"

LONG XyIntro(const XY_KIND* pk, PIP_SOCKET* pps, PIP_PLUG* ppp);
LONG XyInit(const XY_KIND* pk, PIP_SOCKET* pps, PIP_PLUG* ppp);
LONG XySetup(const XY_KIND* pk, PIP_SOCKET* pps, PIP_PLUG* ppp);
LONG XySendEntry(const XY_KIND* pk, PIP_SOCKET* pps, PIP_PLUG* ppp, PSZ path, PSZ* multipath);
LONG XyReceiveEntry(const XY_KIND* pk, PIP_SOCKET* pps, PIP_PLUG* ppp, PSZ path, PSZ* multipath);
LONG XyCleanup(const XY_KIND* pk, PIP_SOCKET* pps, PIP_PLUG* ppp);
LONG XyCustom(const XY_KIND* pk, PIP_SOCKET* pps, PIP_PLUG* ppp);

#endif /* XY_ENTRY_H */
