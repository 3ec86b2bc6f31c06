/*
 * os2.h - the platform interface as programs of this platform see it.
 *
 * These are our own declarations of the types, constants and calls that the plug-in, the
 * resource scripts and the host use. Widths are fixed: ULONG, LONG, BOOL and every handle are
 * 32 bits on every build (never `long`, which is 64 bits on Linux); MPARAM, MRESULT, PVOID and
 * PSZ are pointers. Values are the platform's own so that resource scripts and stored data mean
 * the same here as there.
 *
 * With RC_INVOKED defined (the resource compiler runs scripts through the C preprocessor) only
 * the #define constants are visible: no typedefs, prototypes or includes.
 *
 * Calls return the platform's codes; none of them exits or prints.
 */
#ifndef OS2_H
#define OS2_H

/* ---------------------------------------------------------------------------------------------
 * Constants usable from resource scripts.
 * ------------------------------------------------------------------------------------------- */

#define NULLHANDLE 0
#define FALSE 0
#define TRUE 1

#define CCHMAXPATH 260 /* path buffer, terminator included */
#define CCHMAXPATHCOMP 256

/* Predefined window handles. */
#define HWND_DESKTOP 1
#define HWND_OBJECT 2
#define HWND_TOP 3
#define HWND_BOTTOM 4

/* Dialog result / command ids. */
#define DID_OK 1
#define DID_CANCEL 2
#define DID_ERROR 0xFFFF

/* Window styles (high word, common to all classes). */
#define WS_VISIBLE 0x80000000L
#define WS_DISABLED 0x40000000L
#define WS_CLIPCHILDREN 0x20000000L
#define WS_CLIPSIBLINGS 0x10000000L
#define WS_PARENTCLIP 0x08000000L
#define WS_SAVEBITS 0x04000000L
#define WS_SYNCPAINT 0x02000000L
#define WS_MINIMIZED 0x01000000L
#define WS_MAXIMIZED 0x00800000L
#define WS_ANIMATE 0x00400000L
#define WS_GROUP 0x00010000L
#define WS_TABSTOP 0x00020000L
#define WS_MULTISELECT 0x00040000L

/* Frame styles. */
#define FS_ICON 0x00000001L
#define FS_ACCELTABLE 0x00000002L
#define FS_SHELLPOSITION 0x00000004L
#define FS_TASKLIST 0x00000008L
#define FS_NOBYTEALIGN 0x00000010L
#define FS_NOMOVEWITHOWNER 0x00000020L
#define FS_SYSMODAL 0x00000040L
#define FS_DLGBORDER 0x00000080L
#define FS_BORDER 0x00000100L
#define FS_SCREENALIGN 0x00000200L
#define FS_MOUSEALIGN 0x00000400L
#define FS_SIZEBORDER 0x00000800L
#define FS_AUTOICON 0x00001000L

/* Frame creation flags (frame control data). */
#define FCF_TITLEBAR 0x00000001L
#define FCF_SYSMENU 0x00000002L
#define FCF_MENU 0x00000004L
#define FCF_SIZEBORDER 0x00000008L
#define FCF_MINBUTTON 0x00000010L
#define FCF_MAXBUTTON 0x00000020L
#define FCF_MINMAX 0x00000030L
#define FCF_VERTSCROLL 0x00000040L
#define FCF_HORZSCROLL 0x00000080L
#define FCF_DLGBORDER 0x00000100L
#define FCF_BORDER 0x00000200L
#define FCF_SHELLPOSITION 0x00000400L
#define FCF_TASKLIST 0x00000800L
#define FCF_NOBYTEALIGN 0x00001000L
#define FCF_NOMOVEWITHOWNER 0x00002000L
#define FCF_ICON 0x00004000L
#define FCF_ACCELTABLE 0x00008000L
#define FCF_SYSMODAL 0x00010000L
#define FCF_SCREENALIGN 0x00020000L
#define FCF_MOUSEALIGN 0x00040000L

/* Static control styles and text alignment. */
#define SS_TEXT 0x0001L
#define SS_GROUPBOX 0x0002L
#define SS_ICON 0x0003L
#define SS_BITMAP 0x0004L
#define SS_FGNDRECT 0x0005L
#define SS_HALFTONERECT 0x0006L
#define SS_BKGNDRECT 0x0007L
#define SS_FGNDFRAME 0x0008L
#define SS_HALFTONEFRAME 0x0009L
#define SS_BKGNDFRAME 0x000AL
#define SS_SYSICON 0x000BL
#define SS_AUTOSIZE 0x0040L
#define DT_LEFT 0x0000
#define DT_QUERYEXTENT 0x0002
#define DT_UNDERSCORE 0x0010
#define DT_STRIKEOUT 0x0020
#define DT_TEXTATTRS 0x0040
#define DT_EXTERNALLEADING 0x0080
#define DT_CENTER 0x0100
#define DT_RIGHT 0x0200
#define DT_TOP 0x0000
#define DT_VCENTER 0x0400
#define DT_BOTTOM 0x0800
#define DT_HALFTONE 0x1000
#define DT_MNEMONIC 0x2000
#define DT_WORDBREAK 0x4000
#define DT_ERASERECT 0x8000

