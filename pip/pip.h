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

/* The host's record. Filled by the host before every call; the plug-in only reads it. Every
 * service is called only on the thread that called the entry point, while it runs. */
typedef struct _PIP_SOCKET {
  LONG PipVersion; /* host's interface version; bits 4-7 must read 3 */
  HAB hab;         /* anchor block of the calling thread */
  HFILE hfComDevice;
  ULONG ulBaud;
  CHAR szUploadDir[CCHMAXPATH]; /* platform path syntax, NUL-terminated */
  CHAR szDownloadDir[CCHMAXPATH];

  /* Shows one character on the terminal screen. */
  void(APIENTRY* ioConPutChar)(CHAR ch);
  void(APIENTRY* ioConPutData)(PVOID pData, ULONG cb);
  /* Count of received characters waiting (0 when none). */
  LONG(APIENTRY* ioSerQueryAvail)(void);
  /* Takes one waiting received character, 0..255; 256 when none waits. */
  LONG(APIENTRY* ioSerGetChar)(void);
  LONG(APIENTRY* ioSerTimedGetChar)(ULONG msec);
  /* Sends one character; waits while the line is full, never drops it. */
  void(APIENTRY* ioSerPutChar)(CHAR ch);
  void(APIENTRY* ioSerPutData)(PVOID pData, ULONG cb);
  void(APIENTRY* ioSerUngetData)(PVOID pData, ULONG cb);
  void(APIENTRY* ioSerPutBrk)(void);

  HWND dlgHwndFrame; /* the host's frame window: owner and centring reference of dialogs */
  void(APIENTRY* dlgErrorMsg)(PSZ pszText);
  /* Shows an information message; returns when the user has seen it. */
  void(APIENTRY* dlgInfoMsg)(PSZ pszText);

  /* Stream services of the one C library host and plug-in share, so the plug-in's feof works
   * on the streams. fopen's third argument is reserved; the plug-in passes 0. */
  FILE*(APIENTRY* fopen)(PCSZ pszName, PCSZ pszMode, LONG reserved);
  LONG(APIENTRY* fclose)(FILE* stream);
  LONG(APIENTRY* fseek)(FILE* stream, LONG offset, LONG origin);
  LONG(APIENTRY* ftell)(FILE* stream);
  LONG(APIENTRY* fwrite)(PVOID buffer, ULONG size, ULONG count, FILE* stream);
  LONG(APIENTRY* fread)(PVOID buffer, ULONG size, ULONG count, FILE* stream);
  /* Next byte 0..255, or -1 (EOF) at the end or on a read error. */
  LONG(APIENTRY* fgetc)(FILE* stream);

  /* One non-blocking pass of the host's loop: line, user input, the thread's window messages. */
  void(APIENTRY* CoreLoop)(void);
  void(APIENTRY* ioSerSetParm)(PVOID pParm);
  void(APIENTRY* ioSerQueryParm)(PVOID pParm);
  PVOID(APIENTRY* dlgTransferWin)(ULONG ulAction, PVOID pData);

  LONG __Future[PIP_SOCKET_FUTURE];
} PIP_SOCKET, *PPIP_SOCKET;

/* One record per plug-in. The host fills hmPlugDll and the entry-point slots; the plug-in writes
 * its identity (pipIntro) and keeps its private data in PlugPrivate from pipInit to pipCleanup. */
typedef struct _PIP_PLUG {
  LONG PlugPipVersion;
  LONG PlugBits;
  LONG PlugType;
  CHAR PlugName[PIP_NAME_LEN];
  CHAR PlugDescription[PIP_DESCRIPTION_LEN];
  CHAR PlugAutoUpload[PIP_AUTOSEQ_LEN]; /* NUL-terminated trigger sequence for an upload */
  CHAR PlugAutoDownload[PIP_AUTOSEQ_LEN];
  PVOID PlugPrivate;
  PVOID PlugPrivate2;
  PVOID PlugPrivate3;
  PVOID PlugPrivate4;
  HMODULE hmPlugDll; /* this plug-in's module handle, filled by the host */
  LONG(APIENTRY* pipIntro)(struct _PIP_SOCKET* pps, struct _PIP_PLUG* ppp);
  LONG(APIENTRY* pipInit)(struct _PIP_SOCKET* pps, struct _PIP_PLUG* ppp);
  LONG(APIENTRY* pipSetup)(struct _PIP_SOCKET* pps, struct _PIP_PLUG* ppp);
  LONG(APIENTRY* pipSend)(struct _PIP_SOCKET* pps, struct _PIP_PLUG* ppp, PSZ path, PSZ* multipath);
  LONG(APIENTRY* pipReceive)
  (struct _PIP_SOCKET* pps, struct _PIP_PLUG* ppp, PSZ path, PSZ* multipath);
  LONG(APIENTRY* pipCleanup)(struct _PIP_SOCKET* pps, struct _PIP_PLUG* ppp);
  LONG(APIENTRY* pipCustom)(struct _PIP_SOCKET* pps, struct _PIP_PLUG* ppp);
  CHAR PlugCustomButton[PIP_BUTTON_LEN];
  LONG __Future[PIP_PLUG_FUTURE];
} PIP_PLUG, *PPIP_PLUG;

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
