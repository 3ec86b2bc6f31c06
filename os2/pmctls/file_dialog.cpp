// file_dialog.cpp - the file dialog's procedure: keys, clicks and drawing the model.
//
// Everything the person does becomes one request to the model (move, open, up, submit) and
// one Render, which rewrites the lines and rows from the model alone, so what is shown never
// drifts from what the dialog would act on. Names are shown as a person on Linux knows them
// (folders end in '/'), with control and bidi characters escaped. The procedure never lets an
// exception out of the C boundary: running out of memory ends the dialog with DID_ERROR and a
// mark.
#include "file_dialog.h"

#include <algorithm>
#include <array>
#include <climits>
#include <new>

#include "file_dialog_ids.h"
#include "file_row.h"
#include "names.h"
#include "shown_names.h"

namespace os2::pmctls {
namespace {

std::string RowText(const Entry& entry, bool selected) {
  std::string text = selected ? FDLG_SELECTED_MARK : FDLG_UNSELECTED_MARK;
  text += ShownName(entry.name);
  if (entry.folder) text += '/';
  return text;
}

// Turns the zero-based top row into a one-based range. With 25 entries, top 20 and 12 rows, min()
// cuts 32 to 25 and the text is "21-25 of 25". The empty list returns early, as it would otherwise
// read "1-0 of 0".
std::string CountText(const FolderModel& m) {
  std::size_t n = m.entries().size();
  if (n == 0) return FDLG_EMPTY_TEXT;
  std::size_t last = std::min(n, m.top() + m.rows());
  return std::to_string(m.top() + 1) + "-" + std::to_string(last) + " of " + std::to_string(n);
}

// A typed Linux name may be longer than the platform name it stands for ("/srv/up/x" may be
// "D:\\x"), and escapes are longer still; the model refuses what does not fit.
constexpr std::size_t kMaxTyped = PATH_MAX - 1;

}  // namespace

HWND FileDialog::Create(HWND parent, HWND owner, const Layout& layout) {
  if (!RegisterFileRowClass()) return NULLHANDLE;
  std::vector<BYTE> bytes = BuildTemplate(layout);
  // Sized before the window exists, because WM_INITDLG arrives inside WinCreateDlg and Init fills
  // exactly this many handles.
  rows_.assign(layout.rows, NULLHANDLE);
  return WinCreateDlg(parent, owner, Proc, reinterpret_cast<PDLGTEMPLATE>(bytes.data()), this);
}

MRESULT EXPENTRY FileDialog::Proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  auto* self = static_cast<FileDialog*>(msg == WM_INITDLG ? PVOIDFROMMP(mp2)
                                                          : WinQueryWindowPtr(hwnd, QWL_USER));
  // No object is attached before WM_INITDLG or after WM_DESTROY, so messages at those times get
  // the default handling.
  if (self == nullptr) return WinDefDlgProc(hwnd, msg, mp1, mp2);
  try {
    return self->Handle(hwnd, msg, mp1, mp2);
  } catch (const std::bad_alloc&) {
    self->out_of_memory_ = true;
    WinDismissDlg(hwnd, DID_ERROR);
    return nullptr;
  }
}

MRESULT FileDialog::Handle(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_INITDLG:
      Init(hwnd);
      return MRFROMSHORT(TRUE);  // the focus is set
    case WM_CHAR:
      if (OnKey(mp1, mp2)) return MRFROMSHORT(TRUE);
      break;
    case WM_COMMAND:
      // Not passed on to WinDefDlgProc, which would end the dialog on any command; OK must be able
      // to leave it open when the model refuses the name.
      OnCommand(SHORT1FROMMP(mp1), SHORT2FROMMP(mp2) != 0);
      return nullptr;
    case WM_CONTROL:
      if (SHORT1FROMMP(mp1) == FDLG_ID_NAME && SHORT2FROMMP(mp1) == EN_CHANGE) SetMessage("");
      return nullptr;
    case WM_DESTROY:
      // Detaches the object, so a late message cannot reach a FileDialog that may already be gone.
      WinSetWindowPtr(hwnd, QWL_USER, nullptr);
      break;
    default:
      break;
  }
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