/* Button styles. */
#define BS_PUSHBUTTON 0L
#define BS_CHECKBOX 1L
#define BS_AUTOCHECKBOX 2L
#define BS_RADIOBUTTON 3L
#define BS_AUTORADIOBUTTON 4L
#define BS_3STATE 5L
#define BS_AUTO3STATE 6L
#define BS_USERBUTTON 7L
#define BS_PRIMARYSTYLES 0x000FL
#define BS_TEXT 0x0010L
#define BS_MINIICON 0x0020L
#define BS_BITMAP 0x0040L
#define BS_ICON 0x0080L
#define BS_HELP 0x0100L
#define BS_SYSCOMMAND 0x0200L
#define BS_DEFAULT 0x0400L
#define BS_NOPOINTERFOCUS 0x0800L
#define BS_NOBORDER 0x1000L
#define BS_NOCURSORSELECT 0x2000L
#define BS_AUTOSIZE 0x4000L

/* Entry field styles. */
#define ES_LEFT 0x00000000L
#define ES_CENTER 0x00000001L
#define ES_RIGHT 0x00000002L
#define ES_AUTOSCROLL 0x00000004L
#define ES_MARGIN 0x00000008L
#define ES_AUTOTAB 0x00000010L
#define ES_READONLY 0x00000020L
#define ES_COMMAND 0x00000040L
#define ES_UNREADABLE 0x00000080L
#define ES_AUTOSIZE 0x00000200L

/* Predefined window classes; in templates the low word names the class. */
#define WC_FRAME ((PSZ)0xffff0001L)
#define WC_COMBOBOX ((PSZ)0xffff0002L)
#define WC_BUTTON ((PSZ)0xffff0003L)
#define WC_MENU ((PSZ)0xffff0004L)
#define WC_STATIC ((PSZ)0xffff0005L)
#define WC_ENTRYFIELD ((PSZ)0xffff0006L)
#define WC_LISTBOX ((PSZ)0xffff0007L)
#define WC_SCROLLBAR ((PSZ)0xffff0008L)
#define WC_TITLEBAR ((PSZ)0xffff0009L)

/* Presentation parameter ids. */
#define PP_FOREGROUNDCOLOR 1L
#define PP_FOREGROUNDCOLORINDEX 2L
#define PP_BACKGROUNDCOLOR 3L
#define PP_BACKGROUNDCOLORINDEX 4L
#define PP_FONTNAMESIZE 15L

/* Resource types. */
#define RT_POINTER 1
#define RT_BITMAP 2
#define RT_MENU 3
#define RT_DIALOG 4
#define RT_STRING 5
#define RT_ACCELTABLE 8
#define RT_DLGINCLUDE 16

/* Messages. */
#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_ENABLE 0x0004
#define WM_SHOW 0x0005
#define WM_MOVE 0x0006
#define WM_SIZE 0x0007
#define WM_ADJUSTWINDOWPOS 0x0008
#define WM_ACTIVATE 0x000D
#define WM_SETFOCUS 0x000F
#define WM_COMMAND 0x0020
#define WM_SYSCOMMAND 0x0021
#define WM_HELP 0x0022
#define WM_PAINT 0x0023
#define WM_TIMER 0x0024
#define WM_CLOSE 0x0029
#define WM_QUIT 0x002A
#define WM_CONTROL 0x0030
#define WM_INITDLG 0x003B
#define WM_CHAR 0x007A
#define WM_BUTTON1DOWN 0x0071
#define WM_BUTTON1UP 0x0072
#define WM_USER 0x1000

/* Button messages. */
#define BM_CLICK 0x0120
#define BM_QUERYCHECKINDEX 0x0121
#define BM_QUERYHILITE 0x0122
#define BM_SETHILITE 0x0123
#define BM_QUERYCHECK 0x0124
#define BM_SETCHECK 0x0125
#define BM_SETDEFAULT 0x0126

/* Entry field messages. */
#define EM_QUERYCHANGED 0x0140
#define EM_QUERYSEL 0x0141
#define EM_SETSEL 0x0142
#define EM_SETTEXTLIMIT 0x0143
#define EM_CUT 0x0144
#define EM_COPY 0x0145
#define EM_CLEAR 0x0146
#define EM_PASTE 0x0147
#define EM_QUERYFIRSTCHAR 0x0148
#define EM_SETFIRSTCHAR 0x0149
#define EM_QUERYREADONLY 0x014A
#define EM_SETREADONLY 0x014B
#define EM_SETINSERTMODE 0x014C

/* Notification codes (WM_CONTROL, high word of mp1). */
#define BN_CLICKED 1
#define BN_DBLCLICKED 2
#define EN_SETFOCUS 0x0001
#define EN_KILLFOCUS 0x0002
#define EN_CHANGE 0x0004
#define EN_OVERFLOW 0x0010

/* Command sources (WM_COMMAND, low word of mp2). */
#define CMDSRC_PUSHBUTTON 1
#define CMDSRC_MENU 2
#define CMDSRC_ACCELERATOR 3
#define CMDSRC_OTHER 0

