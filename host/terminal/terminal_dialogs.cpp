// terminal_dialogs.cpp - the procedures of the terminal's dialogs, over the program's templates.
//
// Every dialog keeps its state in a plain record whose address travels as the create
// parameter and sits in QWL_USER; the record lives on the caller's stack for the modal loop.
// The protocol list draws its rows from its record alone (the choice and the first row shown),
// so what is shown is always what Enter would take.
#include "text/printable.h"
#include "terminal/terminal_dialogs.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <vector>

#include <file_row.h>

#include "terminal/dialog_ids.h"
#include "text/status_line.h"

namespace mirravane {
namespace {

constexpr LONG kDialogCellCx = 8, kDialogCellCy = 16;  // pels of a character cell
constexpr LONG kLongestEntry = 4095;                   // a log name: the system's longest path

// Places dlg in the middle of owner, on whole cells, and shows it.
void CentreOver(HWND owner, HWND dlg) {
  SWP ref{}, me{};
  // An owner without a position of its own, such as a null handle, makes the desktop the
  // reference, so the dialog still gets a sensible place.
  if (!WinQueryWindowPos(owner, &ref)) WinQueryWindowPos(HWND_DESKTOP, &ref);
  WinQueryWindowPos(dlg, &me);
  // With a dialog larger than its owner the halved difference is negative; max then keeps the
  // dialog's lower left corner at the owner's own.
  LONG x = std::max<LONG>(ref.x, ref.x + (ref.cx - me.cx) / 2);
  LONG y = std::max<LONG>(ref.y, ref.y + (ref.cy - me.cy) / 2);
  // Rounds down to a cell: an owner at x 100, 640 wide, with a dialog 400 wide gives 100 + 120 =
  // 220, and 220 - 220 % 8 = 216.
  x -= x % kDialogCellCx;
  y -= y % kDialogCellCy;
  WinSetWindowPos(dlg, HWND_TOP, x, y, 0, 0, SWP_MOVE | SWP_ZORDER | SWP_SHOW);
}

// Makes dlg as wide as the screen allows (a column spare on each side, at most kWidestCols),
// never narrower than its template: OK and Cancel keep their place from the right edge, and
// controls that reach the template's right margin grow with it, so a field for a path shows
// as much of it as the screen can.
void WidenToScreen(HWND dlg) {
  constexpr LONG kWidestCols = 120, kMarginCols = 3;
  RECTL screen{};
  WinQueryWindowRect(HWND_DESKTOP, &screen);
  SWP me{};
  WinQueryWindowPos(dlg, &me);
  // A 640 pel screen gives min(624, 960) = 624; one of 1024 gives min(1008, 960) = 960.
  LONG cx = std::min<LONG>(screen.xRight - 2 * kDialogCellCx, kWidestCols * kDialogCellCx);
  cx -= cx % kDialogCellCx;
  LONG grow = cx - me.cx;
  if (grow <= 0) return;
  for (HWND h = WinQueryWindow(dlg, QW_TOP); h != NULLHANDLE; h = WinQueryWindow(h, QW_NEXT)) {
    SWP c{};
    WinQueryWindowPos(h, &c);
    USHORT id = WinQueryWindowUShort(h, QWS_ID);
    // The two buttons move without growing. Of the rest, those whose right edge falls in the last
    // three columns (24 pels) of the old width are stretched, and those ending further left stay
    // as they are.
    if (id == DID_OK || id == DID_CANCEL)
      WinSetWindowPos(h, NULLHANDLE, c.x + grow, c.y, 0, 0, SWP_MOVE);
    else if (c.x + c.cx >= me.cx - kMarginCols * kDialogCellCx)
      WinSetWindowPos(h, NULLHANDLE, 0, 0, c.cx + grow, c.cy, SWP_SIZE);
  }
  // Only the width changes here; the place is set later by CentreOver, which reads the new size.
  WinSetWindowPos(dlg, NULLHANDLE, 0, 0, cx, me.cy, SWP_SIZE);
}

std::string ItemText(HWND dlg, ULONG id) {
  // One byte more than the longest entry, for the closing NUL. The buffer starts zeroed, so a
  // query that copies nothing gives an empty string.
  std::vector<char> text(kLongestEntry + 1);
  WinQueryDlgItemText(dlg, id, static_cast<LONG>(text.size()), text.data());
  return text.data();
}

// Shows text in the dialog's message line, fitted to its width: the name in it shortened in
// the middle first, so the reason after it stays.
void ShowMessage(HWND dlg, ULONG id, const std::string& text, const std::string& name) {
  SWP line{};
  WinQueryWindowPos(WinWindowFromID(dlg, id), &line);
  int cols = static_cast<int>(line.cx / kDialogCellCx);
  std::vector<StatusPart> parts = MessageParts(Printable(text), Printable(name));
  WinSetDlgItemText(dlg, id, cols > 0 ? FitStatus(parts, cols).c_str() : text.c_str());
}

// Selects an entry field's whole text, so typing replaces it.
void SelectAll(HWND field) { WinSendMsg(field, EM_SETSEL, MPFROM2SHORT(0, 0x7FFF), MPVOID); }

// Loads a dialog from the program's own resources, runs it and destroys it; DID_ERROR with a
// message when the template cannot be loaded.
ULONG RunDialog(HWND owner, ULONG id, PFNWP proc, void* state, std::string* error) {
  // WM_INITDLG is handled inside this call, with state as its second parameter, so the fields are
  // filled and the dialog has its final size before it is centred below.
  HWND dlg = WinLoadDlg(HWND_DESKTOP, owner, proc, NULLHANDLE, id, state);
  if (dlg == NULLHANDLE) {
    *error = "the dialog " + std::to_string(id) + " is not in the program's resources";
    // The Ask functions ignore this value: they return the record's chosen, which is still empty
    // because no procedure ran to the point of setting it.
    return DID_ERROR;
  }
  CentreOver(owner, dlg);
  // Returns once a procedure calls WinDismissDlg, which only ends the loop. The window lives until
  // it is destroyed, and its procedure may still read the record meanwhile, so the record must
  // outlive both calls.
  ULONG result = WinProcessDlg(dlg);
  WinDestroyWindow(dlg);
  return result;
}

// Finds the dialog's record for each message. WM_INITDLG stores the pointer; messages sent before
// it find null, which is why each procedure passes those to the default. State must be the type
// given to RunDialog, since the pointer travels as void and nothing checks it.
template <typename State>
State* StateOf(HWND hwnd, ULONG msg, MPARAM mp2) {
  if (msg == WM_INITDLG) {
    WinSetWindowPtr(hwnd, QWL_USER, PVOIDFROMMP(mp2));
    return static_cast<State*>(PVOIDFROMMP(mp2));
  }
  return static_cast<State*>(WinQueryWindowPtr(hwnd, QWL_USER));
}

// ---- Speed and framing.

struct SettingsState {
  // What the dialog opens with; it is not changed, so a refused OK leaves nothing half applied in
  // it.
  LineSettings now;
  // Borrowed from the caller of AskLineSettings, which waits for the modal loop and so keeps it
  // alive.
  const SettingsCheck* apply;
  // Set only after apply has accepted the settings; empty means Cancel or a dialog that did not
  // load.
  std::optional<LineSettings> chosen;
};

// Used both to check the button for the current setting and to read the choice back, so a flow
// control with a button needs its entry here for both directions.
constexpr std::pair<ULONG, FlowControl> kFlowButtons[] = {{RAD_LS_NONE, FlowControl::kNone},
                                                          {RAD_LS_RTSCTS, FlowControl::kRtsCts},
                                                          {RAD_LS_XONXOFF, FlowControl::kXonXoff}};

// Runs the checks in order, speed, framing, then apply, and stops at the first that fails, so
// apply sees only settings that parsed.
void SettingsOk(HWND dlg, SettingsState& s) {
  // Starts from a copy, so whatever the dialog does not ask about, and the flow control if no
  // button is checked, keeps its present value.
  LineSettings wanted = s.now;
  std::string error;
  bool ok = ParseBaud(ItemText(dlg, ENT_LS_SPEED), &wanted.baud, &error);
  if (!ok) error = "the speed is a standard rate, such as 9600 or 115200";
  if (ok && !ParseFraming(ItemText(dlg, ENT_LS_FRAMING), &wanted, &error)) {
    ok = false;
    error = "framing is data bits, parity, stop bits: 8N1, 7E1, 8N2";
  }
  if (ok) {
    for (auto [id, flow] : kFlowButtons)
      if (SHORT1FROMMR(WinSendDlgItemMsg(dlg, id, BM_QUERYCHECK, MPVOID, MPVOID)) != 0)
        wanted.flow = flow;
    // This call puts the settings into effect, not just checks them; by the time the dialog closes
    // the work is done.
    error = (*s.apply)(wanted);
    ok = error.empty();
  }
  if (!ok) {
    ShowMessage(dlg, TXT_LS_MESSAGE, error, "");
    return;
  }
  s.chosen = wanted;
  WinDismissDlg(dlg, DID_OK);
}

MRESULT EXPENTRY SettingsProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  SettingsState* s = StateOf<SettingsState>(hwnd, msg, mp2);
  // Messages before WM_INITDLG have no record yet.
  if (s == nullptr) return WinDefDlgProc(hwnd, msg, mp1, mp2);
  switch (msg) {
    case WM_INITDLG: {
      WinSetDlgItemText(hwnd, ENT_LS_SPEED, std::to_string(s->now.baud).c_str());
      WinSetDlgItemText(hwnd, ENT_LS_FRAMING, FormatFraming(s->now).c_str());
      for (auto [id, flow] : kFlowButtons)
        WinSendDlgItemMsg(hwnd, id, BM_SETCHECK, MPFROMSHORT(flow == s->now.flow), MPVOID);
      HWND speed = WinWindowFromID(hwnd, ENT_LS_SPEED);
      WinSetFocus(HWND_DESKTOP, speed);
      SelectAll(speed);
      // TRUE says the focus has been set here; otherwise the dialog would give it to its own first
      // choice.
      return MRFROMSHORT(TRUE);
    }
    case WM_COMMAND:
      if (SHORT1FROMMP(mp1) == DID_OK) {
        SettingsOk(hwnd, *s);
        // Must not reach the default procedure, which dismisses the dialog on any command; this
        // return is what keeps it open after a refused OK.
        return nullptr;
      }
      break;
    case WM_CONTROL:
      // An edit in either field clears the old reason, which no longer describes what is typed.
      if (SHORT2FROMMP(mp1) == EN_CHANGE) WinSetDlgItemText(hwnd, TXT_LS_MESSAGE, "");
      return nullptr;
    default:
      break;
  }
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

// ---- The protocol list.

static_assert(std::string_view(TERM_LIST_ROW_CLASS) == os2::pmctls::kFileRowClass,
              "the template's rows are the file dialog's row class");

// Indexes here count rows of the whole list, not windows. ShowList keeps top <= selected < top +
// PR_ROWS, and selected is below rows.size() unless the list is empty, when it is 0.
struct ListState {
  std::span<const ProtocolRow> rows;
  std::size_t in_use = 0;
  std::size_t selected = 0;
  std::size_t top = 0;
  std::size_t name_width = 0;
  std::optional<std::size_t> clicked;  // the row clicked last: a second click takes it
  std::optional<std::size_t> chosen;
};

// Relies on the template numbering its row windows without gaps from PR_ROW_FIRST; row is a place
// on the screen, from 0 to PR_ROWS - 1.
HWND RowWindow(HWND dlg, std::size_t row) {
  return WinWindowFromID(dlg, PR_ROW_FIRST + static_cast<ULONG>(row));
}

bool ListHasFocus(HWND dlg) {
  HWND focus = WinQueryFocus(HWND_DESKTOP);
  for (std::size_t r = 0; r < PR_ROWS; ++r)
    if (focus == RowWindow(dlg, r)) return true;
  return false;
}

// Scrolls just far enough to show the selection, then redraws every row window. Called after each
// change of selected, as nothing else updates top or the "> " marker.
void ShowList(HWND dlg, ListState& s, bool focus_list) {
  std::size_t n = s.rows.size();
  if (s.selected < s.top) s.top = s.selected;
  // Puts the selection on the last row. If PR_ROWS were 10, selecting index 12 with top 0 would
  // give top 3, showing 3 to 12.
  if (s.selected >= s.top + PR_ROWS) s.top = s.selected + 1 - PR_ROWS;
  for (std::size_t r = 0; r < PR_ROWS; ++r) {
    std::size_t i = s.top + r;
    HWND row = RowWindow(dlg, r);
    bool shown = i < n;
    std::string text = shown ? (i == s.selected ? "> " : "  ") +
                                   ProtocolRowText(s.rows[i], i == s.in_use, s.name_width)
                             : "";
    WinSetWindowText(row, text.c_str());
    // Windows past the end of a short list are hidden as well as emptied.
    WinShowWindow(row, shown);
  }
  // A list that fits shows just its size, "1 plug-in" or "5 plug-ins". A longer one shows its
  // range counted from 1: with 10 windows, top 3 and 25 rows, "4-13 of 25".
  std::string count = n <= PR_ROWS ? std::to_string(n) + (n == 1 ? " plug-in" : " plug-ins")
                                   : std::to_string(s.top + 1) + "-" +
                                         std::to_string(std::min(n, s.top + PR_ROWS)) + " of " +
                                         std::to_string(n);
  WinSetDlgItemText(dlg, TXT_PR_COUNT, count.c_str());
  // The focus follows the selection to its window, whose place is the index less top.
  if (focus_list && n > 0) WinSetFocus(HWND_DESKTOP, RowWindow(dlg, s.selected - s.top));
}

// The one place that sets chosen, shared by OK, the keys and the second click. With no rows it
// does nothing and the dialog stays open.
void Take(HWND dlg, ListState& s) {
  if (s.rows.empty()) return;
  s.chosen = s.selected;
  WinDismissDlg(dlg, DID_OK);
}

// The keys the list takes; false for those the dialog's default handles (Esc).
bool ListKey(HWND dlg, ListState& s, MPARAM mp1, MPARAM mp2) {
  USHORT flags = SHORT1FROMMP(mp1);
  USHORT vk = SHORT2FROMMP(mp2);
  // Key releases, plain characters and every key in an empty list go to the default procedure.
  // Past this line there is at least one row, so last is not negative.
  if ((flags & KC_KEYUP) != 0 || (flags & KC_VIRTUALKEY) == 0 || s.rows.empty()) return false;
  const long last = static_cast<long>(s.rows.size()) - 1;
  // Signed, so a step up from the first row can go below 0 and be clamped rather than wrap round.
  long at = static_cast<long>(s.selected);
  HWND ok = WinWindowFromID(dlg, DID_OK), cancel = WinWindowFromID(dlg, DID_CANCEL);
  HWND focus = WinQueryFocus(HWND_DESKTOP);
  switch (vk) {
    case VK_UP:
      at -= 1;
      break;
    case VK_DOWN:
      at += 1;
      break;
    case VK_PAGEUP:
      at -= PR_ROWS;
      break;
    case VK_PAGEDOWN:
      at += PR_ROWS;
      break;
    case VK_HOME:
      at = 0;
      break;
    case VK_END:
      at = last;
      break;
    case VK_TAB:
    case VK_BACKTAB: {
      // The list, OK and Cancel, in turn.
      bool back = vk == VK_BACKTAB || (flags & KC_SHIFT) != 0;
      // NULLHANDLE stands for the list. Tab goes list, OK, Cancel, list, and Shift+Tab the other
      // way; focus anywhere else counts as being on Cancel.
      HWND next = ListHasFocus(dlg) ? (back ? cancel : ok)
                  : focus == ok     ? (back ? NULLHANDLE : cancel)
                                    : (back ? ok : NULLHANDLE);
      // The list has no single window to focus, so ShowList finds the selected row's.
      if (next == NULLHANDLE)
        ShowList(dlg, s, true);
      else
        WinSetFocus(HWND_DESKTOP, next);
      return true;
    }
    case VK_NEWLINE:
    case VK_ENTER:
    case VK_SPACE:
      // Enter takes the choice from OK as well as from the list, but on Cancel both Enter and
      // Space cancel.
      if (focus == cancel) {
        WinDismissDlg(dlg, DID_CANCEL);
      } else if (vk != VK_SPACE || ListHasFocus(dlg)) {
        Take(dlg, s);
      } else {
        return false;  // Space on OK presses it
      }
      return true;
    default:
      return false;
  }
  // Only the moving keys get here. From index 2, a page up of 10 gives -8, clamped to 0; a page
  // down past the end stops at last.
  s.selected = static_cast<std::size_t>(std::clamp(at, 0L, last));
  // A key between two clicks breaks the pair, so the next click on that row selects it and does
  // not take it.
  s.clicked.reset();
  ShowList(dlg, s, true);
  return true;
}

MRESULT EXPENTRY ListProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  ListState* s = StateOf<ListState>(hwnd, msg, mp2);
  if (s == nullptr) return WinDefDlgProc(hwnd, msg, mp1, mp2);
  switch (msg) {
    case WM_INITDLG:
      ShowList(hwnd, *s, true);
      // ShowList gives no focus when there are no rows, so Cancel gets it.
      if (s->rows.empty()) WinSetFocus(HWND_DESKTOP, WinWindowFromID(hwnd, DID_CANCEL));
      return MRFROMSHORT(TRUE);
    case WM_CHAR:
      if (ListKey(hwnd, *s, mp1, mp2)) return MRFROMSHORT(TRUE);
      break;
    case WM_COMMAND: {
      USHORT id = SHORT1FROMMP(mp1);
      if (id == DID_OK) {
        Take(hwnd, *s);
        return nullptr;
      }
      if (id >= PR_ROW_FIRST && id < PR_ROW_FIRST + PR_ROWS) {
        std::size_t i = s->top + (id - PR_ROW_FIRST);
        // An unused row is ignored here, since the default procedure would close the dialog on its
        // command.
        if (i >= s->rows.size()) return nullptr;
        // Both must match: the row selected when the dialog opens has not been clicked, so it too
        // needs two clicks.
        if (s->clicked == i && s->selected == i) {
          Take(hwnd, *s);
          return nullptr;
        }
        s->selected = i;
        s->clicked = i;
        // The clicked row is already in view, so top does not move and a second click at the same
        // spot means the same row.
        ShowList(hwnd, *s, true);
        return nullptr;
      }
      break;
    }
    default:
      break;
  }
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

// ---- The log's name.

struct NameState {
  std::string start, folder;
  const NameCheck* open;
  std::optional<std::string> chosen;
};

MRESULT EXPENTRY NameProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  NameState* s = StateOf<NameState>(hwnd, msg, mp2);
  if (s == nullptr) return WinDefDlgProc(hwnd, msg, mp1, mp2);
  switch (msg) {
    case WM_INITDLG: {
      // Done while the dialog is being loaded, so CentreOver later works from the widened size.
      WidenToScreen(hwnd);
      HWND field = WinWindowFromID(hwnd, ENT_LOG_NAME);
      // Set before the text: an entry field's default limit is short and would cut a long start
      // name. The limit matches the buffer in ItemText, so what is typed is read back whole.
      WinSendMsg(field, EM_SETTEXTLIMIT, MPFROMSHORT(kLongestEntry), MPVOID);
      WinSetWindowText(field, s->start.c_str());
      WinSetDlgItemText(hwnd, TXT_LOG_FOLDER, s->folder.c_str());
      WinSetFocus(HWND_DESKTOP, field);
      SelectAll(field);
      return MRFROMSHORT(TRUE);
    }
    case WM_COMMAND:
      if (SHORT1FROMMP(mp1) == DID_OK) {
        std::string name = ItemText(hwnd, ENT_LOG_NAME);
        // An empty name is refused here and never reaches open; for any other, open does the work
        // and its answer decides whether the dialog closes.
        std::string error = name.empty() ? "name the file to log to" : (*s->open)(name);
        if (!error.empty()) {
          // The name goes along separately so that a long path is shortened and the reason stays
          // readable.
          ShowMessage(hwnd, TXT_LOG_MESSAGE, error, name);
          return nullptr;
        }
        s->chosen = name;
        WinDismissDlg(hwnd, DID_OK);
        return nullptr;
      }
      break;
    case WM_CONTROL:
      if (SHORT2FROMMP(mp1) == EN_CHANGE) WinSetDlgItemText(hwnd, TXT_LOG_MESSAGE, "");
      return nullptr;
    default:
      break;
  }
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

// ---- Hex bytes: the log's dialog with other ids, since the field is all there is to it.

struct HexState {
  std::string start;
  const NameCheck* send;
  std::optional<std::string> chosen;
};

MRESULT EXPENTRY HexProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  HexState* s = StateOf<HexState>(hwnd, msg, mp2);
  if (s == nullptr) return WinDefDlgProc(hwnd, msg, mp1, mp2);
  switch (msg) {
    case WM_INITDLG: {
      HWND field = WinWindowFromID(hwnd, ENT_HEX_BYTES);
      // As for the log's name, the limit comes before the text so a long start is not cut.
      WinSendMsg(field, EM_SETTEXTLIMIT, MPFROMSHORT(kLongestEntry), MPVOID);
      WinSetWindowText(field, s->start.c_str());
      WinSetFocus(HWND_DESKTOP, field);
      SelectAll(field);
      return MRFROMSHORT(TRUE);
    }
    case WM_COMMAND:
      if (SHORT1FROMMP(mp1) == DID_OK) {
        std::string text = ItemText(hwnd, ENT_HEX_BYTES);
        // Unlike the log's name, empty text is passed on too, and send decides about it.
        std::string error = (*s->send)(text);
        if (!error.empty()) {
          ShowMessage(hwnd, TXT_HEX_MESSAGE, error, "");
          return nullptr;
        }
        // Kept exactly as typed, not as the bytes it stands for, so it can serve as start another
        // time.
        s->chosen = text;
        WinDismissDlg(hwnd, DID_OK);
        return nullptr;
      }
      break;
    case WM_CONTROL:
      if (SHORT2FROMMP(mp1) == EN_CHANGE) WinSetDlgItemText(hwnd, TXT_HEX_MESSAGE, "");
      return nullptr;
    default:
      break;
  }
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

}  // namespace

// On Cancel *error is left as it was; only a template that does not load writes to it, so a caller
// tells the two apart by clearing it first.
std::optional<std::string> AskHexBytes(HWND owner, const std::string& start, const NameCheck& send,
                                       std::string* error) {
  HexState state{start, &send, std::nullopt};
  RunDialog(owner, DLG_HEX, HexProc, &state, error);
  return state.chosen;
}

std::string ProtocolRowText(const ProtocolRow& row, bool in_use, std::size_t name_width) {
  std::string text = row.name;
  // Pads the name so descriptions line up: "ASCII" at width 8 gets three spaces, then two more as
  // the gap. The max keeps resize from cutting a name longer than name_width.
  text.resize(std::max(name_width, row.name.size()), ' ');
  text += "  " + row.description;
  if (in_use) text += " (in use)";
  return text;
}

std::optional<LineSettings> AskLineSettings(HWND owner, const LineSettings& now,
                                            const SettingsCheck& apply, std::string* error) {
  SettingsState state{now, &apply, std::nullopt};
  RunDialog(owner, DLG_LINE_SETTINGS, SettingsProc, &state, error);
  return state.chosen;
}

std::optional<std::size_t> AskProtocol(HWND owner, std::span<const ProtocolRow> rows,
                                       std::size_t current, std::string* error) {
  // Must come before the template is loaded, because its row windows are of this class and could
  // not be created without it.
  if (!os2::pmctls::RegisterFileRowClass()) {
    *error = "the window system refused the list's rows";
    return std::nullopt;
  }
  ListState state;
  state.rows = rows;
  // Kept as given, so a current beyond the list marks no row as in use, even though the selection
  // is clamped.
  state.in_use = current;
  // A current of 7 with 3 rows selects 2. The empty case is apart because size() - 1 would wrap to
  // a huge number.
  state.selected = std::min(current, rows.empty() ? 0 : rows.size() - 1);
  // The longest name sets the column for the whole list, not just the rows in view, so the text
  // does not shift while scrolling.
  for (const ProtocolRow& r : rows) state.name_width = std::max(state.name_width, r.name.size());
  RunDialog(owner, DLG_PROTOCOL, ListProc, &state, error);
  return state.chosen;
}

std::optional<std::string> AskLogName(HWND owner, const std::string& start,
                                      const std::string& folder, const NameCheck& open,
                                      std::string* error) {
  // Copies start and folder but only points to open, which the caller holds until this returns.
  NameState state{start, folder, &open, std::nullopt};
  RunDialog(owner, DLG_LOG, NameProc, &state, error);
  return state.chosen;
}

}  // namespace mirravane
