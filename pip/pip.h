/*
 * pip.h - the interface between the Mirravane host and its protocol plug-ins (PIPs).
 *
 * Host and plug-in are built apart and meet only through the seven exported entry points and
 * the two records below. The host owns both records and passes a pointer to each as the first
 * two arguments of every entry point; the plug-in keeps no pointer to either after a call.
 *
 * The layout is fixed byte for byte on the 32-bit build (little-endian, 32-bit pointers and
 * handles, no gaps); the static_asserts under each record pin it. On the 64-bit build field
 * order, array lengths and tail counts are the same and offsets follow from natural alignment,
 * so host and plug-in must be built alike.
 *
 * Order of calls. The host loads every plug-in module it finds and calls pipIntro once, with a
 * socket made for the occasion (hab, frame and folders empty; its services reach no line and
 * no screen). For the plug-in it uses, the host then calls pipInit, then any number of
 * pipSetup, pipSend, pipReceive and pipCustom, and pipCleanup once for each pipInit that
 * returned 0 (a terminal that switches plug-ins ends one before it starts the next; one that an
 * automatic upload or download started is ended after it). This host calls pipCustom and
 * pipReceive after pipInit as well, though a plug-in should not rely on it for pipCustom. One
 * session, and one socket, exist at a time; a file transfer shows the host's transfer window
 * (dlgTransferWin) and writes what it receives through fopen's write mode.
 *
 * Threads. The host calls every entry point from its main thread, one at a time, and each runs
 * to its end there; every service must be called on that thread while the entry point runs. No
 * service calls back into a plug-in. A stop signal is only noted; the next service acts on it.
 *
 * CoreLoop. The host does its own work only inside the services: CoreLoop is one short pass of
 * it (send what was gathered, read the line into the receive buffer, serve the windows, turn
 * a stop request into the transfer window's Cancel, draw progress). A plug-in in a loop of its
 * own calls it often (the plug-ins here: before every byte they send); the waiting services
 * (a full line, ioSerTimedGetChar, fgetc on a pipe) run the same pass while they wait.
 */
#ifndef PIP_H
#define PIP_H

#include <os2.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The interface version: an entry point serves a host whose (PipVersion & PIP_VERSION_MASK)
 * equals PIP_VERSION. */
#define PIP_VERSION 0x30
#define PIP_VERSION_MASK 0xF0

#define PIP_NAME_LEN 17
#define PIP_DESCRIPTION_LEN 65
#define PIP_AUTOSEQ_LEN 33
#define PIP_BUTTON_LEN 8
#define PIP_SOCKET_FUTURE 29
#define PIP_PLUG_FUTURE 28

/* The host's record. The host owns and fills it before the first call and keeps it valid
 * while a call runs; the plug-in only reads it, afresh on every call, and keeps no pointer to
 * it. No service slot is NULL; the unused tail is zero. */