void FileDialog::Init(HWND hwnd) {
  dialog_ = hwnd;
  WinSetWindowPtr(hwnd, QWL_USER, this);
  folder_line_ = WinWindowFromID(hwnd, FDLG_ID_FOLDER);
  filter_line_ = WinWindowFromID(hwnd, FDLG_ID_FILTER);
  count_line_ = WinWindowFromID(hwnd, FDLG_ID_COUNT);
  message_line_ = WinWindowFromID(hwnd, FDLG_ID_MESSAGE);
  name_ = WinWindowFromID(hwnd, FDLG_ID_NAME);
  ok_ = WinWindowFromID(hwnd, FDLG_ID_OK);
  cancel_ = WinWindowFromID(hwnd, FDLG_ID_CANCEL);
  for (std::size_t i = 0; i < rows_.size(); ++i)
    rows_[i] = WinWindowFromID(hwnd, FDLG_ID_ROW_FIRST + static_cast<ULONG>(i));
  WinSetWindowText(hwnd, setup_.title.c_str());
  WinSetWindowText(ok_, setup_.ok_text.c_str());
  WinSendMsg(name_, EM_SETTEXTLIMIT, MPFROMSHORT(kMaxTyped), MPVOID);
  WinSetWindowText(name_, ShownName(setup_.name).c_str());
  SetMessage(setup_.message);
  Render();
  FocusOn(setup_.name.empty() && !model_.entries().empty() ? Area::kList : Area::kName);
}

// Returns true when the key is used up; false hands it to WinDefDlgProc.
bool FileDialog::OnKey(MPARAM mp1, MPARAM mp2) {
  USHORT flags = SHORT1FROMMP(mp1);
  USHORT ch = SHORT1FROMMP(mp2), vk = SHORT2FROMMP(mp2);
  // While a character is being forwarded, the name field may pass it back up to the dialog;
  // refusing it here prevents endless forwarding.
  if ((flags & KC_KEYUP) != 0 || forwarding_) return false;
  auto moved = [this] {
    // After a keyboard move, the next click on a row only selects again instead of opening it.
    clicked_.reset();
    Render();
    return true;
  };
  auto page = static_cast<long>(model_.rows());
  if ((flags & KC_VIRTUALKEY) != 0) {
    switch (vk) {
      case VK_UP:
        model_.Move(-1);
        return moved();
      case VK_DOWN:
        model_.Move(1);
        return moved();
      case VK_PAGEUP:
        model_.Move(-page);
        return moved();
      case VK_PAGEDOWN:
        model_.Move(page);
        return moved();
      case VK_HOME:  // the name field keeps Home and End for itself
        model_.Select(0);
        return moved();
      case VK_END:
        model_.SelectLast();
        return moved();
      case VK_NEWLINE:
      case VK_ENTER:
        OnEnter();
        return true;
      case VK_BACKSPACE:  // only the list and the buttons pass it on
        Apply(model_.Up(), false);
        return true;
      case VK_TAB:
        Cycle((flags & KC_SHIFT) != 0 ? -1 : 1);
        return true;
      case VK_BACKTAB:
        Cycle(-1);
        return true;
      case VK_SPACE:  // on the list: open or choose, as Enter; elsewhere it is typed
        // Leaves the switch rather than the method, so a space typed on a button still reaches the
        // forwarding code below.
        if (FocusArea() != Area::kList) break;
        Apply(model_.Activate(), false);
        return true;
      default:
        if ((flags & KC_CHAR) == 0) return false;
        break;
    }
  }
  bool printable = (flags & KC_CHAR) != 0 && (flags & (KC_CTRL | KC_ALT)) == 0 && ch >= 0x20 &&
                   ch != 0x7F && ch <= 0xFF;
  // With the focus already in the name field, the field has had its chance at the key, and
  // forwarding would offer it twice.
  if (!printable || FocusArea() == Area::kName) return false;
  // Typing anywhere goes into the name field.
  FocusOn(Area::kName);
  forwarding_ = true;
  WinSendMsg(name_, WM_CHAR, mp1, mp2);
  forwarding_ = false;
  return true;
}

void FileDialog::OnCommand(USHORT id, bool pointer) {
  if (id == FDLG_ID_OK) return OnOk();
  if (id == FDLG_ID_CANCEL) {
    WinDismissDlg(dialog_, DID_CANCEL);
    return;
  }
  // Also keeps the subtraction below from going negative and wrapping to a huge row number.
  if (id < FDLG_ID_ROW_FIRST) return;
  auto row = static_cast<std::size_t>(id - FDLG_ID_ROW_FIRST);
  if (row >= rows_.size()) return;
  // Rows are screen positions, entries are list positions: with top 12, id 203 is row 3 and thus
  // entry 15.
  std::size_t entry = model_.top() + row;
  if (entry >= model_.entries().size()) return;
  if (!pointer) return;
  // A click selects; a second click on the selected row opens or chooses it.
  if (clicked_ == entry && model_.selected() == entry) return Apply(model_.Activate(), false);
  model_.Select(entry);
  clicked_ = entry;
  Render();
  FocusOn(Area::kList);
}

