// tty_terminal.cpp - ncurses (wide-character build) behind the Terminal interface.
//
// The terminal is /dev/tty (or the path given) opened read-write, so drawing works even when
// standard output is redirected. newterm gets two FILE streams on that terminal; set_term
// makes the session current before every use. Colours use ncurses' pair allocator with the
// terminal's default colours (-1). Terminfo padding ("$<5>") is stripped from the reset
// string, which is written raw from a signal handler.
#include "tty_terminal.h"

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <term.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstring>

#include "tty_theme.h"

namespace os2::tty {
namespace {

// Button 1 events that count as a press. BUTTON1_RELEASED is requested in Open but left out here,
// so a release reaches the decoder as a mouse key with press false.
constexpr mmask_t kPressMask =
    BUTTON1_PRESSED | BUTTON1_CLICKED | BUTTON1_DOUBLE_CLICKED | BUTTON1_TRIPLE_CLICKED;
// Terminals report the wheel as presses of buttons 4 (up) and 5 (down).
constexpr mmask_t kWheelUpMask = BUTTON4_PRESSED;
constexpr mmask_t kWheelDownMask = BUTTON5_PRESSED;
// Turns off the xterm mouse modes ncurses may have enabled.
constexpr char kMouseOff[] = "\033[?1006l\033[?1003l\033[?1002l\033[?1000l";

// Looks up a terminfo string; needs newterm to have loaded the terminal's entry. tigetstr has two
// failure values, null for an absent capability and -1 for a name that is no string capability,
// and both become nullptr here.
const char* Capability(const char* name) {
  char* s = tigetstr(const_cast<char*>(name));
  return s == nullptr || s == reinterpret_cast<char*>(-1) ? nullptr : s;
}

}  // namespace

// Defined only in this source file, so code elsewhere sees an incomplete type and cannot call the
// public constructor that make_unique needs.
struct Terminal::Token {};

std::unique_ptr<Terminal> Terminal::Open(const TerminalOptions& options, std::string* error) {
  auto fail = [&](std::string why) {
    if (error != nullptr) *error = std::move(why);
    return nullptr;
  };
  auto t = std::make_unique<Terminal>(Token{});
  t->out_fd_ = ::open(options.path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (t->out_fd_ < 0) return fail("cannot open " + options.path + ": " + std::strerror(errno));
  if (!::isatty(t->out_fd_)) {
    ::close(t->out_fd_);
    t->out_fd_ = -1;
    return fail(options.path + " is not a terminal");
  }
  // Taken before newterm and raw() change the modes. A failure does not stop the opening; it only
  // means that Close and RestoreFromSignal skip the tcsetattr.
  t->have_saved_ = ::tcgetattr(t->out_fd_, &t->saved_) == 0;
  // Each stream gets its own descriptor, because fclose closes the one it holds and both streams
  // are closed separately.
  t->in_fd_ = ::fcntl(t->out_fd_, F_DUPFD_CLOEXEC, 0);
  t->out_ = t->in_fd_ >= 0 ? ::fdopen(t->out_fd_, "w") : nullptr;
  t->in_ = t->out_ != nullptr ? ::fdopen(t->in_fd_, "r") : nullptr;
  if (t->in_ == nullptr) {
    // The text is built before the cleanup, since fclose and close may change errno.
    std::string why = std::string("cannot use the terminal: ") + std::strerror(errno);
    if (t->out_ != nullptr)
      std::fclose(t->out_);
    else
      ::close(t->out_fd_);
    if (t->in_fd_ >= 0) ::close(t->in_fd_);
    t->out_ = nullptr;
    t->out_fd_ = t->in_fd_ = -1;
    return fail(why);
  }

  // Wide characters need the user's character set; only LC_CTYPE is taken from the
  // environment, so number formatting elsewhere in the process stays as it was.
  std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  t->unicode_ = codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;

  t->screen_ = newterm(nullptr, t->out_, t->in_);
  if (t->screen_ == nullptr) {
    const char* term = std::getenv("TERM");
    std::fclose(t->out_);
    std::fclose(t->in_);
    t->out_ = t->in_ = nullptr;
    t->out_fd_ = t->in_fd_ = -1;
    return fail(std::string("terminal type '") + (term != nullptr ? term : "") + "' is not usable");
  }
  set_term(t->screen_);
  raw();  // no ISIG, no IXON: Ctrl-C, Ctrl-Z, Ctrl-S, Ctrl-Q arrive as bytes
  noecho();
  nonl();
  meta(stdscr, TRUE);
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  // With no input ready wget_wch returns ERR at once, which Read turns into nullopt.
  nodelay(stdscr, TRUE);
  set_escdelay(options.escape_delay_ms);
  if (has_colors() && start_color() == OK) {
    t->default_colours_ = use_default_colors() == OK;
    t->colours_ = COLORS;
  }
  if (options.mouse) {
    mousemask(kPressMask | BUTTON1_RELEASED | kWheelUpMask | kWheelDownMask, nullptr);
    // Zero turns off ncurses' click detection, so a press is reported at once instead of being
    // held back to see whether a release follows.
    mouseinterval(0);
  }
  t->cursor_state_ = curs_set(0) == ERR ? -1 : 0;
  if (const char* kbs = Capability("kbs"); kbs != nullptr && std::strlen(kbs) == 1)
    t->backspace_ = static_cast<std::uint8_t>(kbs[0]);

  // This copies to the start of reset_ and sets its length, so it has to run before AppendReset
  // adds the capabilities behind it.
  if (options.mouse && Capability("kmous") != nullptr) {
    std::memcpy(t->reset_.data(), kMouseOff, sizeof kMouseOff - 1);
    t->reset_len_ = sizeof kMouseOff - 1;
  }
  for (const char* cap : {"sgr0", "cnorm", "rmkx", "rmcup"}) t->AppendReset(cap);
  t->UpdateSize();
  // Published last: a signal handler that sees a valid descriptor also finds saved_ and the reset
  // string complete.
  t->signal_fd_.store(t->out_fd_);
  return t;
}

void Terminal::AppendReset(const char* capability) {
  const char* s = Capability(capability);
  if (s == nullptr) return;
  for (std::size_t i = 0; s[i] != '\0' && reset_len_ < reset_.size(); ++i) {
    if (s[i] == '$' && s[i + 1] == '<') {  // padding: "$<digits*/>"
      const char* end = std::strchr(s + i, '>');
      if (end != nullptr) {
        // Moves to the '>' and lets the loop's increment step past it: in "ab$<5>c" i goes from 2
        // to 5, and the next byte copied is 'c'. Without a closing '>' the '$' is copied as
        // ordinary text.
        i = static_cast<std::size_t>(end - s);
        continue;
      }
    }
    reset_[reset_len_++] = s[i];
  }
}

Terminal::~Terminal() { Close(); }

void Terminal::Close(std::string_view after) {
  if (screen_ == nullptr) return;
  // Withdrawn before anything is torn down, so a signal arriving from here on does not write to a
  // descriptor about to be closed.
  signal_fd_.store(-1);
  set_term(screen_);
  curs_set(1);
  endwin();
  delscreen(screen_);
  screen_ = nullptr;
  if (have_saved_) ::tcsetattr(out_fd_, TCSANOW, &saved_);
  // Written after endwin has left the alternate screen, so the text lands on the normal one.
  if (!after.empty()) {
    std::fwrite(after.data(), 1, after.size(), out_);
    std::fflush(out_);
  }
  std::fclose(out_);
  std::fclose(in_);
  out_ = in_ = nullptr;
  out_fd_ = in_fd_ = -1;
}

void Terminal::UpdateSize() {
  if (screen_ == nullptr) return;
  set_term(screen_);
  int r = 0, c = 0;
  // ncurses resizes stdscr itself before it reports KEY_RESIZE, so the window's size is the new
  // one.
  getmaxyx(stdscr, r, c);
  rows_ = std::max(1, r);
  cols_ = std::max(1, c);
}

std::optional<RawKey> Terminal::Read() {
  if (screen_ == nullptr) return std::nullopt;
  set_term(screen_);
  wint_t wc = 0;
  int r = wget_wch(stdscr, &wc);
  if (r == ERR) return std::nullopt;
  // The return value alone tells a typed character from a function key; the number in wc could be
  // either.
  if (r != KEY_CODE_YES) return RawKey::Char(static_cast<std::uint32_t>(wc));
  auto code = static_cast<int>(wc);
  if (code == KEY_RESIZE) return RawKey::Resize();
  if (code == KEY_MOUSE) {
    MEVENT ev{};
    if (getmouse(&ev) != OK) return RawKey::Code(0);  // decodes to nothing
    if (ev.bstate & kWheelUpMask) return RawKey::Wheel(ev.y, ev.x, -1);
    if (ev.bstate & kWheelDownMask) return RawKey::Wheel(ev.y, ev.x, 1);
    return RawKey::Mouse(ev.y, ev.x, (ev.bstate & kPressMask) != 0);
  }
  std::string name;
  if (code > KEY_MAX)
    if (const char* n = keyname(code)) name = n;
  return RawKey::Code(code, std::move(name));
}

void Terminal::PutCell(int row, int col, const Cell& cell) {
  wchar_t text[CCHARW_MAX + 1] = {};
  int n = 0;
  text[n++] = static_cast<wchar_t>(cell.ch);
  for (char32_t m : cell.marks)
    if (m != 0 && n < CCHARW_MAX) text[n++] = static_cast<wchar_t>(m);
  attr_t a = A_NORMAL;
  const Attr& at = cell.attr;
  if (at.flags & Attr::kBold) a |= A_BOLD;
  if (at.flags & Attr::kUnderline) a |= A_UNDERLINE;
  if (at.flags & Attr::kReverse) a |= A_REVERSE;
  if (at.flags & Attr::kDim) a |= A_DIM;
  if (at.flags & Attr::kItalic) a |= A_ITALIC;
  if (at.flags & Attr::kBlink) a |= A_BLINK;
  int pair = 0;
  // With fewer than 8 colours, or both colours default, pair 0 stays and only the attributes show.
  if (colours_ >= 8 && (at.fg >= 0 || at.bg >= 0)) {
    auto [fg, bright] = FoldColour(at.fg, colours_);
    auto [bg, unused] = FoldColour(at.bg, colours_);
    (void)unused;
    if (bright) a |= A_BOLD;
    // A pair may hold -1 only after use_default_colors succeeded; otherwise white on black stands
    // in.
    if (!default_colours_) {
      if (fg < 0) fg = COLOR_WHITE;
      if (bg < 0) bg = COLOR_BLACK;
    }
    pair = alloc_pair(fg, bg);
    if (pair < 0) pair = 0;
  }
  cchar_t cc;
  // The pair goes through the last argument as an int, because alloc_pair may return numbers too
  // large for the short parameter, which ncurses then ignores.
  setcchar(&cc, text, a, 0, &pair);
  mvwadd_wch(stdscr, row, col, &cc);
}

void Terminal::Show(const Canvas& now, const Canvas* before) {
  if (screen_ == nullptr) return;
  set_term(screen_);
  bool full = before == nullptr || before->rows() != now.rows() || before->cols() != now.cols();
  if (full) clearok(stdscr, TRUE);
  int rows = std::min(now.rows(), rows_), cols = std::min(now.cols(), cols_);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      const Cell& cell = now.at(r, c);
      if (cell.width == 0) continue;  // drawn with its left half
      // The right half is skipped above, so a change there has to redraw the character from its
      // left cell. before is read only when not full, when it exists and has the same size.
      bool same = !full && cell == before->at(r, c) &&
                  (cell.width != 2 || c + 1 >= cols || now.at(r, c + 1) == before->at(r, c + 1));
      if (!same) PutCell(r, c, cell);
    }
  }
  const auto& cursor = now.cursor();
  int want = cursor && cursor->row < rows && cursor->col < cols ? 1 : 0;
  // The state is updated only on success, so a failed curs_set is tried again at the next Show.
  if (want != cursor_state_ && curs_set(want) != ERR) cursor_state_ = want;
  // Comes after the cells, since each PutCell moves the curses cursor.
  if (want) wmove(stdscr, cursor->row, cursor->col);
  wrefresh(stdscr);
}

void Terminal::RestoreFromSignal() const noexcept {
  int fd = signal_fd_.load();
  if (fd < 0) return;
  if (reset_len_ > 0 && ::write(fd, reset_.data(), reset_len_) < 0) {
    // Nothing more can be done from a signal handler.
  }
  if (have_saved_) ::tcsetattr(fd, TCSANOW, &saved_);
}

}  // namespace os2::tty