typedef struct _PIP_SOCKET {
  LONG PipVersion; /* host's interface version, PIP_VERSION; bits 4-7 must read 3 */
  HAB hab;         /* anchor block of the calling thread; 0 during pipIntro */
  /* The session's line while one is open, 0 when there is none: a handle, not a descriptor.
   * ioSerSetParm and ioSerQueryParm take it in their record and refuse any other value (a
   * line opened again after it ended gets a new one). */
  HFILE hfComDevice;
  /* The line's speed when the session began; 0 for a line without one (pty, program), and
   * not updated when the terminal reconnects. */
  ULONG ulBaud;
  /* Folder the file dialog starts in (--upload-dir, else the working folder), in platform
   * path syntax, NUL-terminated, at most 259 characters; empty during pipIntro. */
  CHAR szUploadDir[CCHMAXPATH];
  /* This host has no download folder of its own: the same folder as szUploadDir. */
  CHAR szDownloadDir[CCHMAXPATH];

  /* Shows one character on the terminal screen (the batch commands: their output), as the
   * host shows what it receives. */
  void(APIENTRY* ioConPutChar)(CHAR ch);
  /* Shows cb characters from pData (the caller's buffer), one by one as ioConPutChar. */
  void(APIENTRY* ioConPutData)(PVOID pData, ULONG cb);
  /* Count of received characters in the host's receive buffer (0 when none). The buffer is
   * filled only by CoreLoop and the waiting services, never by this call. */
  LONG(APIENTRY* ioSerQueryAvail)(void);
  /* Takes one character from the receive buffer, 0..255; 256 when none waits. Never waits. */
  LONG(APIENTRY* ioSerGetChar)(void);
  /* Sends what was gathered, then waits up to msec for a received character, 0..255; 256 on
   * time-out, a failed line, a stop or the transfer window closed. Serves the windows. */
  LONG(APIENTRY* ioSerTimedGetChar)(ULONG msec);
  /* Sends one character. Bytes closer than 200 us are gathered and written together; a full
   * line is waited for. Dropped when there is no line, it failed or the upload was stopped. */
  void(APIENTRY* ioSerPutChar)(CHAR ch);
  /* Sends cb characters from pData as ioSerPutChar does; stops at the first one dropped. */
  void(APIENTRY* ioSerPutData)(PVOID pData, ULONG cb);
  /* Puts cb bytes from pData back in front of the receive buffer: the next ioSerGetChar
   * returns pData[0]. Bytes past the buffer's free room (of 64 KiB) are dropped from the end. */
  void(APIENTRY* ioSerUngetData)(PVOID pData, ULONG cb);
  /* Sends a break on the line (nothing when there is no line). */
  void(APIENTRY* ioSerPutBrk)(void);

  /* The host's frame window: owner and centring reference of the plug-in's dialogs. A window
   * owned by it is taken as the transfer window: the host presses its Cancel on a stop and
   * destroys it when the line fails. NULLHANDLE during pipIntro. */
  HWND dlgHwndFrame;
  /* Shows an error message (pszText: the caller's NUL-terminated text, NULL taken as "");
   * the host keeps the last one as why a transfer stopped and reports it at the end (a send
   * with nobody at the screen only reports it). */
  void(APIENTRY* dlgErrorMsg)(PSZ pszText);
  /* Shows an information message (text as for dlgErrorMsg); returns when the user has seen
   * it. */
  void(APIENTRY* dlgInfoMsg)(PSZ pszText);

  /* Stream services of the one C library host and plug-in share, so the plug-in's feof works
   * on the streams. A stream belongs to the plug-in from fopen to its fclose. */
  /* Opens a file. Mode "r" or "rb": reading, as below. Mode "w" or "wb": a received file,
   * always binary, under szDownloadDir and nowhere else (see "Received files" below). Any
   * other mode gives NULL (errno EINVAL), as does a file that cannot be opened.
   * Reading: pszName is in platform syntax (the name the host passed to pipSend may stand for
   * standard input or a pipe); "rb" reads byte for byte, "r" reads CR LF as LF unless the host
   * runs with --binary; lSize is reserved, pass 0.
   * Writing: pszName is the name the sender gave (any bytes; the host reduces it to a plain
   * file name) and lSize the size it announced in bytes, 0 when unknown; NULL with errno
   * ENOSPC when the disk has not that much room, EEXIST when the file exists and the user
   * chose to skip such files. */
  FILE*(APIENTRY* fopen)(PCSZ pszName, PCSZ pszMode, LONG lSize);
  /* Closes a stream from fopen; 0, or -1 on failure and for NULL. For a received file this
   * says it is whole: the host writes it to the disk and moves it to its real name, and -1
   * means it could not (the file is then not kept). */
  LONG(APIENTRY* fclose)(FILE* stream);
  /* Offers only a rewind (SEEK_SET 0, on a regular file) and the position (SEEK_CUR 0);
   * anything else fails with -1. */
  LONG(APIENTRY* fseek)(FILE* stream, LONG offset, LONG origin);
  /* Bytes the stream has delivered so far (after the CR LF translation), or -1. */
  LONG(APIENTRY* ftell)(FILE* stream);
  /* Writes count items of size bytes from the caller's buffer to a received file; the count
   * of whole items written. Fewer means the disk is full, the file grew past the size its
   * fopen announced, or it would leave the disk nearly full (errno ENOSPC or EFBIG); 0 for a
   * stream opened for reading. */
  LONG(APIENTRY* fwrite)(PVOID buffer, ULONG size, ULONG count, FILE* stream);
  /* Reads up to count items of size bytes into the caller's buffer; the count of whole
   * items read. */
  LONG(APIENTRY* fread)(PVOID buffer, ULONG size, ULONG count, FILE* stream);
  /* Next byte 0..255, or -1 (EOF) at the end or on a read error. On a pipe it may wait for
   * the writer, serving the line and windows; a stop then ends it with -1. */
  LONG(APIENTRY* fgetc)(FILE* stream);

  /* One non-blocking pass of the host's loop: gathered bytes out, the line into the receive
   * buffer, user input, the thread's window messages, a stop turned into Cancel, progress. */
  void(APIENTRY* CoreLoop)(void);
  /* Sets the line's speed and framing from a PIP_SERPARM (pParm); its rc says whether the
   * line took them (PIP_SERPARM_DONE, or why not). */
  void(APIENTRY* ioSerSetParm)(PVOID pParm);
  /* Fills a PIP_SERPARM (pParm, with cb and hf set by the caller) with the line's speed and
   * framing; rc PIP_SERPARM_NONE for a line that has none (a pty, a program). */
  void(APIENTRY* ioSerQueryParm)(PVOID pParm);
  /* The host's transfer window, for a plug-in that moves files (see PIP_TW_OPEN below):
   * ulAction says what to do, pData points to a PIP_XFER in the caller's memory. */
  PVOID(APIENTRY* dlgTransferWin)(ULONG ulAction, PVOID pData);

  LONG __Future[PIP_SOCKET_FUTURE]; /* reserved; zero, neither read nor written */
} PIP_SOCKET, *PPIP_SOCKET;

