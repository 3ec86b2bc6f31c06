// remote_screen.cpp - libvterm 0.1 behind RemoteScreen.
//
// libvterm marks the right half of a wide character with the character -1; it is reported as
// an empty cell of width 0, and kept out of the scrollback, so the canvas gets the character
// once with its width. Lines pushed to the scrollback keep what a cell shows (indexed colours,
// bold, underline, reverse); direct colours show in the default colour, here as on the screen.
#include "terminal/remote_screen.h"

#include <os2.h>
#include <tty_text.h>
#include <vterm.h>

namespace mirravane {
namespace {

VTermModifier Modifiers(unsigned kc) {
  int mod = VTERM_MOD_NONE;
  if (kc & KC_SHIFT) mod |= VTERM_MOD_SHIFT;
  if (kc & KC_CTRL) mod |= VTERM_MOD_CTRL;
  if (kc & KC_ALT) mod |= VTERM_MOD_ALT;
  return static_cast<VTermModifier>(mod);
}

// Gives the palette index, or -1 for the default. The default test comes first because a default
// colour can also carry an indexed or direct value, which must not be taken for a chosen one.
int ColorIndex(const VTermColor& c, bool fg) {
  if (fg ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
  if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx;
  return -1;  // direct colours are shown in the default colour
}

VTermColor ColorOf(int index, bool fg) {
  VTermColor c;
  if (index >= 0 && index <= 255) {
    vterm_color_indexed(&c, static_cast<std::uint8_t>(index));
  } else {
    // vterm_color_rgb sets the whole type field, so the default flag has to be added after it.
    // ColorOf(-1, fg) thus turns back into -1 in ColorIndex.
    vterm_color_rgb(&c, 0, 0, 0);
    c.type |= fg ? VTERM_COLOR_DEFAULT_FG : VTERM_COLOR_DEFAULT_BG;
  }
  return c;
}

constexpr std::uint32_t kRightHalf = 0xFFFFFFFF;

ScreenCell FromVterm(const VTermScreenCell& cell) {
  ScreenCell out;
  // Tested before the loop, which would otherwise encode the mark as if it were a character.
  if (cell.chars[0] == kRightHalf) {
    out.text.clear();
    out.width = 0;
    return out;
  }
  for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i)
    out.text += os2::tty::EncodeUtf8(cell.chars[i]);
  // A cell never written holds no character. It becomes a space, so that columns stay aligned and
  // empty text with width 0 is left to mean the right half.
  if (out.text.empty()) out.text = " ";
  out.width = cell.width;
  out.bold = cell.attrs.bold;
  out.underline = cell.attrs.underline != 0;
  out.reverse = cell.attrs.reverse;
  out.fg = ColorIndex(cell.fg, true);
  out.bg = ColorIndex(cell.bg, false);
  return out;
}

os2::tty::Attr AttrOf(const VTermScreenCell& cell) {
  os2::tty::Attr attr;
  attr.fg = static_cast<std::int16_t>(ColorIndex(cell.fg, true));
  attr.bg = static_cast<std::int16_t>(ColorIndex(cell.bg, false));
  if (cell.attrs.bold) attr.flags |= os2::tty::Attr::kBold;
  if (cell.attrs.underline != 0) attr.flags |= os2::tty::Attr::kUnderline;
  if (cell.attrs.reverse) attr.flags |= os2::tty::Attr::kReverse;
  return attr;
}

void AppendUtf8(std::uint32_t ch, std::string* text) {
  if (ch < 0x80)
    text->push_back(static_cast<char>(ch));
  else
    *text += os2::tty::EncodeUtf8(ch);
}

// A line as the scrollback keeps it: what FromVterm and CanvasAttr make of each cell, built
// straight from libvterm's cells, since every line of a flood passes here.
StoredLine StoreLine(int cols, const VTermScreenCell* cells) {
  StoredLine line;
  line.text.reserve(static_cast<std::size_t>(cols));
  const os2::tty::Attr plain;
  os2::tty::Attr current;
  // Trailing blanks are appended like the rest and cut at the end, since only a later cell can
  // tell whether a blank was trailing.
  std::size_t kept = 0;  // text up to the last cell that shows something
  for (int col = 0; col < cols; ++col) {
    const VTermScreenCell& cell = cells[col];
    if (cell.chars[0] == kRightHalf) continue;
    os2::tty::Attr attr = AttrOf(cell);
    if (attr != current) {
      // The offset is taken before the cell's text is appended, so it names the cell's first byte:
      // plain "ab" then bold "c" gives one run, at 2.
      line.runs.push_back({static_cast<std::uint32_t>(line.text.size()), attr});
      current = attr;
    }
    bool blank = cell.chars[0] == 0 || (cell.chars[0] == ' ' && cell.chars[1] == 0);
    if (cell.chars[0] == 0) line.text.push_back(' ');
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i)
      AppendUtf8(cell.chars[i], &line.text);
    // A blank in other than default attributes counts as shown, so a reverse or coloured bar of
    // spaces survives. Blanks between words survive too, as kept jumps to the full length at the
    // next visible cell.
    if (!blank || attr != plain) kept = line.text.size();
  }
  // Runs that start in the cut part go with it. Bold "ab" followed by plain blanks has runs at 0
  // and 2; kept is 2, so the second is dropped.
  line.text.resize(kept);
  while (!line.runs.empty() && line.runs.back().offset >= kept) line.runs.pop_back();
  return line;
}

// The cells of a kept line, for libvterm to put back on the screen.
void RestoreLine(const StoredLine& line, int cols, VTermScreenCell* cells) {
  // All cells are filled first, because a kept line has lost its trailing blanks and may be
  // shorter than the row.
  for (int col = 0; col < cols; ++col) {
    cells[col] = VTermScreenCell{};
    cells[col].width = 1;
    cells[col].fg = ColorOf(-1, true);
    cells[col].bg = ColorOf(-1, false);
  }
  // Runs are in rising order of offset, so one index moving along with the text finds the
  // attributes for each character.
  std::size_t run = 0;
  os2::tty::Attr attr;
  int col = -1;
  int marks = 1;
  for (std::size_t at = 0; at < line.text.size();) {
    while (run < line.runs.size() && line.runs[run].offset <= at) attr = line.runs[run++].attr;
    os2::tty::Utf8Char u = os2::tty::DecodeAt(line.text, at);
    at += u.length;
    int width = os2::tty::CharWidth(u.ch);
    if (width == 0 && col >= 0) {  // a combining mark joins the cell before it
      // Marks beyond the limit are dropped, which keeps the last slot zero as the end of the
      // cell's characters.
      if (marks < VTERM_MAX_CHARS_PER_CELL - 1) cells[col].chars[marks++] = u.ch;
      continue;
    }
    // The step is the width of the cell before: after a wide character in column 3 the next one
    // goes to column 5.
    col = col < 0 ? 0 : col + cells[col].width;
    // A line kept from a wider screen is cut here; going on would write past the cells libvterm
    // gave.
    if (col >= cols) break;
    VTermScreenCell& cell = cells[col];
    cell.chars[0] = u.ch;
    marks = 1;
    // A wide character in the last column has no room for its right half, so it is given width 1.
    cell.width = static_cast<char>(width == 2 && col + 1 < cols ? 2 : 1);
    cell.attrs.bold = (attr.flags & os2::tty::Attr::kBold) != 0;
    cell.attrs.underline = (attr.flags & os2::tty::Attr::kUnderline) != 0 ? 1 : 0;
    cell.attrs.reverse = (attr.flags & os2::tty::Attr::kReverse) != 0;
    cell.fg = ColorOf(attr.fg, true);
    cell.bg = ColorOf(attr.bg, false);
  }
}

}  // namespace

