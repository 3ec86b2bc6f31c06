// file_row.h - the window class of a list's rows: the file dialog's, and the terminal's lists.
//
// A row shows one entry as its window text (drawn by every backend as plain text). A click
// gives it the focus and posts WM_COMMAND (its id, CMDSRC_OTHER, pointer TRUE) to its owner,
// the way a push button reports a click; every key goes on to the owner, which runs the list.
#pragma once

#include <os2.h>

namespace os2::pmctls {

inline constexpr const char* kFileRowClass = "PmctlsFileRow";

// Registers the class (again, harmlessly, on every call). FALSE when the window system refuses.
BOOL RegisterFileRowClass();

}  // namespace os2::pmctls