/* The line's speed and framing, for ioSerSetParm and ioSerQueryParm. The caller sets cb to
 * sizeof(PIP_SERPARM) and hf to the socket's hfComDevice; the host writes rc. */
typedef struct _PIP_SERPARM {
  ULONG cb;
  HFILE hf;
  ULONG ulBaud;   /* 50 .. 4000000 */
  BYTE bDataBits; /* 5 .. 8 */
  BYTE bParity;   /* PIP_PARITY_* */
  BYTE bStopBits; /* 1 or 2 */
  BYTE bFlow;     /* PIP_FLOW_* */
  LONG rc;        /* PIP_SERPARM_* */
} PIP_SERPARM, *PPIP_SERPARM;

#define PIP_PARITY_NONE 0
#define PIP_PARITY_ODD 1
#define PIP_PARITY_EVEN 2
#define PIP_PARITY_MARK 3
#define PIP_PARITY_SPACE 4
#define PIP_FLOW_NONE 0
#define PIP_FLOW_RTSCTS 1
#define PIP_FLOW_XONXOFF 2

#define PIP_SERPARM_DONE 0
#define PIP_SERPARM_NONE 1      /* the line has no speed or framing (a pty, a program, TCP) */
#define PIP_SERPARM_REFUSED 2   /* the device refused the values, or they are out of range */
#define PIP_SERPARM_BADHANDLE 3 /* hf is not the open line's, or cb is wrong */

