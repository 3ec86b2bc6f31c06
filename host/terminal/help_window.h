// help_window.h - the full help: every key with what it does, painted over the remote's screen.
//
// The help is sections of entries (keys, what they do). It is laid out again for the size it
// is painted at: in two panes side by side when each is wide enough, else in one, each entry
// in two columns with its text wrapped at word ends under its own column. What does not fit
// scrolls (arrows, PgUp/PgDn, Home/End, the wheel); Esc or q closes it. The remote's screen
// under it keeps being fed. Nothing here knows which keys the terminal has: it shows what
// it is given.
#pragma once

#include <os2.h>

#include <span>
#include <string>
#include <vector>

#include <tty_canvas.h>
#include <tty_theme.h>

#include "text/status_line.h"

namespace mirravane {

struct HelpEntry {
  std::string keys;
  std::string text;
};

struct HelpSection {
  std::string title;
  std::vector<HelpEntry> entries;
};

struct HelpPiece {
  enum class Style { kText, kKey, kTitle };
  int col = 0;
  std::string text;
  Style style = Style::kText;
};
using HelpLine = std::vector<HelpPiece>;

// The sections laid out for an inside width columns wide.
std::vector<HelpLine> LayoutHelp(std::span<const HelpSection> sections, int width);

class HelpWindow {
 public:
  void Open(std::vector<HelpSection> sections);
  void Close() { open_ = false; }
  bool open() const { return open_; }

  // A key while open: scrolls, or closes on Esc or q; every other key is ignored.
  void Key(USHORT vk, USHORT ch);
  void Wheel(int direction);

  // Paints the window over area (the screen above the status line).
  void Paint(os2::tty::Canvas& canvas, os2::tty::CellRect area, const os2::tty::Theme& theme);
  // What the status line says while the help is open (as of the last paint).
  std::vector<StatusPart> Status() const;

 private:
  void ScrollTo(int top);

  std::vector<HelpSection> sections_;
  bool open_ = false;
  int top_ = 0;
  int page_ = 1;   // lines the inside shows
  int lines_ = 0;  // lines of the layout
};

}  // namespace mirravane