/* WM_CHAR flags (low word of mp1) and virtual keys (high word of mp2). */
#define KC_CHAR 0x0001
#define KC_VIRTUALKEY 0x0002
#define KC_SCANCODE 0x0004
#define KC_SHIFT 0x0008
#define KC_CTRL 0x0010
#define KC_ALT 0x0020
#define KC_KEYUP 0x0040
#define VK_BACKSPACE 0x05
#define VK_TAB 0x06
#define VK_BACKTAB 0x07
#define VK_NEWLINE 0x08
#define VK_SHIFT 0x09
#define VK_ESC 0x0F
#define VK_SPACE 0x10
#define VK_PAGEUP 0x11
#define VK_PAGEDOWN 0x12
#define VK_END 0x13
#define VK_HOME 0x14
#define VK_LEFT 0x15
#define VK_UP 0x16
#define VK_RIGHT 0x17
#define VK_DOWN 0x18
#define VK_INSERT 0x1A
#define VK_DELETE 0x1B
#define VK_ENTER 0x1E

/* Window position flags. */
#define SWP_SIZE 0x0001
#define SWP_MOVE 0x0002
#define SWP_ZORDER 0x0004
#define SWP_SHOW 0x0008
#define SWP_HIDE 0x0010
#define SWP_NOREDRAW 0x0020
#define SWP_NOADJUST 0x0040
#define SWP_ACTIVATE 0x0080
#define SWP_DEACTIVATE 0x0100

/* Frame control ids: the client window of a standard window. */
#define FID_CLIENT 0x8008

/* Window words. */
#define QWL_USER 0
#define QWS_ID (-1)
#define QWL_STYLE (-2)

/* Message box styles and results. */
#define MB_OK 0x0000
#define MB_OKCANCEL 0x0001
#define MB_RETRYCANCEL 0x0002
#define MB_ABORTRETRYIGNORE 0x0003
#define MB_YESNO 0x0004
#define MB_YESNOCANCEL 0x0005
#define MB_CANCEL 0x0006
#define MB_ENTER 0x0007
#define MB_ENTERCANCEL 0x0008
#define MB_NOICON 0x0000
#define MB_ICONQUESTION 0x0010
#define MB_ICONEXCLAMATION 0x0020
#define MB_ICONASTERISK 0x0030
#define MB_ICONHAND 0x0040
#define MB_QUERY MB_ICONQUESTION
#define MB_WARNING MB_ICONEXCLAMATION
#define MB_INFORMATION MB_ICONASTERISK
#define MB_CRITICAL MB_ICONHAND
#define MB_ERROR MB_CRITICAL
#define MB_APPLMODAL 0x0000
#define MB_SYSTEMMODAL 0x1000
#define MB_MOVEABLE 0x4000
#define MBID_OK 1
#define MBID_CANCEL 2
#define MBID_ABORT 3
#define MBID_RETRY 4
#define MBID_IGNORE 5
#define MBID_YES 6
#define MBID_NO 7
#define MBID_ENTER 9
#define MBID_ERROR 0xFFFF

/* Standard file dialog flags. */
#define FDS_CENTER 0x00000001L
#define FDS_CUSTOM 0x00000002L
#define FDS_FILTERUNION 0x00000004L
#define FDS_HELPBUTTON 0x00000008L
#define FDS_APPLYBUTTON 0x00000010L
#define FDS_PRELOAD_VOLINFO 0x00000020L
#define FDS_MODELESS 0x00000040L
#define FDS_INCLUDE_EAS 0x00000080L
#define FDS_OPEN_DIALOG 0x00000100L
#define FDS_SAVEAS_DIALOG 0x00000200L
#define FDS_MULTIPLESEL 0x00000400L
#define FDS_ENABLEFILELB 0x00000800L
#define FDS_SUCCESSFUL 0
#define FDS_ERR_DEALLOCATE_MEMORY 1
#define FDS_ERR_FILTER_TRUNC 2
#define FDS_ERR_INVALID_DIALOG 3
#define FDS_ERR_INVALID_DRIVE 4
#define FDS_ERR_INVALID_FILTER 5
#define FDS_ERR_INVALID_PATHFILE 6
#define FDS_ERR_OUT_OF_MEMORY 7
#define FDS_ERR_PATH_TOO_LONG 8
#define FDS_ERR_TOO_MANY_FILE_TYPES 9
#define FDS_ERR_INVALID_VERSION 10

/* Profile. */
#define HINI_PROFILE ((HINI)0)
#define HINI_USERPROFILE ((HINI)-1)
#define HINI_SYSTEMPROFILE ((HINI)-2)

/* DosQueryPathInfo levels and file attributes. */
#define FIL_STANDARD 1
#define FIL_QUERYEASIZE 2
#define FIL_QUERYEASFROMLIST 3
#define FIL_QUERYFULLNAME 5
#define FILE_NORMAL 0x0000
#define FILE_READONLY 0x0001
#define FILE_HIDDEN 0x0002
#define FILE_SYSTEM 0x0004
#define FILE_DIRECTORY 0x0010
#define FILE_ARCHIVED 0x0020

/* DosSetExtLIBPATH / DosQueryExtLIBPATH. */
#define BEGIN_LIBPATH 1
#define END_LIBPATH 2