/* Received files. A stream fopen gives for writing is a new file under the download folder:
 * the sender's name loses every folder part, "..", a leading dot, control characters and what
 * the file system cannot take; a name that exists gets a new one ("name.1") unless the user
 * asked to overwrite or skip. The bytes go to a temporary name beside it; fclose makes the file
 * whole under its real name. A stream still open when pipReceive returns is not kept: what
 * it holds is removed (or kept as NAME.part where the user asked). */

/* The transfer window. PIP_TW_OPEN shows it for the transfer described by the PIP_XFER and
 * returns non-NULL, or NULL when there is nobody to show it to and no progress to draw (the
 * plug-in then goes on without). PIP_TW_UPDATE shows the figures of the PIP_XFER; it returns
 * non-NULL to go on, NULL when the user pressed Cancel, a stop was asked for or the line ended:
 * the plug-in then ends the transfer as the protocol says (its cancel sequence) and reports it.
 * PIP_TW_CLOSE removes the window; pData may be NULL, or the last PIP_XFER, whose szStatus the
 * host reports as the transfer's outcome. The host calls CoreLoop inside each of them. */
#define PIP_TW_OPEN 1
#define PIP_TW_UPDATE 2
#define PIP_TW_CLOSE 3

#define PIP_XFER_SEND 0
#define PIP_XFER_RECEIVE 1

typedef struct _PIP_XFER {
  ULONG cb;                      /* sizeof(PIP_XFER), set by the caller */
  ULONG ulDirection;             /* PIP_XFER_SEND or PIP_XFER_RECEIVE */
  CHAR szProtocol[PIP_NAME_LEN]; /* "YMODEM-1K", "XMODEM-CRC" */
  CHAR szFile[CCHMAXPATH];       /* the file now moving, as the user knows it; "" between files */
  ULONG ulFile;                  /* its number, 1 .. ulFiles; 0 before the first */
  ULONG ulFiles;                 /* files in the batch, 0 when unknown (a YMODEM receive) */
  ULONG ulBytes;                 /* bytes of this file moved so far */
  ULONG ulTotal;                 /* its size, 0 when unknown */
  ULONG ulBlocks;                /* blocks moved */
  ULONG ulRetries;               /* blocks sent or asked for again */
  ULONG ulErrors;                /* bad blocks, time-outs and other errors seen */
  CHAR szStatus[80];             /* one line: what happens now, or how it ended */
} PIP_XFER, *PPIP_XFER;

/* One record per plug-in, owned by the host for as long as the module is loaded; it starts
 * zeroed. The host fills hmPlugDll and the entry-point slots; the plug-in writes its identity
 * (pipIntro) and keeps its private data in PlugPrivate from pipInit to pipCleanup. Every entry
 * point returns 0 for done and non-zero for refused or failed. */