void FileDialog::OnEnter() {
  switch (FocusArea()) {
    case Area::kList:
      return Apply(model_.Activate(), false);
    case Area::kCancel:
      WinDismissDlg(dialog_, DID_CANCEL);
      return;
    default:
      return OnOk();
  }
}

void FileDialog::OnOk() {
  std::vector<char> typed(kMaxTyped + 2, '\0');
  WinQueryWindowText(name_, static_cast<LONG>(typed.size()), typed.data());
  std::string text(typed.data());
  Outcome outcome = model_.Submit(text);
  // A refused name stays for correcting, but what was typed or pasted raw is shown escaped
  // (as it reads back the same). Set before the message, which a change of the field clears.
  if (outcome.kind == Outcome::Kind::kRefused) {
    std::string shown = ShownName(text);
    if (shown != text) WinSetWindowText(name_, shown.c_str());
  }
  Apply(outcome, !text.empty());
}

void FileDialog::Apply(const Outcome& outcome, bool clear_name) {
  switch (outcome.kind) {
    case Outcome::Kind::kNothing:
      return;
    case Outcome::Kind::kShown:
      // The index belonged to the previous list and could match an unrelated entry in the new one.
      clicked_.reset();
      if (clear_name) WinSetWindowText(name_, "");
      SetMessage("");
      Render();
      return;
    case Outcome::Kind::kChosen:
      // Stored before the dismissal, so the name is ready once the dialog has ended.
      chosen_ = outcome.text;
      WinDismissDlg(dialog_, DID_OK);
      return;
    case Outcome::Kind::kRefused:
      SetMessage(outcome.text);
      return;
  }
}

void FileDialog::Render() {
  Area area = FocusArea();
  WinSetWindowText(folder_line_, (FDLG_FOLDER_PREFIX + ShownName(model_.shown_folder())).c_str());
  WinSetWindowText(filter_line_, (FDLG_FILTER_PREFIX + ShownName(model_.filter())).c_str());
  WinSetWindowText(count_line_, CountText(model_).c_str());
  const auto& entries = model_.entries();
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    std::size_t index = model_.top() + i;
    bool shown = index < entries.size();
    bool selected = shown && index == model_.selected();
    WinSetWindowText(rows_[i], shown ? RowText(entries[index], selected).c_str() : "");
    WinShowWindow(rows_[i], shown);
  }
  if (area == Area::kList) FocusOn(Area::kList);
}

void FileDialog::SetMessage(const std::string& text) {
  WinSetWindowText(message_line_, text.c_str());
}

FileDialog::Area FileDialog::FocusArea() const {
  HWND focus = WinQueryFocus(HWND_DESKTOP);
  if (focus == NULLHANDLE) return Area::kNone;
  if (focus == name_) return Area::kName;
  if (focus == ok_) return Area::kOk;
  if (focus == cancel_) return Area::kCancel;
  for (HWND row : rows_)
    if (focus == row) return Area::kList;
  return Area::kNone;
}

void FileDialog::FocusOn(Area area) {
  HWND target = name_;
  switch (area) {
    case Area::kList:
      // Relies on the model keeping the selection within the visible rows; an empty list falls
      // back to the name field.
      if (!model_.entries().empty()) target = rows_[model_.selected() - model_.top()];
      break;
    case Area::kOk:
      target = ok_;
      break;
    case Area::kCancel:
      target = cancel_;
      break;
    default:
      break;
  }
  if (WinQueryFocus(HWND_DESKTOP) != target) WinSetFocus(HWND_DESKTOP, target);
}

void FileDialog::Cycle(int direction) {
  constexpr std::array<Area, 4> kOrder = {Area::kName, Area::kList, Area::kOk, Area::kCancel};
  // Stays 0 when no known control has the focus, so cycling then starts from the name field.
  std::size_t at = 0;
  for (std::size_t i = 0; i < kOrder.size(); ++i)
    if (kOrder[i] == FocusArea()) at = i;
  const std::size_t n = kOrder.size();
  do {
    // Adding n - 1 steps back without a negative value: from 0, (0 + 4 + 3) % 4 is 3, Cancel. An
    // empty list is skipped, and the loop ends because the other areas are always accepted.
    at = (at + n + static_cast<std::size_t>(direction > 0 ? 1 : n - 1)) % n;
  } while (kOrder[at] == Area::kList && model_.entries().empty());
  FocusOn(kOrder[at]);
}

}  // namespace os2::pmctls
