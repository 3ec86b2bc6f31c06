// labels.h - controls found by what a person reads on them or beside them.
//
// A script or a batch setting names a control the way a person would ("Delay", "Show Echo")
// instead of by its control id. A button is named by its own text, an entry field by the
// static text that labels it, a group of radio buttons by the static text or group box before
// it. Pure reads of the window tree: nothing here clicks or types.
#pragma once

#include <os2.h>

#include <string>
#include <string_view>
#include <vector>

#include "present.h"

namespace os2::headless {

struct LabelledControl {
  HWND hwnd = NULLHANDLE;    // the control; for a radio group, the group's first button
  std::string label;         // as shown, in the form Shown() gives
  bool radio_group = false;  // named by the text before a group of radio buttons
};

// The label as a list shows it: the mnemonic marker '~', blanks around it and one trailing ':'
// removed ("~File name: " -> "File name").
std::string ShownLabel(std::string_view text);
// The form labels are compared in: ShownLabel with ASCII letters in lower case.
std::string NormalLabel(std::string_view text);

// A static of SS_GROUPBOX type: a frame around other controls, not a thing to click.
bool IsGroupBox(const present::WindowInfo& w);

// Every labelled control at any depth below top, in the dialog's order (each parent's children
// first to last, as the template lists them).
std::vector<LabelledControl> LabelledControls(const present::WindowTree& tree, HWND top);

// The radio buttons of the group that button belongs to, in order: the run of radio buttons
// among its siblings around it, split where a button has WS_GROUP.
std::vector<HWND> RadioGroup(const present::WindowTree& tree, HWND button);

}  // namespace os2::headless