typedef struct _PIP_PLUG {
  /* Written by pipIntro: the version the plug-in serves. The host refuses the plug-in unless
   * (PlugPipVersion & PIP_VERSION_MASK) == PIP_VERSION. */
  LONG PlugPipVersion;
  LONG PlugBits; /* written by pipIntro; the host only shows it (mirravane info) */
  /* Written by pipIntro: PIP_TYPE_UPLOAD for a plug-in that types one file into the remote
   * side, PIP_TYPE_TRANSFER for one that moves files both ways and sends batches (the host
   * passes several files to pipSend only then); shown by mirravane info. */
  LONG PlugType;
  /* Written by pipIntro, NUL-terminated: the protocol's name; --pip and the stored choice
   * find the plug-in by it as by its module name. */
  CHAR PlugName[PIP_NAME_LEN];
  CHAR PlugDescription[PIP_DESCRIPTION_LEN]; /* written by pipIntro; shown in lists */
  /* Written by pipIntro: bytes that, received in the terminal, start this plug-in's pipSend;
   * NUL-terminated, empty for none. */
  CHAR PlugAutoUpload[PIP_AUTOSEQ_LEN];
  /* Written by pipIntro: bytes that, received in the terminal, start this plug-in's
   * pipReceive (ZMODEM's ZRQINIT from a remote sz); NUL-terminated, empty for none. */
  CHAR PlugAutoDownload[PIP_AUTOSEQ_LEN];
  /* The plug-in's own, written and read by it alone (NULL until it writes); the host never
   * touches these. The plug-ins here keep their settings in PlugPrivate, pipInit to pipCleanup. */
  PVOID PlugPrivate;
  PVOID PlugPrivate2;
  PVOID PlugPrivate3;
  PVOID PlugPrivate4;
  HMODULE hmPlugDll; /* this plug-in's module handle, filled by the host before pipIntro */
  /* The entry-point slots, filled by the host before pipIntro from the module's exports (each
   * must answer by name and by ordinal alike); never NULL once the plug-in is accepted. */
  /* Once, at load, before any other call: writes the identity fields; non-zero refuses the
   * host's version, and the host then leaves the plug-in unused. */
  LONG(APIENTRY* pipIntro)(struct _PIP_SOCKET* pps, struct _PIP_PLUG* ppp);
  /* Before any pipSetup or pipSend: makes the plug-in's settings (from the profile). Non-zero
   * means it could not; the host then calls no pipSetup, pipSend or pipCleanup after it. */
  LONG(APIENTRY* pipInit)(struct _PIP_SOCKET* pps, struct _PIP_PLUG* ppp);
  /* After pipInit: the options dialog, modal, owned by dlgHwndFrame. 0 when it ran (OK or
   * Cancel alike; the host learns of OK from the profile write); non-zero when it could not. */
  LONG(APIENTRY* pipSetup)(struct _PIP_SOCKET* pps, struct _PIP_PLUG* ppp);
  /* After pipInit: uploads. path is the host's platform name of the file to send, or NULL to
   * let the plug-in ask; multipath is NULL for one file, or for several (a plug-in that sends
   * batches) a NULL-terminated list of every name, path being its first. Non-zero: refused or
   * failed; the host tells the outcome from the stream, the line and dlgErrorMsg as well. */
  LONG(APIENTRY* pipSend)(struct _PIP_SOCKET* pps, struct _PIP_PLUG* ppp, PSZ path, PSZ* multipath);
  /* After pipInit: receives files into szDownloadDir through fopen's write mode. path is the
   * name to give a file whose protocol carries none (XMODEM), or NULL to let the plug-in ask
   * or take the sender's names; multipath is NULL. 0 when every file came whole; non-zero when
   * one did not, or (a plug-in that only sends) when it refuses, reported "only sends files". */
  LONG(APIENTRY* pipReceive)
  (struct _PIP_SOCKET* pps, struct _PIP_PLUG* ppp, PSZ path, PSZ* multipath);
  /* Once for each pipInit that returned 0, never while another entry point runs: frees the
   * settings. Its result is not looked at. */
  LONG(APIENTRY* pipCleanup)(struct _PIP_SOCKET* pps, struct _PIP_PLUG* ppp);
  /* The custom command (after pipInit in this host; a plug-in should work without it too);
   * non-zero fails `mirravane custom` (the terminal does not look at it). */
  LONG(APIENTRY* pipCustom)(struct _PIP_SOCKET* pps, struct _PIP_PLUG* ppp);
  /* Written by pipIntro: the custom command's label, NUL-terminated, at most 7 characters. */
  CHAR PlugCustomButton[PIP_BUTTON_LEN];
  LONG __Future[PIP_PLUG_FUTURE]; /* reserved; zero, neither read nor written */
} PIP_PLUG, *PPIP_PLUG;

#define PIP_TYPE_UPLOAD 1
#define PIP_TYPE_TRANSFER 2

/* Marks a plug-in's entry point: unmangled and exported from a library built with hidden
 * visibility. */
#if defined(__GNUC__)
#define PIP_EXPORT __attribute__((visibility("default")))
#else
#define PIP_EXPORT
#endif

