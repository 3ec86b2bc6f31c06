// internal.h - what the pmwin source files share beside the window table.
//
// Functions here are called without the window system's lock held (they send messages),
// unless their name ends in Locked.
#pragma once

#include <os2.h>

#include <span>
#include <string>
#include <utility>
#include <vector>

#include "dialog_template.h"
#include "present.h"
#include "window_system.h"

namespace os2::pmwin {

// A window to create: the plain values of WinCreateWindow, already checked by the caller.
struct CreateParams {
  HWND parent = HWND_DESKTOP;
  HWND owner = NULLHANDLE;
  HWND behind = HWND_TOP;
  USHORT predefined = kClassNone;  // else class_name names a registered class
  std::string class_name;
  std::string text;
  ULONG style = 0;
  LONG x = 0, y = 0, cx = 0, cy = 0;
  ULONG id = 0;
  ULONG frame_flags = 0;
  std::vector<std::pair<ULONG, std::vector<BYTE>>> pres_params;
  PVOID ctl_data = nullptr;  // mp1 of WM_CREATE
};

// Creates the window and sends it WM_CREATE; NULLHANDLE (with the error set) on failure.
HWND CreateWindowFrom(const CreateParams& wanted);

// The class of a WC_* value or a "#N" name: its index, or 0 for a registered class name.
USHORT PredefinedIndex(PCSZ class_name);

// Moves the focus (WM_SETFOCUS to the window losing it, then to the one gaining it).
BOOL SetFocusTo(HWND hwnd);
// Where the focus goes when hwnd (holding it or above it) is hidden or destroyed.
HWND FocusAfterLosingLocked(WindowSystem& ws, HWND hwnd);

// Puts a top-level window at the top of the z-order and gives it the focus.
void Activate(HWND hwnd);

// Input: PumpInput queues what the backend has ready (non-blocking; true when anything
// came); RouteInput turns the oldest queued event into messages, but only once the thread's
// posted messages are all handled, so each event goes where the previous ones left the focus.
bool PumpInput();
void QueueInput(const present::InputEvent& event);
bool RouteInput();

// Runs the messages other threads sent to the calling thread.
void RunIncomingSends();

// WinGetMsg telling why it returned FALSE: a posted WM_QUIT, or input that has ended.
BOOL GetMessage(PQMSG pqmsg, HWND filter, ULONG first, ULONG last, bool* input_closed);

// Makes a created window a dialog whose messages go to proc (WinDefDlgProc when null).
void MakeDialog(HWND hwnd, PFNWP proc);

// Window procedures of the predefined classes.
MRESULT EXPENTRY FrameProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT EXPENTRY StaticProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT EXPENTRY ButtonProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT EXPENTRY EntryFieldProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// Entry fields: applies the text limit and resets the cursor after the text was set.
void EntryTextSetLocked(Window& w);

// WinSetWindowText on a window already looked up under lock; the lock is released before the
// owner hears of an entry field's change.
BOOL SetTextLocked(WindowSystem& ws, std::unique_lock<std::mutex>& lock, Window& w, PCSZ text);

// The child of parent with this id (the first in z-order), or nullptr. Needs the lock.
Window* ChildByIdLocked(WindowSystem& ws, Window& parent, ULONG id);

// WM_CHAR parameters.
inline USHORT CharFlags(MPARAM mp1) { return SHORT1FROMMP(mp1); }
inline USHORT CharCode(MPARAM mp2) { return SHORT1FROMMP(mp2); }
inline USHORT VirtualKey(MPARAM mp2) { return SHORT2FROMMP(mp2); }

// Pointer position in WM_BUTTON1DOWN / UP (window coordinates).
inline SHORT PointerX(MPARAM mp1) { return static_cast<SHORT>(SHORT1FROMMP(mp1)); }
inline SHORT PointerY(MPARAM mp1) { return static_cast<SHORT>(SHORT2FROMMP(mp1)); }

}  // namespace os2::pmwin
