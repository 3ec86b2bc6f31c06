/*
 * ext_protocol.h - what each of the three modules built from this folder is: its protocol's
 * name, the program it runs by default, the options it always gives it, how a status line of
 * the program reads, and how a transfer is broken off on the line.
 *
 * PIPZMODM runs lrzsz (sz -b -vv FILES, rz -b -vv --restricted -E), PIPKERMT runs gkermit
 * (gkermit -X -i [-P] -s FILES, gkermit -X -i -r), PIPEXTRN runs the commands its settings
 * name under the protocol name they give. Each module answers ModuleProtocol() with its row;
 * everything else is the same code.
 */
#ifndef EXT_PROTOCOL_H
#define EXT_PROTOCOL_H

#include <pip.h>

/* How a transfer is broken off once the program is stopped. */
#define EXT_ABORT_NONE 0   /* nothing is sent */
#define EXT_ABORT_ZMODEM 1 /* 8 CAN then 8 BS: the other side's ZMODEM ends at 5 CAN */
#define EXT_ABORT_KERMIT 2 /* E packets with either block check, then 3 Ctrl-C */

/* How the program's standard error reads. */
#define EXT_STATUS_LINES 0 /* any line: shown as the status */
#define EXT_STATUS_LRZSZ \
  1 /* "Sending: NAME", "Bytes Sent: N/ T", "Receiving:", "Bytes received:" */

#define EXT_MAX_OPTIONS 6

typedef struct _EXT_PROTOCOL {
  PCSZ module;         /* "PIPZMODM" */
  PCSZ name;           /* the protocol's name; PIPEXTRN's default when its settings have none */
  PCSZ description;    /* PlugDescription */
  PCSZ prfKey;         /* the settings' key under PRF_APPNAME */
  PCSZ sendCommand;    /* the default send command (program and extra words) */
  PCSZ receiveCommand; /* the default receive command */
  /* Options always given right after the program, NULL-terminated lists. */
  PCSZ sendOptions[EXT_MAX_OPTIONS];
  PCSZ receiveOptions[EXT_MAX_OPTIONS];
  PCSZ filesOption;         /* given right before the files ("-s"), or NULL */
  PCSZ literalOption;       /* given when every file name is ASCII ("-P"), or NULL */
  ULONG abort;              /* EXT_ABORT_* */
  ULONG status;             /* EXT_STATUS_* */
  BOOL fNamed;              /* the protocol's name comes from the settings (PIPEXTRN) */
  PCSZ package;             /* the Debian package with the default programs, or NULL */
  const CHAR* autoUpload;   /* PlugAutoUpload */
  const CHAR* autoDownload; /* PlugAutoDownload */
} EXT_PROTOCOL;

extern const EXT_PROTOCOL kZmodemProtocol;
extern const EXT_PROTOCOL kKermitProtocol;
extern const EXT_PROTOCOL kExternalProtocol;

/* The row of the module this code is linked into (module_identity.cpp, one per module). */
const EXT_PROTOCOL* ModuleProtocol(void);

#define EXT_ABORT_MAX 64

/* The bytes that break a transfer off on the line; their count (0 for none). */
ULONG AbortSequence(const EXT_PROTOCOL* pr, BYTE out[EXT_ABORT_MAX]);

/* A Kermit packet of the given sequence number, type and data with block check 1 or 3, as
 * it goes on the line (mark, length, sequence, type, data, check, CR); its length. data holds
 * only printable characters, at most 80 of them. */
ULONG KermitPacket(ULONG seq, CHAR type, PCSZ data, ULONG check, BYTE* out);

/* Where the program's output stands in its Kermit packets, so a transfer broken off in the
 * middle of one can finish it (with filler the other side finds bad) before the error packet:
 * a Kermit that reads packets by their length would take the error packet as the rest of the
 * cut one and then wait for more, with no time limit on a line it streams over. */
typedef struct _PACKET_TRACK {
  ULONG state; /* 0: between packets; 1: reading the header; 2: in the packet's body */
  BYTE hdr[7]; /* mark, length, sequence, type, and the extended length's three */
  ULONG cbHdr;
  ULONG rest; /* state 2: bytes of the packet still to come, its end of line included */
} PACKET_TRACK, *PPACKET_TRACK;

void TrackPackets(PPACKET_TRACK pt, const BYTE* data, ULONG cb);

/* Bytes owed to the packet left cut, its end of line included; 0 between packets. */
ULONG PacketOwed(const PACKET_TRACK* pt);

#endif /* EXT_PROTOCOL_H */