/* Entry-point types, as the host resolves them. */
typedef LONG(APIENTRY* PFNPIPCALL)(PIP_SOCKET* pps, PIP_PLUG* ppp);
typedef LONG(APIENTRY* PFNPIPXFER)(PIP_SOCKET* pps, PIP_PLUG* ppp, PSZ path, PSZ* multipath);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
#define PIP_STATIC_ASSERT static_assert
#else
#define PIP_STATIC_ASSERT _Static_assert
#endif

#if UINTPTR_MAX == 0xFFFFFFFFu
/* The 32-bit build: every offset of both tables. */
PIP_STATIC_ASSERT(offsetof(PIP_SOCKET, PipVersion) == 0x000, "PipVersion");
PIP_STATIC_ASSERT(offsetof(PIP_SOCKET, hab) == 0x004, "hab");
PIP_STATIC_ASSERT(offsetof(PIP_SOCKET, hfComDevice) == 0x008, "hfComDevice");
PIP_STATIC_ASSERT(offsetof(PIP_SOCKET, ulBaud) == 0x00C, "ulBaud");
PIP_STATIC_ASSERT(offsetof(PIP_SOCKET, szUploadDir) == 0x010, "szUploadDir");
PIP_STATIC_ASSERT(offsetof(PIP_SOCKET, szDownloadDir) == 0x114, "szDownloadDir");
PIP_STATIC_ASSERT(offsetof(PIP_SOCKET, ioConPutChar) == 0x218, "ioConPutChar");
PIP_STATIC_ASSERT(offsetof(PIP_SOCKET, ioConPutData) == 0x21C, "ioConPutData");
PIP_STATIC_ASSERT(offsetof(PIP_SOCKET, ioSerQueryAvail) == 0x220, "ioSerQueryAvail");
PIP_STATIC_ASSERT(offsetof(PIP_SOCKET, ioSerGetChar) == 0x224, "ioSerGetChar");
PIP_STATIC_ASSERT(offsetof(PIP_SOCKET, ioSerTimedGetChar) == 0x228, "ioSerTimedGetChar");
PIP_STATIC_ASSERT(offsetof(PIP_SOCKET, ioSerPutChar) == 0x22C, "ioSerPutChar");
PIP_STATIC_ASSERT(offsetof(PIP_SOCKET, ioSerPutData) == 0x230, "ioSerPutData");
PIP_STATIC_ASSERT(offsetof(PIP_SOCKET, ioSerUngetData) == 0x234, "ioSerUngetData");
PIP_STATIC_ASSERT(offsetof(PIP_SOCKET, ioSerPutBrk) == 0x238, "ioSerPutBrk");
PIP_STATIC_ASSERT(offsetof(PIP_SOCKET, dlgHwndFrame) == 0x23C, "dlgHwndFrame");
PIP_STATIC_ASSERT(offsetof(PIP_SOCKET, dlgErrorMsg) == 0x240, "dlgErrorMsg");
PIP_STATIC_ASSERT(offsetof(PIP_SOCKET, dlgInfoMsg) == 0x244, "dlgInfoMsg");
PIP_STATIC_ASSERT(offsetof(PIP_SOCKET, fopen) == 0x248, "fopen");
PIP_STATIC_ASSERT(offsetof(PIP_SOCKET, fclose) == 0x24C, "fclose");
PIP_STATIC_ASSERT(offsetof(PIP_SOCKET, fseek) == 0x250, "fseek");
PIP_STATIC_ASSERT(offsetof(PIP_SOCKET, ftell) == 0x254, "ftell");
PIP_STATIC_ASSERT(offsetof(PIP_SOCKET, fwrite) == 0x258, "fwrite");
PIP_STATIC_ASSERT(offsetof(PIP_SOCKET, fread) == 0x25C, "fread");
PIP_STATIC_ASSERT(offsetof(PIP_SOCKET, fgetc) == 0x260, "fgetc");
PIP_STATIC_ASSERT(offsetof(PIP_SOCKET, CoreLoop) == 0x264, "CoreLoop");
PIP_STATIC_ASSERT(offsetof(PIP_SOCKET, ioSerSetParm) == 0x268, "ioSerSetParm");
PIP_STATIC_ASSERT(offsetof(PIP_SOCKET, ioSerQueryParm) == 0x26C, "ioSerQueryParm");
PIP_STATIC_ASSERT(offsetof(PIP_SOCKET, dlgTransferWin) == 0x270, "dlgTransferWin");
PIP_STATIC_ASSERT(offsetof(PIP_SOCKET, __Future) == 0x274, "PIP_SOCKET.__Future");
PIP_STATIC_ASSERT(sizeof(PIP_SOCKET) == 744, "PIP_SOCKET is 744 bytes");