// This must map attributes as AttrOf does, or a line would change its look when it moves from the
// screen to the scrollback.
os2::tty::Attr CanvasAttr(const ScreenCell& cell) {
  os2::tty::Attr attr;
  attr.fg = static_cast<std::int16_t>(cell.fg);
  attr.bg = static_cast<std::int16_t>(cell.bg);
  if (cell.bold) attr.flags |= os2::tty::Attr::kBold;
  if (cell.underline) attr.flags |= os2::tty::Attr::kUnderline;
  if (cell.reverse) attr.flags |= os2::tty::Attr::kReverse;
  return attr;
}

// libvterm's callbacks, with the screen as their user pointer.
struct RemoteScreenCallbacks {
  // Runs inside Write for answers to queries and inside TypeChar or TypeKey for keys, so the reply
  // function is entered before those calls return. Without a reply function the bytes are dropped.
  static void OnOutput(const char* s, std::size_t len, void* user) {
    auto* self = static_cast<RemoteScreen*>(user);
    if (self->reply_) self->reply_(s, len);
  }
  // The rectangle is ignored: one flag stands for the whole screen until TakeDamage clears it.
  static int OnDamage(VTermRect, void* user) {
    static_cast<RemoteScreen*>(user)->damaged_ = true;
    return 1;
  }
  static int OnPushLine(int cols, const VTermScreenCell* cells, void* user) {
    auto* self = static_cast<RemoteScreen*>(user);
    self->scrollback_.Push(StoreLine(cols, cells));
    return 1;
  }
  static int OnPopLine(int cols, VTermScreenCell* cells, void* user) {
    auto* self = static_cast<RemoteScreen*>(user);
    StoredLine line;
    // Returning 0 tells libvterm that there is no line to put back, and cells is left untouched.
    if (!self->scrollback_.PopNewest(&line)) return 0;
    RestoreLine(line, cols, cells);
    return 1;
  }
};

