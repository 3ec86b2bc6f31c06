/*
 * ext_parm.h - an external-protocol module's settings block EXT_PARM and how it is stored.
 *
 * The block lies in the profile exactly as in memory, under application "Mirravane PIPs" and
 * the module's own key ("ZMODEM", "Kermit", "External"). Its first two fields are its own size
 * and version; later versions only append fields, so a reader takes every field that lies
 * wholly inside the stored size from a version it knows and gives the others their defaults.
 * A block shorter than its header or than its own size, longer than this version's, or of an
 * unknown version is replaced by the defaults. The texts are always terminated after reading;
 * a protocol name that is empty or holds anything but printable ASCII is the default name.
 */
#ifndef EXT_PARM_H
#define EXT_PARM_H

#include <os2.h>

#include "ext_protocol.h"

#define EXT_PARM_VERSION 1

#define PRF_APPNAME "Mirravane PIPs"

#define EXT_COMMAND_LEN 256 /* a command line, terminator included */

typedef struct _EXT_PARM {
  ULONG cb;                          /* bytes of the block: sizeof(EXT_PARM) from this version */
  ULONG version;                     /* EXT_PARM_VERSION */
  CHAR name[PIP_NAME_LEN];           /* the protocol's name (PIPEXTRN only; the others keep "") */
  CHAR reserved[3];                  /* zero */
  CHAR sendCommand[EXT_COMMAND_LEN]; /* the program and the words added to its options */
  CHAR receiveCommand[EXT_COMMAND_LEN]; /* the same for receiving */
} EXT_PARM, *PEXT_PARM;

static_assert(sizeof(EXT_PARM) == 540, "the stored settings block is 540 bytes on every build");

/* The protocol's defaults: its commands, and for PIPEXTRN the name "EXTERNAL". */
void ExtParmDefaults(const EXT_PROTOCOL* pr, PEXT_PARM pp);

/* Fills *pp from cb stored bytes by the rules above; FALSE when the defaults were taken. */
BOOL ExtParmFromBytes(const EXT_PROTOCOL* pr, const void* data, ULONG cb, PEXT_PARM pp);

/* Keeps every field of *pp within what it may hold (also sets cb and version). */
void ExtParmCheck(const EXT_PROTOCOL* pr, PEXT_PARM pp);

/* Whether name may be a protocol's name: 1 to 16 printable ASCII characters, not all blanks. */
BOOL ExtNameValid(PCSZ name);

/* The name the protocol goes by: the settings' for PIPEXTRN, the row's for the others. */
PCSZ ExtProtocolName(const EXT_PROTOCOL* pr, const EXT_PARM* pp);

void LoadExtParm(const EXT_PROTOCOL* pr, PEXT_PARM pp);
BOOL StoreExtParm(const EXT_PROTOCOL* pr, const EXT_PARM* pp);

#endif /* EXT_PARM_H */