/* Return codes. */
#define NO_ERROR 0
#define ERROR_INVALID_FUNCTION 1
#define ERROR_FILE_NOT_FOUND 2
#define ERROR_PATH_NOT_FOUND 3
#define ERROR_TOO_MANY_OPEN_FILES 4
#define ERROR_ACCESS_DENIED 5
#define ERROR_INVALID_HANDLE 6
#define ERROR_NOT_ENOUGH_MEMORY 8
#define ERROR_INVALID_DRIVE 15
#define ERROR_NOT_READY 21
#define ERROR_SHARING_VIOLATION 32
#define ERROR_INVALID_PARAMETER 87
#define ERROR_INTERRUPT 95
#define ERROR_BUFFER_OVERFLOW 111
#define ERROR_BAD_LENGTH_OR_OVERFLOW ERROR_BUFFER_OVERFLOW
#define ERROR_INVALID_LEVEL 124
#define ERROR_INVALID_NAME 123
#define ERROR_MOD_NOT_FOUND 126
#define ERROR_PROC_NOT_FOUND 127
#define ERROR_INVALID_MODULETYPE 191
#define ERROR_INVALID_ORDINAL 182
#define ERROR_BAD_EXE_FORMAT 193
#define ERROR_FILENAME_EXCED_RANGE 206
#define ERROR_RESOURCE_NOT_FOUND 1609

/* Error codes returned by WinGetLastError (low word). */
#define PMERR_INVALID_HWND 0x1001
#define PMERR_INVALID_HMQ 0x1002
#define PMERR_PARAMETER_OUT_OF_RANGE 0x1003
#define PMERR_INVALID_PARAMETER 0x1208
#define PMERR_RESOURCE_NOT_FOUND 0x100A
#define PMERR_NOT_IN_A_PM_SESSION 0x1011

/* Binary dialog template: item flags. */
#define DLGTITEM_NOCLASSNAME 0 /* cchClassName 0: offClassName holds a predefined class's index */

#ifndef RC_INVOKED

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The platform's system linkage. On Linux the C calling convention of the build is the system
 * one; entry points and callbacks carry these markers so the source reads as the platform's. */
#define APIENTRY
#define EXPENTRY
#define APIENTRY16

/* ---------------------------------------------------------------------------------------------
 * Types. Fixed widths on every build.
 * ------------------------------------------------------------------------------------------- */

typedef uint32_t ULONG;
typedef int32_t LONG;
typedef uint16_t USHORT;
typedef int16_t SHORT;
typedef uint8_t UCHAR;
typedef uint8_t BYTE;
typedef char CHAR;
typedef uint32_t BOOL;
typedef ULONG APIRET;

typedef ULONG *PULONG;
typedef LONG *PLONG;
typedef USHORT *PUSHORT;
typedef SHORT *PSHORT;
typedef UCHAR *PUCHAR;
typedef BYTE *PBYTE;
typedef CHAR *PCHAR;
typedef BOOL *PBOOL;
typedef void VOID;
typedef void *PVOID;
typedef PVOID *PPVOID;
typedef char *PSZ;
typedef const char *PCSZ;
typedef PSZ *PAPSZ;

typedef ULONG LHANDLE;
typedef LHANDLE HWND;
typedef LHANDLE HAB;
typedef LHANDLE HMQ;
typedef LHANDLE HMODULE;
typedef LHANDLE HFILE;
typedef LHANDLE HINI;
typedef LHANDLE HPS;
typedef LHANDLE HPOINTER;
typedef HWND *PHWND;
typedef HMODULE *PHMODULE;

typedef void *MPARAM;
typedef void *MRESULT;
typedef MPARAM *PMPARAM;

typedef MRESULT(APIENTRY *PFNWP)(HWND, ULONG, MPARAM, MPARAM);
typedef int(APIENTRY *PFN)(void);
typedef PFN *PPFN;

/* MPARAM / MRESULT packing. The value travels in the low 32 bits of the pointer. */
#define MPVOID ((MPARAM)0)
#define MPFROMP(p) ((MPARAM)(p))
#define MPFROMHWND(hwnd) ((MPARAM)(uintptr_t)(ULONG)(hwnd))
#define MPFROMCHAR(ch) ((MPARAM)(uintptr_t)(USHORT)(ch))
#define MPFROMSHORT(s) ((MPARAM)(uintptr_t)(USHORT)(s))
#define MPFROM2SHORT(s1, s2) \
  ((MPARAM)(uintptr_t)(((ULONG)(USHORT)(s1)) | (((ULONG)(USHORT)(s2)) << 16)))
#define MPFROMLONG(l) ((MPARAM)(uintptr_t)(ULONG)(l))
#define PVOIDFROMMP(mp) ((PVOID)(mp))
#define HWNDFROMMP(mp) ((HWND)(ULONG)(uintptr_t)(mp))
#define CHAR1FROMMP(mp) ((UCHAR)(uintptr_t)(mp))
#define SHORT1FROMMP(mp) ((USHORT)(ULONG)(uintptr_t)(mp))
#define SHORT2FROMMP(mp) ((USHORT)(((ULONG)(uintptr_t)(mp)) >> 16))
#define LONGFROMMP(mp) ((ULONG)(uintptr_t)(mp))
#define MRFROMP(p) ((MRESULT)(p))
#define MRFROMSHORT(s) ((MRESULT)(uintptr_t)(USHORT)(s))
#define MRFROM2SHORT(s1, s2) \
  ((MRESULT)(uintptr_t)(((ULONG)(USHORT)(s1)) | (((ULONG)(USHORT)(s2)) << 16)))
