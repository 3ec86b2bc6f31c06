// dialog_hint.cpp - the focus window's top-level window, and the keys each kind of dialog takes.
//
// Asked at every draw of the status line; it reads the window system's focus and parents and
// nothing else, so it is right whichever dialog opened (the plug-in's, a message box, the
// file dialog) and however it closed. The hints are ranked so a narrow screen keeps Esc and
// Enter.
#include "terminal/dialog_hint.h"

#include <file_dialog_ids.h>

#include "terminal/dialog_ids.h"
#include "terminal/key_commands.h"

namespace mirravane {

KeyboardOwner WhoHasTheKeyboard(HWND frame) {
  HWND top = WinQueryFocus(HWND_DESKTOP);
  if (top == NULLHANDLE) return KeyboardOwner::kDialog;  // keys go nowhere: no terminal keys
  for (HWND parent = WinQueryWindow(top, QW_PARENT); parent != NULLHANDLE && parent != HWND_DESKTOP;
       parent = WinQueryWindow(top, QW_PARENT))
    top = parent;
  if (top == frame) return KeyboardOwner::kTerminal;
  if (WinWindowFromID(top, FDLG_ID_NAME) != NULLHANDLE &&
      WinWindowFromID(top, FDLG_ID_ROW_FIRST) != NULLHANDLE)
    return KeyboardOwner::kFileDialog;
  if (WinQueryWindowUShort(top, QWS_ID) == DLG_PROTOCOL) return KeyboardOwner::kListDialog;
  return KeyboardOwner::kDialog;
}

std::vector<StatusPart> DialogKeyHint(KeyboardOwner owner, int escape) {
  std::string quit = EscapeKeyName(escape) + " q quits";
  switch (owner) {
    case KeyboardOwner::kTerminal:
      return {};
    case KeyboardOwner::kFileDialog:
      return {{"arrows move", 1},          {"Enter opens", 0}, {"Backspace goes up", 1},
              {"Tab Shift-Tab fields", 2}, {"Esc cancels", 0}, {quit, 3}};
    case KeyboardOwner::kListDialog:
      return {{"Up Down choose", 0},
              {"Enter takes it", 0},
              {"Tab the buttons", 2},
              {"Esc cancels", 0},
              {quit, 3}};
    case KeyboardOwner::kDialog:
      break;
  }
  return {{"Tab Shift-Tab move", 1},
          {"Space toggles/presses", 2},
          {"Enter presses button", 0},
          {"Esc cancels", 0},
          {quit, 3}};
}

}  // namespace mirravane
