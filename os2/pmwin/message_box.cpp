// message_box.cpp - WinMessageBox: a small modal dialog built from windows, not a template.
//
// One static per line of text, long lines wrapped at word ends to fit the screen, the buttons
// of the MB_* set in a row below (ids are the MBID_* results), a title bar with the caption,
// the whole centred on the screen. Esc (or closing) answers MBID_CANCEL when there is a Cancel
// button, the only button's id when there is one button, and is ignored otherwise. The box is
// destroyed before the call returns.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "internal.h"

namespace os2::pmwin {
namespace {

struct ButtonDef {
  const char* text;
  USHORT id;
};

std::vector<ButtonDef> ButtonsFor(ULONG style) {
  switch (style & 0x000F) {
    case MB_OKCANCEL:
      return {{"OK", MBID_OK}, {"Cancel", MBID_CANCEL}};
    case MB_RETRYCANCEL:
      return {{"Retry", MBID_RETRY}, {"Cancel", MBID_CANCEL}};
    case MB_ABORTRETRYIGNORE:
      return {{"Abort", MBID_ABORT}, {"Retry", MBID_RETRY}, {"Ignore", MBID_IGNORE}};
    case MB_YESNO:
      return {{"Yes", MBID_YES}, {"No", MBID_NO}};
    case MB_YESNOCANCEL:
      return {{"Yes", MBID_YES}, {"No", MBID_NO}, {"Cancel", MBID_CANCEL}};
    case MB_CANCEL:
      return {{"Cancel", MBID_CANCEL}};
    case MB_ENTER:
      return {{"Enter", MBID_ENTER}};
    case MB_ENTERCANCEL:
      return {{"Enter", MBID_ENTER}, {"Cancel", MBID_CANCEL}};
    default:
      return {{"OK", MBID_OK}};
  }
}

std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = text.find('\n', start);
    lines.emplace_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

// Where a line of at most width columns may end in text: after the last blank that fits, or,
// in a word longer than a line, at the last character start that fits (never inside a UTF-8
// sequence). Columns are counted as bytes, which is never less than what a terminal shows.
std::size_t BreakAt(std::string_view text, std::size_t width) {
  std::size_t blank = text.rfind(' ', width);
  if (blank != std::string_view::npos && blank > 0) return blank;
  std::size_t at = width;
  while (at > 1 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
  return at;
}

// The lines of text, each broken at word ends so none is wider than width columns.
std::vector<std::string> Wrapped(std::string_view text, std::size_t width) {
  std::vector<std::string> out;
  for (const std::string& line : Lines(text)) {
    std::string_view rest = line;
    while (rest.size() > width) {
      std::size_t end = BreakAt(rest, width);
      out.emplace_back(rest.substr(0, end));
      rest.remove_prefix(end);
      while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    }
    out.emplace_back(rest);
  }
  return out;
}

// Which buttons a box has lives in its QWL_USER word: bit n set for MBID n.
MRESULT EXPENTRY MessageBoxProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg != WM_COMMAND) return WinDefDlgProc(hwnd, msg, mp1, mp2);
  ULONG buttons = WinQueryWindowULong(hwnd, QWL_USER);
  USHORT id = SHORT1FROMMP(mp1);
  auto has = [&](USHORT b) { return b < 32 && (buttons & (1UL << b)) != 0; };
  if (id == DID_CANCEL && !has(MBID_CANCEL)) {
    int count = 0;
    USHORT only = 0;
    for (USHORT b = 0; b < 32; ++b)
      if (has(b)) {
        ++count;
        only = b;
      }
    if (count != 1) return nullptr;
    id = only;
  }
  if (has(id)) WinDismissDlg(hwnd, id);
  return nullptr;
}

constexpr LONG kMargin = 2 * kCellCx;
constexpr LONG kButtonCy = 2 * kCellCy;
constexpr LONG kGap = kCellCx;

}  // namespace

}  // namespace os2::pmwin

using namespace os2::pmwin;

