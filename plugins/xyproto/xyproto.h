/*
 * xyproto.h - the XMODEM and YMODEM engine shared by the PIPXMODM and PIPYMODM plug-ins.
 *
 * The engine moves files over a byte line it knows only through XY_IO (get a byte with a time
 * limit, put bytes, report progress and learn of a stop, read a millisecond clock) and reaches
 * files only through XY_FILES, so the plug-ins bind both to the host's socket and the tests to a
 * pty and plain files. Each call runs one whole transfer to its end on the caller's thread and
 * keeps nothing after it returns. A transfer either ends with every file whole (XY_DONE) or
 * fails with its reason in the progress record's szStatus; a file that is not whole is never
 * finished as whole (finish gets FALSE).
 */
#ifndef XYPROTO_H
#define XYPROTO_H

#include <os2.h>

/* What the engine sends and asks for. */
#define XY_CHECKSUM 0 /* XMODEM: 128-byte blocks with an 8-bit sum; receive asks with NAK */
#define XY_CRC 1      /* XMODEM-CRC: 128-byte blocks with CRC-16; receive asks with 'C' */
#define XY_1K 2     /* XMODEM-1K: 1024-byte blocks (STX) with CRC-16 where the receiver asks 'C' */
#define XY_YMODEM 3 /* YMODEM batch: block 0 with name and size, 1K blocks, CRC-16 */
#define XY_YMODEM_G 4 /* YMODEM-g: as YMODEM, no answer per block; for error-free lines */
#define XY_VARIANTS 5

/* get's results beside a byte 0..255. */
#define XY_TIMEOUT (-1)
#define XY_ABORT (-2)

/* Results of XySend and XyReceive. */
#define XY_DONE 0       /* every file whole */
#define XY_FAILED 1     /* the protocol failed: no answer, too many errors, blocks out of order */
#define XY_CANCELLED 2  /* stopped here (progress said so) or by the other side's CAN CAN */
#define XY_FILE_ERROR 3 /* a file could not be read, created or written */

#define XY_NAME_LEN 260  /* file names as the engine carries them, terminator included */
#define XY_STATUS_LEN 80 /* one line, terminator included */
#define XY_CANCEL_LEN 16 /* CAN x8 then BS x8 */

/* The line. get returns the next byte 0..255 within ms milliseconds (0: only one already
 * there), XY_TIMEOUT when none came, XY_ABORT when the line is gone; put sends cb bytes;
 * progress shows *pxp and returns FALSE when the transfer is to stop (the engine then sends
 * the cancel sequence); now is a millisecond clock. progress is called once per block and on
 * every time-out, and at least every 250 ms of a wait that only receives noise. */
typedef struct _XY_PROGRESS XY_PROGRESS;
typedef struct _XY_IO {
  void* user;
  LONG (*get)(void* user, ULONG ms);
  void (*put)(void* user, const BYTE* data, ULONG cb);
  BOOL (*progress)(void* user, const XY_PROGRESS* pxp);
  ULONG (*now)(void* user);
} XY_IO;

/* A file as block 0 describes it; XMODEM sends none of this and receives only the name the
 * caller gave. size is -1 when unknown, mtime 0 when unknown (seconds since 1970, UTC). */
typedef struct _XY_FILE_INFO {
  CHAR szName[XY_NAME_LEN];
  LONG size;
  ULONG mtime;
  ULONG mode; /* 0: unknown */
} XY_FILE_INFO;

/* Files. Sending: next opens the next file of the batch and fills *pfi (FALSE: no more files,
 * or one that cannot be opened, with szWhy set); read fills up to cb bytes and returns how many,
 * 0 at the end, -1 on a read error. Receiving: create opens a file for *pfi and returns
 * XY_CREATE_OK, XY_CREATE_SKIP (the file is received and dropped) or XY_CREATE_FAIL (szWhy
 * set); write takes cb bytes (FALSE: szWhy set). finish ends the file opened last, sent or
 * received: whole says whether all of it went; FALSE from it (szWhy set) means a whole received
 * file could not be kept. */
#define XY_CREATE_OK 0
#define XY_CREATE_SKIP 1
#define XY_CREATE_FAIL 2
typedef struct _XY_FILES {
  void* user;
  BOOL (*next)(void* user, XY_FILE_INFO* pfi);
  LONG (*read)(void* user, BYTE* data, ULONG cb);
  ULONG (*create)(void* user, const XY_FILE_INFO* pfi);
  BOOL (*write)(void* user, const BYTE* data, ULONG cb);
  BOOL (*finish)(void* user, BOOL whole);
  ULONG files;               /* sending: how many files next gives, 0 when unknown */
  CHAR szWhy[XY_STATUS_LEN]; /* written by the callbacks when they fail */
} XY_FILES;

/* The figures of a transfer, as the host's transfer window shows them. */
struct _XY_PROGRESS {
  BOOL receiving;
  CHAR szProtocol[17]; /* "XMODEM-CRC", "YMODEM-1K", ... as the line carries it now */
  CHAR szFile[XY_NAME_LEN];
  ULONG ulFile;  /* 1 .. ulFiles; 0 before the first */
  ULONG ulFiles; /* 0 when unknown */
  ULONG ulBytes;
  ULONG ulTotal; /* 0 when unknown */
  ULONG ulBlocks;
  ULONG ulRetries;
  ULONG ulErrors;
  CHAR szStatus[XY_STATUS_LEN];
};

/* How the engine works; XyOptionsDefaults gives what a fresh profile holds. */
typedef struct _XY_OPTIONS {
  ULONG variant;    /* XY_* above */
  ULONG start_wait; /* ms a side waits for the other to begin, 60000 */
  ULONG block_wait; /* ms for a block's answer, or for the next block, 10000 */
  ULONG char_wait;  /* ms between two bytes of one block, 1000 */
  ULONG retries;    /* tries per block before the transfer fails, 10 */
  BOOL cut_sub;     /* XMODEM receive: the SUB bytes that pad the last block are cut */
} XY_OPTIONS;

void XyOptionsDefaults(XY_OPTIONS* pxo, ULONG variant);

/* Sends the files that files->next gives, in the protocol of pxo->variant (XMODEM: one
 * file; the receiver's first request picks checksum or CRC). pxp is the caller's record,
 * zeroed here and kept current. */
ULONG XySend(const XY_IO* pio, XY_FILES* pxf, const XY_OPTIONS* pxo, XY_PROGRESS* pxp);

/* Receives: XMODEM one file, created under xmodemName; YMODEM the sender's batch under the
 * names block 0 gives (xmodemName is not used). */
ULONG XyReceive(const XY_IO* pio, XY_FILES* pxf, const XY_OPTIONS* pxo, PCSZ xmodemName,
                XY_PROGRESS* pxp);

/* The protocol's name for the variant: "XMODEM", "XMODEM-CRC", "XMODEM-1K", "YMODEM",
 * "YMODEM-g". */
PCSZ XyVariantName(ULONG variant);

#endif /* XYPROTO_H */