#define MRFROMLONG(l) ((MRESULT)(uintptr_t)(ULONG)(l))
#define LONGFROMMR(mr) ((ULONG)(uintptr_t)(mr))
#define SHORT1FROMMR(mr) ((USHORT)(ULONG)(uintptr_t)(mr))
#define SHORT2FROMMR(mr) ((USHORT)(((ULONG)(uintptr_t)(mr)) >> 16))
#define PVOIDFROMMR(mr) ((PVOID)(mr))

/* ---------------------------------------------------------------------------------------------
 * Records.
 * ------------------------------------------------------------------------------------------- */

typedef struct _POINTL {
  LONG x;
  LONG y;
} POINTL, *PPOINTL;

/* A rectangle; in a window's own coordinates xLeft and yBottom are 0. */
typedef struct _RECTL {
  LONG xLeft;
  LONG yBottom;
  LONG xRight;
  LONG yTop;
} RECTL, *PRECTL;

/* A window's position as WinQueryWindowPos reports it: lower-left corner (x, y) in its
 * parent's coordinates, size (cx, cy), in pels. */
typedef struct _SWP {
  ULONG fl;
  LONG cy;
  LONG cx;
  LONG y;
  LONG x;
  HWND hwndInsertBehind;
  HWND hwnd;
  ULONG ulReserved1;
  ULONG ulReserved2;
} SWP, *PSWP;

typedef struct _QMSG {
  HWND hwnd;
  ULONG msg;
  MPARAM mp1;
  MPARAM mp2;
  ULONG time;
  POINTL ptl;
  ULONG reserved;
} QMSG, *PQMSG;

/* Packed date and time of the file system: year since 1980, two-second resolution. */
typedef struct _FDATE {
  USHORT day : 5;
  USHORT month : 4;
  USHORT year : 7;
} FDATE, *PFDATE;

typedef struct _FTIME {
  USHORT twosecs : 5;
  USHORT minutes : 6;
  USHORT hours : 5;
} FTIME, *PFTIME;

/* Standard file information (FIL_STANDARD), 24 bytes. */
typedef struct _FILESTATUS3 {
  FDATE fdateCreation;
  FTIME ftimeCreation;
  FDATE fdateLastAccess;
  FTIME ftimeLastAccess;
  FDATE fdateLastWrite;
  FTIME ftimeLastWrite;
  ULONG cbFile;
  ULONG cbFileAlloc;
  ULONG attrFile;
} FILESTATUS3, *PFILESTATUS3;

/* Presentation parameters as they lie in a dialog template: cb counts the bytes of aparam. */
typedef struct _PARAM {
  ULONG id;
  ULONG cb;
  BYTE ab[1];
} PARAM, *PPARAM;

typedef struct _PRESPARAMS {
  ULONG cb;
  PARAM aparam[1];
} PRESPARAMS, *PPRESPARAMS;

/* Binary dialog template, as the resource compiler writes it and WinLoadDlg reads it. All
 * integers little-endian, packed to 2 bytes; every offset counts from the first byte of the
 * DLGTEMPLATE. Layout: the 14-byte header; the array of DLGTITEM (30 bytes each) at offadlgti
 * (14), in creation order, each item followed by its whole subtree (cChildren counts the direct
 * children); then the variable data the items point into.
 * - Header: cbTemplate the total byte count, type 0, codepage (850), fsTemplateStatus (1),
 *   iItemFocus the index of the item to get the focus first or 0xFFFF for none,
 *   coffPresParams 0 (no template-level presentation parameters).
 * - Class: cchClassName 0 names a predefined class whose low word (WC_FRAME 1, WC_BUTTON 3,
 *   WC_STATIC 5, WC_ENTRYFIELD 6, ...) is stored in offClassName; otherwise offClassName points
 *   to cchClassName bytes of a registered class name followed by a NUL.
 * - Text: offText points to cchText bytes followed by a NUL (cchText 0 for an empty text; the
 *   NUL is still there).
 * - offPresParams: 0xFFFF for none, else a PRESPARAMS block: ULONG cb (bytes of the entries
 *   that follow), then entries of ULONG id, ULONG cb, cb value bytes.
 * - offCtlData: 0xFFFF for none, else USHORT cb followed by cb bytes of control data; a frame's
 *   control data is its ULONG frame-creation flags (FCF_*), cb 4.
 * - x, y, cx, cy in dialog units, the frame relative to its parent, children to the frame's
 *   lower-left corner. */