PIP_STATIC_ASSERT(offsetof(PIP_PLUG, PlugPipVersion) == 0x000, "PlugPipVersion");
PIP_STATIC_ASSERT(offsetof(PIP_PLUG, PlugBits) == 0x004, "PlugBits");
PIP_STATIC_ASSERT(offsetof(PIP_PLUG, PlugType) == 0x008, "PlugType");
PIP_STATIC_ASSERT(offsetof(PIP_PLUG, PlugName) == 0x00C, "PlugName");
PIP_STATIC_ASSERT(offsetof(PIP_PLUG, PlugDescription) == 0x01D, "PlugDescription");
PIP_STATIC_ASSERT(offsetof(PIP_PLUG, PlugAutoUpload) == 0x05E, "PlugAutoUpload");
PIP_STATIC_ASSERT(offsetof(PIP_PLUG, PlugAutoDownload) == 0x07F, "PlugAutoDownload");
PIP_STATIC_ASSERT(offsetof(PIP_PLUG, PlugPrivate) == 0x0A0, "PlugPrivate");
PIP_STATIC_ASSERT(offsetof(PIP_PLUG, PlugPrivate2) == 0x0A4, "PlugPrivate2");
PIP_STATIC_ASSERT(offsetof(PIP_PLUG, PlugPrivate3) == 0x0A8, "PlugPrivate3");
PIP_STATIC_ASSERT(offsetof(PIP_PLUG, PlugPrivate4) == 0x0AC, "PlugPrivate4");
PIP_STATIC_ASSERT(offsetof(PIP_PLUG, hmPlugDll) == 0x0B0, "hmPlugDll");
PIP_STATIC_ASSERT(offsetof(PIP_PLUG, pipIntro) == 0x0B4, "pipIntro");
PIP_STATIC_ASSERT(offsetof(PIP_PLUG, pipInit) == 0x0B8, "pipInit");
PIP_STATIC_ASSERT(offsetof(PIP_PLUG, pipSetup) == 0x0BC, "pipSetup");
PIP_STATIC_ASSERT(offsetof(PIP_PLUG, pipSend) == 0x0C0, "pipSend");
PIP_STATIC_ASSERT(offsetof(PIP_PLUG, pipReceive) == 0x0C4, "pipReceive");
PIP_STATIC_ASSERT(offsetof(PIP_PLUG, pipCleanup) == 0x0C8, "pipCleanup");
PIP_STATIC_ASSERT(offsetof(PIP_PLUG, pipCustom) == 0x0CC, "pipCustom");
PIP_STATIC_ASSERT(offsetof(PIP_PLUG, PlugCustomButton) == 0x0D0, "PlugCustomButton");
PIP_STATIC_ASSERT(offsetof(PIP_PLUG, __Future) == 0x0D8, "PIP_PLUG.__Future");
PIP_STATIC_ASSERT(sizeof(PIP_PLUG) == 328, "PIP_PLUG is 328 bytes");
#endif

#endif /* PIP_H */