RemoteScreen::RemoteScreen(int rows, int cols, std::size_t scrollback_lines)
    : rows_(rows), cols_(cols), scrollback_(scrollback_lines) {
  vt_ = vterm_new(rows, cols);
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, &RemoteScreenCallbacks::OnOutput, this);
  screen_ = vterm_obtain_screen(vt_);
  // The table is static because libvterm keeps the pointer, not a copy. Its entries go by
  // position, so the null ones must stay to keep the push and pop callbacks in their slots.
  static const VTermScreenCallbacks callbacks = {&RemoteScreenCallbacks::OnDamage,
                                                 nullptr,
                                                 nullptr,
                                                 nullptr,
                                                 nullptr,
                                                 nullptr,
                                                 &RemoteScreenCallbacks::OnPushLine,
                                                 &RemoteScreenCallbacks::OnPopLine};
  vterm_screen_set_callbacks(screen_, &callbacks, this);
  vterm_screen_enable_altscreen(screen_, 1);
  // The reset comes after the setup above, and libvterm needs it before the screen takes its first
  // input.
  vterm_screen_reset(screen_, 1);
}

// This frees screen_ as well, which belongs to vt_.
RemoteScreen::~RemoteScreen() { vterm_free(vt_); }

void RemoteScreen::Write(const void* bytes, std::size_t n) {
  if (n == 0) return;
  vterm_input_write(vt_, static_cast<const char*>(bytes), n);
  // Delivers damage libvterm may still hold back, so TakeDamage is right as soon as Write returns.
  vterm_screen_flush_damage(screen_);
}

void RemoteScreen::Resize(int rows, int cols) {
  if (rows < 1 || cols < 1 || (rows == rows_ && cols == cols_)) return;
  rows_ = rows;
  cols_ = cols;
  // Lines can be pushed to the scrollback or popped from it during this call, through the
  // callbacks.
  vterm_set_size(vt_, rows, cols);
  damaged_ = true;
}

ScreenCell RemoteScreen::Cell(int row, int col) const {
  VTermScreenCell cell;
  VTermPos pos{row, col};
  // A position off the screen gives a default cell, with empty text and width 1, so RowText of
  // such a row is empty.
  if (!vterm_screen_get_cell(screen_, pos, &cell)) return ScreenCell{};
  return FromVterm(cell);
}

void RemoteScreen::CursorPos(int* row, int* col) const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  *row = pos.row;
  *col = pos.col;
}

std::string RemoteScreen::RowText(int row) const {
  std::string text;
  for (int col = 0; col < cols_; ++col) {
    ScreenCell c = Cell(row, col);
    text += c.width == 0 ? "" : c.text;
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

void RemoteScreen::TypeChar(std::uint32_t ch, unsigned modifiers) {
  // Shift is taken out because the character already shows it: Shift with a arrives as A.
  vterm_keyboard_unichar(vt_, ch, Modifiers(modifiers & ~KC_SHIFT));
}

// The encoded bytes leave through OnOutput. A key with no case here sends nothing.
void RemoteScreen::TypeKey(unsigned vk, unsigned modifiers) {
  VTermKey key = VTERM_KEY_NONE;
  switch (vk) {
    case VK_NEWLINE:
    case VK_ENTER:
      key = VTERM_KEY_ENTER;
      break;
    case VK_TAB:
      key = VTERM_KEY_TAB;
      break;
    case VK_BACKTAB:
      key = VTERM_KEY_TAB;
      modifiers |= KC_SHIFT;
      break;
    case VK_BACKSPACE:
      key = VTERM_KEY_BACKSPACE;
      break;
    case VK_ESC:
      key = VTERM_KEY_ESCAPE;
      break;
    case VK_UP:
      key = VTERM_KEY_UP;
      break;
    case VK_DOWN:
      key = VTERM_KEY_DOWN;
      break;
    case VK_LEFT:
      key = VTERM_KEY_LEFT;
      break;
    case VK_RIGHT:
      key = VTERM_KEY_RIGHT;
      break;
    case VK_INSERT:
      key = VTERM_KEY_INS;
      break;
    case VK_DELETE:
      key = VTERM_KEY_DEL;
      break;
    case VK_HOME:
      key = VTERM_KEY_HOME;
      break;
    case VK_END:
      key = VTERM_KEY_END;
      break;
    case VK_PAGEUP:
      key = VTERM_KEY_PAGEUP;
      break;
    case VK_PAGEDOWN:
      key = VTERM_KEY_PAGEDOWN;
      break;
    case VK_SPACE:
      // Space comes as a virtual key but libvterm takes it as a character. Shift is passed on
      // here, as a space does not show it.
      vterm_keyboard_unichar(vt_, ' ', Modifiers(modifiers));
      return;
    default:
      return;
  }
  vterm_keyboard_key(vt_, key, Modifiers(modifiers));
}

// Reading clears the flag, so one caller should own the redraw. It starts out true, which makes
// the first call ask for a full drawing.
bool RemoteScreen::TakeDamage() {
  bool was = damaged_;
  damaged_ = false;
  return was;
}

}  // namespace mirravane