#pragma pack(push, 2)
typedef struct _DLGTITEM {
  USHORT fsItemStatus;
  USHORT cChildren;
  USHORT cchClassName;
  USHORT offClassName;
  USHORT cchText;
  USHORT offText;
  ULONG flStyle;
  SHORT x;
  SHORT y;
  SHORT cx;
  SHORT cy;
  USHORT id;
  USHORT offPresParams;
  USHORT offCtlData;
} DLGTITEM, *PDLGTITEM;

typedef struct _DLGTEMPLATE {
  USHORT cbTemplate;
  USHORT type;
  USHORT codepage;
  USHORT offadlgti;
  USHORT fsTemplateStatus;
  USHORT iItemFocus;
  USHORT coffPresParams;
  DLGTITEM adlgti[1];
} DLGTEMPLATE, *PDLGTEMPLATE;
#pragma pack(pop)

/* Standard file dialog control block. The caller owns it; the dialog fills lReturn, lSRC and
 * szFullFile. 328 bytes on the 32-bit build. */
typedef struct _FILEDLG {
  ULONG cbSize;
  ULONG fl;
  ULONG ulUser;
  LONG lReturn;
  LONG lSRC;
  PSZ pszTitle;
  PSZ pszOKButton;
  PFNWP pfnDlgProc;
  PSZ pszIType;
  PAPSZ papszITypeList;
  PSZ pszIDrive;
  PAPSZ papszIDriveList;
  HMODULE hMod;
  CHAR szFullFile[CCHMAXPATH];
  PAPSZ papszFQFilename;
  ULONG ulFQFCount;
  USHORT usDlgId;
  SHORT x;
  SHORT y;
  SHORT sEAType;
} FILEDLG, *PFILEDLG;

/* ---------------------------------------------------------------------------------------------
 * DOSCALLS: control program.
 * ------------------------------------------------------------------------------------------- */

/* Suspends the calling thread for msec milliseconds; 0 gives up the rest of the time slice. A
 * signal does not cut the wait short. */
APIRET APIENTRY DosSleep(ULONG msec);

/* System values: only QSV_MS_COUNT, the milliseconds since an arbitrary start on a clock that
 * never goes back (it wraps after 49.7 days, so only differences mean anything). iStart and
 * iLast must both name it and pBuf hold one ULONG; else ERROR_INVALID_PARAMETER or
 * ERROR_BUFFER_OVERFLOW. */
#define QSV_MS_COUNT 14
APIRET APIENTRY DosQuerySysInfo(ULONG iStart, ULONG iLast, PVOID pBuf, ULONG cbBuf);

/* Loads a module: an absolute Linux path, or a module name looked up in the extended library
 * path (DosSetExtLIBPATH) and then the folder of the running program, never the current
 * directory. On failure pszObjName receives the name that failed (up to cbObjName bytes). */
APIRET APIENTRY DosLoadModule(PSZ pszObjName, ULONG cbObjName, PCSZ pszModName, PHMODULE phmod);
APIRET APIENTRY DosFreeModule(HMODULE hmod);
/* Resolves an entry point by ordinal (ordinal != 0) or else by name. */
APIRET APIENTRY DosQueryProcAddr(HMODULE hmod, ULONG ordinal, PCSZ pszName, PFN *ppfn);
/* The module's file name, terminator included in cbName. */
APIRET APIENTRY DosQueryModuleName(HMODULE hmod, ULONG cbName, PCHAR pch);
APIRET APIENTRY DosQueryModuleHandle(PCSZ pszModname, PHMODULE phmod);
APIRET APIENTRY DosSetExtLIBPATH(PCSZ pszExtLIBPATH, ULONG flags);
APIRET APIENTRY DosQueryExtLIBPATH(PSZ pszExtLIBPATH, ULONG flags);

/* Resources of a module (hmod 0: the running program). *ppb points into the module's own
 * read-only data and stays valid while the module is loaded. */
APIRET APIENTRY DosGetResource(HMODULE hmod, ULONG idType, ULONG idName, PPVOID ppb);
APIRET APIENTRY DosFreeResource(PVOID pb);
APIRET APIENTRY DosQueryResourceSize(HMODULE hmod, ULONG idt, ULONG idn, PULONG pulsize);

/* File information by name, in the platform's path syntax. FIL_STANDARD fills a FILESTATUS3;
 * FIL_QUERYFULLNAME writes the fully qualified name (cbInfoBuf bytes at most, terminator
 * included; a buffer too small is ERROR_BUFFER_OVERFLOW). */
APIRET APIENTRY DosQueryPathInfo(PCSZ pszPathName, ULONG ulInfoLevel, PVOID pInfoBuf,
                                 ULONG cbInfoBuf);
APIRET APIENTRY DosQueryCurrentDisk(PULONG pdisknum, PULONG plogical);
APIRET APIENTRY DosQueryCurrentDir(ULONG disknum, PBYTE pBuf, PULONG pcbBuf);

/* ---------------------------------------------------------------------------------------------
 * PMSHAPI: profiles.
 * ------------------------------------------------------------------------------------------- */

/* Copies at most *pulBufferLength bytes of the value into pBuffer and sets *pulBufferLength to
 * the count copied. FALSE when the entry does not exist (the count is then 0). With a null
 * pszKey the buffer receives the application's key names, each NUL-terminated, with a final
 * NUL; with a null pszApp the application names the same way. */
