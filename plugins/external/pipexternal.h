/*
 * pipexternal.h - the external-protocol plug-ins PIPZMODM ("ZMODEM"), PIPKERMT ("KERMIT") and
 * PIPEXTRN (a name of the user's, "EXTERNAL" at first): their dialog and control ids.
 *
 * What they do. Each runs a file transfer program that Debian keeps well (lrzsz's sz and rz,
 * gkermit) or one the user names, with its standard input and output on the terminal's line
 * through the host's services, so it works on every kind of line: a serial port, a pty, a
 * program (exec:), a TCP console server. Sending, the chosen files go to the program as its
 * arguments, each one word, never through a shell. Receiving, the program runs in a private
 * folder of its own, and only when it has ended well are the files it made handed to the host,
 * which puts them in the download folder under safe names; a failed or cancelled transfer
 * keeps nothing. The program's own status output (lrzsz's -vv lines) is the transfer window's
 * file and byte count; its exit status says whether the transfer worked, and a failure is told
 * in one line with the program's last words. Cancel (or a stop) ends the program and its
 * process group, then sends the protocol's abort: 8 CAN and 8 BS for ZMODEM, a Kermit error
 * packet for Kermit, nothing for the user's own protocol. ZMODEM's receive starts by itself
 * when a remote sz begins (its ZRQINIT header), and its send when a remote rz asks (ZRINIT).
 * The options dialog sets the send and receive commands: the program and words of one's own,
 * with %s where the files go (at the end without one), and for PIPEXTRN the protocol's name.
 */
#ifndef PIPEXTERNAL_H
#define PIPEXTERNAL_H

#define DLG_OPTIONS 100
#define TXT_NAME 101
#define ENT_NAME 102
#define TXT_SEND 103
#define ENT_SEND 104
#define TXT_SEND_FIXED 105
#define TXT_RECEIVE 106
#define ENT_RECEIVE 107
#define TXT_RECEIVE_FIXED 108
#define TXT_HINT 109
#define BTN_DEFAULTS 110

#ifndef RC_INVOKED
#include <pip.h>

#include "ext_parm.h"

/* Runs the options dialog modally over *pp; DID_OK (and *pp holds the checked settings),
 * another command, or DID_ERROR when it could not be loaded. */
ULONG RunOptionsDialog(PIP_SOCKET* pps, PIP_PLUG* ppp, const EXT_PROTOCOL* pr, PEXT_PARM pp);
#endif

#endif /* PIPEXTERNAL_H */
