// script.h - the plain-text script format of the headless driver: one step per line.
//
// Parsing is a pure function from text to steps (no window system involved), so it can be
// tested and fuzzed alone; it never runs anything. A bad line stops parsing with its number.
#pragma once

// Syntax: words and numbers separated by blanks, texts in double quotes (\" \\ \n \t
// escapes), '#' starts a comment, blank lines are skipped. Numbers are decimal or 0x hex.
//
//   expect-window "TITLE"      a visible top-level window has this title; later steps act in it
//   expect-no-window "TITLE"   no visible top-level window has this title
//   expect-text ID "TEXT"      control ID shows TEXT
//   expect-check ID N          check box ID is in state N (0, 1, 2)
//   expect-focus ID            control ID has the keyboard focus
//   expect-visible ID 0|1      control ID is (not) visible
//   expect-see "TEXT"          some visible control of the window shows TEXT
//   press ID | press-text "TEXT" | toggle ID     click the control
//   press-default              click the default push button, or OK when there is none
//   type ID "TEXT"             click into entry field ID, End, then type TEXT key by key
//   clear ID                   click into entry field ID and delete all its text
//   set ID "VALUE"             an entry field: clear it and type VALUE, each key taken; a check
//                              box: on/off (yes/no, 1/0, true/false); a radio group (named by
//                              its label or one of its buttons): the text of the button to choose
//   key NAME                   esc tab backtab enter space backspace delete left right up down
//                              home end pageup pagedown insert, with shift- ctrl- alt- prefixes
//   click X Y                  click at a screen point (pels, origin lower left)
//   idle [N]                   N passes (default 1) in which the user does nothing
//   resize CX CY               the screen becomes CX x CY pels
//
// Wherever a step takes a control ID, a quoted label may stand instead: `press "OK"`,
// `set "Delay" "5"`, `toggle "Show Echo"` (labels.h says which text labels which control).

#include <os2.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace os2::headless::script {

enum class Op {
  kExpectWindow,
  kExpectNoWindow,
  kExpectText,
  kExpectCheck,
  kExpectFocus,
  kExpectVisible,
  kExpectSee,
  kPress,
  kPressText,
  kToggle,
  kType,
  kClear,
  kSet,
  kPressDefault,
  kKey,
  kClick,
  kIdle,
  kResize
};

struct Step {
  Op op = Op::kIdle;
  int line = 0;
  ULONG id = 0;
  std::optional<std::string> label;  // the control named by its label instead of id
  std::string text;
  LONG a = 0;  // click x, resize cx, idle count, expected check state or visibility
  LONG b = 0;  // click y, resize cy
  USHORT vk = 0;
  ULONG modifiers = 0;  // KC_SHIFT | KC_CTRL | KC_ALT
  bool operator==(const Step&) const = default;
};

struct ParseResult {
  std::vector<Step> steps;
  int error_line = 0;  // 0 when the whole text parsed
  std::string error;   // what is wrong on error_line
  bool ok() const { return error_line == 0; }
};

ParseResult Parse(std::string_view text);

// The step written back in script syntax, for messages.
std::string Format(const Step& step);

}  // namespace os2::headless::script
