// dialog_hint.h - what the status line says about the keys of the window that has the keyboard.
//
// The window system decides where keys go; this looks at the focus, finds its top-level window
// and tells the terminal's own frame from a dialog, and the file dialog (known by its list and
// name field) and the terminal's protocol list from the others, whose keys differ.
#pragma once

#include <os2.h>

#include <vector>

#include "text/status_line.h"

namespace mirravane {

enum class KeyboardOwner { kTerminal, kDialog, kFileDialog, kListDialog };

// Who has the keyboard: the frame (or a window inside it), a dialog, the file dialog.
KeyboardOwner WhoHasTheKeyboard(HWND frame);

// The keys of a dialog, most important first; empty for the terminal.
std::vector<StatusPart> DialogKeyHint(KeyboardOwner owner, int escape);

}  // namespace mirravane