extern "C" ULONG APIENTRY WinMessageBox(HWND hwndParent, HWND hwndOwner, PCSZ pszText,
                                        PCSZ pszCaption, ULONG idWindow, ULONG flStyle) {
  std::string caption = pszCaption != nullptr ? pszCaption : "Error";
  std::vector<ButtonDef> buttons = ButtonsFor(flStyle);
  RECTL screen{};
  WinQueryWindowRect(HWND_DESKTOP, &screen);
  // Text wider than the screen allows is wrapped, not cut off at the box's edge.
  LONG widest = std::max<LONG>(screen.xRight - 2 * kMargin, 16 * kCellCx) / kCellCx;
  std::vector<std::string> lines =
      Wrapped(pszText != nullptr ? pszText : "", static_cast<std::size_t>(widest));

  LONG text_cx = 0;
  for (const auto& l : lines) text_cx = std::max<LONG>(text_cx, static_cast<LONG>(l.size()));
  text_cx *= kCellCx;
  LONG button_cx = 0;
  for (const auto& b : buttons)
    button_cx = std::max<LONG>(button_cx, static_cast<LONG>((std::strlen(b.text) + 4) * kCellCx));
  LONG row_cx = static_cast<LONG>(buttons.size()) * (button_cx + kGap) - kGap;
  LONG title_cx = static_cast<LONG>(caption.size() + 4) * kCellCx;
  LONG cx = std::min<LONG>(std::max({text_cx, row_cx, title_cx}) + 2 * kMargin, screen.xRight);
  LONG lines_cy = static_cast<LONG>(lines.size()) * kCellCy;
  LONG cy = kCellCy /* title bar */ + kCellCy + lines_cy + kCellCy + kButtonCy + kCellCy / 2;
  cy = std::min<LONG>(cy, std::max<LONG>(screen.yTop, kCellCy * 4));

  CreateParams frame;
  frame.parent = hwndParent != NULLHANDLE ? hwndParent : HWND_DESKTOP;
  frame.owner = hwndOwner;
  frame.predefined = kClassFrame;
  frame.text = caption;
  frame.style = FS_DLGBORDER | WS_CLIPSIBLINGS | WS_SAVEBITS;
  frame.frame_flags = FCF_TITLEBAR;
  frame.x = (screen.xRight - cx) / 2;
  frame.y = (screen.yTop - cy) / 2;
  frame.cx = cx;
  frame.cy = cy;
  frame.id = idWindow;
  HWND box = CreateWindowFrom(frame);
  if (box == NULLHANDLE) return MBID_ERROR;

  ULONG mask = 0;
  bool ok = true;
  LONG top = cy - kCellCy - kCellCy;
  for (std::size_t i = 0; i < lines.size() && ok; ++i) {
    CreateParams s;
    s.parent = box;
    s.owner = box;
    s.behind = HWND_BOTTOM;
    s.predefined = kClassStatic;
    s.text = lines[i];
    s.style = WS_VISIBLE | SS_TEXT | DT_LEFT;
    s.x = kMargin;
    s.y = top - static_cast<LONG>(i + 1) * kCellCy;
    s.cx = cx - 2 * kMargin;
    s.cy = kCellCy;
    s.id = 0xFFFF;
    ok = CreateWindowFrom(s) != NULLHANDLE;
  }
  LONG x = (cx - row_cx) / 2;
  for (const ButtonDef& b : buttons) {
    if (!ok) break;
    CreateParams s;
    s.parent = box;
    s.owner = box;
    s.behind = HWND_BOTTOM;
    s.predefined = kClassButton;
    s.text = b.text;
    s.style = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
    s.x = x;
    s.y = kCellCy / 2;
    s.cx = button_cx;
    s.cy = kButtonCy;
    s.id = b.id;
    ok = CreateWindowFrom(s) != NULLHANDLE;
    mask |= 1UL << b.id;
    x += button_cx + kGap;
  }
  if (!ok) {
    WinDestroyWindow(box);
    return MBID_ERROR;
  }
  WinSetWindowULong(box, QWL_USER, mask);
  MakeDialog(box, MessageBoxProc);
  WinSetFocus(HWND_DESKTOP, WinWindowFromID(box, buttons.front().id));
  WinShowWindow(box, TRUE);
  ULONG result = WinProcessDlg(box);
  WinDestroyWindow(box);
  return result == DID_ERROR ? MBID_ERROR : result;
}