BOOL APIENTRY PrfQueryProfileData(HINI hini, PCSZ pszApp, PCSZ pszKey, PVOID pBuffer,
                                  PULONG pulBufferLength);
/* The size of the value (or of the name list, as above). FALSE when there is none. */
BOOL APIENTRY PrfQueryProfileSize(HINI hini, PCSZ pszApp, PCSZ pszKey, PULONG pulReqLen);
/* Stores cchDataLen bytes as the value; a null pData deletes the key, a null pszKey the whole
 * application. FALSE when the profile could not be written; it then stays as it was. */
BOOL APIENTRY PrfWriteProfileData(HINI hini, PCSZ pszApp, PCSZ pszKey, PVOID pData,
                                  ULONG cchDataLen);
BOOL APIENTRY PrfWriteProfileString(HINI hini, PCSZ pszApp, PCSZ pszKey, PCSZ pszData);
ULONG APIENTRY PrfQueryProfileString(HINI hini, PCSZ pszApp, PCSZ pszKey, PCSZ pszDefault,
                                     PVOID pBuffer, ULONG cchBufferMax);

/* ---------------------------------------------------------------------------------------------
 * PMWIN: windows, messages, dialogs.
 * ------------------------------------------------------------------------------------------- */

HAB APIENTRY WinInitialize(ULONG flOptions);
BOOL APIENTRY WinTerminate(HAB hab);
HMQ APIENTRY WinCreateMsgQueue(HAB hab, LONG cmsg);
BOOL APIENTRY WinDestroyMsgQueue(HMQ hmq);
ULONG APIENTRY WinGetLastError(HAB hab);

BOOL APIENTRY WinRegisterClass(HAB hab, PCSZ pszClassName, PFNWP pfnWndProc, ULONG flStyle,
                               ULONG cbWindowData);
HWND APIENTRY WinCreateWindow(HWND hwndParent, PCSZ pszClass, PCSZ pszName, ULONG flStyle, LONG x,
                              LONG y, LONG cx, LONG cy, HWND hwndOwner, HWND hwndInsertBehind,
                              ULONG id, PVOID pCtlData, PVOID pPresParams);
HWND APIENTRY WinCreateStdWindow(HWND hwndParent, ULONG flStyle, PULONG pflCreateFlags,
                                 PCSZ pszClientClass, PCSZ pszTitle, ULONG flClientStyle,
                                 HMODULE hmod, ULONG idResources, PHWND phwndClient);
/* Destroys the window and its descendants (WM_DESTROY to each); allowed from inside the
 * window's own procedure. The handle is never a window again. */
BOOL APIENTRY WinDestroyWindow(HWND hwnd);
BOOL APIENTRY WinIsWindow(HAB hab, HWND hwnd);
BOOL APIENTRY WinIsWindowVisible(HWND hwnd);
BOOL APIENTRY WinIsChild(HWND hwnd, HWND hwndParent);
HWND APIENTRY WinWindowFromID(HWND hwndParent, ULONG id);
HWND APIENTRY WinQueryWindow(HWND hwnd, LONG cmd);
BOOL APIENTRY WinSetOwner(HWND hwnd, HWND hwndNewOwner);
BOOL APIENTRY WinSetParent(HWND hwnd, HWND hwndNewParent, BOOL fRedraw);
BOOL APIENTRY WinQueryWindowPos(HWND hwnd, PSWP pswp);
BOOL APIENTRY WinQueryWindowRect(HWND hwnd, PRECTL prclDest);
BOOL APIENTRY WinSetWindowPos(HWND hwnd, HWND hwndInsertBehind, LONG x, LONG y, LONG cx, LONG cy,
                              ULONG fl);
BOOL APIENTRY WinShowWindow(HWND hwnd, BOOL fShow);
BOOL APIENTRY WinEnableWindow(HWND hwnd, BOOL fEnable);
BOOL APIENTRY WinSetWindowText(HWND hwnd, PCSZ pszText);
LONG APIENTRY WinQueryWindowText(HWND hwnd, LONG cchBufferMax, PCHAR pchBuffer);
LONG APIENTRY WinQueryWindowTextLength(HWND hwnd);
ULONG APIENTRY WinQueryWindowULong(HWND hwnd, LONG index);
BOOL APIENTRY WinSetWindowULong(HWND hwnd, LONG index, ULONG ul);
/* Pointer-sized window words: on the 64-bit build QWL_USER must hold an address whole. */
PVOID APIENTRY WinQueryWindowPtr(HWND hwnd, LONG index);
BOOL APIENTRY WinSetWindowPtr(HWND hwnd, LONG index, PVOID p);
USHORT APIENTRY WinQueryWindowUShort(HWND hwnd, LONG index);
BOOL APIENTRY WinSetFocus(HWND hwndDesktop, HWND hwndSetFocus);
HWND APIENTRY WinQueryFocus(HWND hwndDesktop);
HWND APIENTRY WinQueryActiveWindow(HWND hwndDesktop);

MRESULT APIENTRY WinSendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
BOOL APIENTRY WinPostMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
BOOL APIENTRY WinGetMsg(HAB hab, PQMSG pqmsg, HWND hwndFilter, ULONG msgFilterFirst,
                        ULONG msgFilterLast);
#define PM_REMOVE 0x0001
#define PM_NOREMOVE 0x0000
BOOL APIENTRY WinPeekMsg(HAB hab, PQMSG pqmsg, HWND hwndFilter, ULONG msgFilterFirst,
                         ULONG msgFilterLast, ULONG fl);
MRESULT APIENTRY WinDispatchMsg(HAB hab, PQMSG pqmsg);
MRESULT APIENTRY WinDefWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
/* Makes pfnwp the procedure that messages to hwnd go to and returns the one it replaces (NULL
 * when hwnd is no window or pfnwp is NULL); the new procedure passes every message it does not
 * handle itself on to the old one. */
PFNWP APIENTRY WinSubclassWindow(HWND hwnd, PFNWP pfnwp);

/* WinAlarm kinds. */
#define WA_WARNING 0
#define WA_NOTE 1
#define WA_ERROR 2
/* Sounds the alarm of the given kind (on a terminal, its bell): a refused key, an error.
 * hwndDesktop is HWND_DESKTOP. FALSE for another kind or another desktop. */
BOOL APIENTRY WinAlarm(HWND hwndDesktop, ULONG rgfType);

/* Dialogs from templates: WinLoadDlg finds template idDlg in module hmod's resources and
 * creates the frame (hidden unless its style has WS_VISIBLE) and its controls; the dialog
 * procedure receives WM_INITDLG with pCreateParams as mp2. */
HWND APIENTRY WinLoadDlg(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, HMODULE hmod,
                         ULONG idDlg, PVOID pCreateParams);
HWND APIENTRY WinCreateDlg(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, PDLGTEMPLATE pdlgt,
                           PVOID pCreateParams);
/* Runs the dialog modally until WinDismissDlg; returns the dismiss value (DID_ERROR when the
 * handle is not a dialog). */
ULONG APIENTRY WinProcessDlg(HWND hwndDlg);
ULONG APIENTRY WinDlgBox(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, HMODULE hmod,
                         ULONG idDlg, PVOID pCreateParams);
BOOL APIENTRY WinDismissDlg(HWND hwndDlg, ULONG usResult);
MRESULT APIENTRY WinDefDlgProc(HWND hwndDlg, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT APIENTRY WinSendDlgItemMsg(HWND hwndDlg, ULONG idItem, ULONG msg, MPARAM mp1, MPARAM mp2);
BOOL APIENTRY WinSetDlgItemText(HWND hwndDlg, ULONG idItem, PCSZ pszText);
ULONG APIENTRY WinQueryDlgItemText(HWND hwndDlg, ULONG idItem, LONG lMaxText, PSZ pszText);
BOOL APIENTRY WinSetDlgItemShort(HWND hwndDlg, ULONG idItem, USHORT usValue, BOOL fSigned);
ULONG APIENTRY WinMessageBox(HWND hwndParent, HWND hwndOwner, PCSZ pszText, PCSZ pszCaption,
                             ULONG idWindow, ULONG flStyle);

/* QWL_* / QW_* for WinQueryWindow. */
#define QW_NEXT 0
#define QW_PREV 1
#define QW_TOP 2
#define QW_BOTTOM 3
#define QW_OWNER 4
#define QW_PARENT 5

/* ---------------------------------------------------------------------------------------------
 * PMCTLS: standard dialogs.
 * ------------------------------------------------------------------------------------------- */

/* Runs the standard file dialog described by pfild. Returns the dialog's handle (non-null when
 * it ran; with FDS_MODELESS absent the window no longer exists on return) or NULLHANDLE when it
 * could not run; pfild->lReturn holds DID_OK or DID_CANCEL, szFullFile the chosen name. */
HWND APIENTRY WinFileDlg(HWND hwndParent, HWND hwndOwner, PFILEDLG pfild);

#ifdef __cplusplus
}
#endif

/* Layout pins for the records that cross the platform boundary. */
#if UINTPTR_MAX == 0xFFFFFFFFu
#ifdef __cplusplus
static_assert(sizeof(FILESTATUS3) == 24, "FILESTATUS3 is 24 bytes");
static_assert(sizeof(FILEDLG) == 328, "FILEDLG is 328 bytes on the 32-bit build");
static_assert(offsetof(FILEDLG, szFullFile) == 52, "FILEDLG.szFullFile at 52");
static_assert(sizeof(SWP) == 36, "SWP is 36 bytes");
#else
_Static_assert(sizeof(FILESTATUS3) == 24, "FILESTATUS3 is 24 bytes");
_Static_assert(sizeof(FILEDLG) == 328, "FILEDLG is 328 bytes on the 32-bit build");
#endif
#endif

#ifdef __cplusplus
static_assert(sizeof(FILESTATUS3) == 24, "FILESTATUS3 is 24 bytes on every build");
static_assert(sizeof(DLGTITEM) == 30, "DLGTITEM is 30 bytes, packed to 2");
static_assert(offsetof(DLGTEMPLATE, adlgti) == 14, "the first item follows the 14-byte header");
#endif

#endif /* RC_INVOKED */
#endif /* OS2_H */
