// help_window.cpp - laying the help out in panes and columns, painting and scrolling it.
//
// The layout is made again at every paint for the width there is: each section is a title,
// then entries whose key column is as wide as its widest key; two panes take the sections
// split where the taller pane is shortest. Scrolling clamps to the layout of the last paint.
#include "text/word_wrap.h"
#include "terminal/help_window.h"

#include <algorithm>

#include <tty_text.h>

namespace mirravane {
namespace {

constexpr int kGap = 2;            // between the key column and the text column
constexpr int kPaneGap = 3;        // between two panes
constexpr int kMinPaneWidth = 34;  // a pane narrower than this puts the help in one pane
constexpr int kWheelLines = 3;

// One section in a pane of width columns starting at col.
std::vector<HelpLine> LayoutSection(const HelpSection& section, int col, int width) {
  std::vector<HelpLine> out;
  out.push_back({{col, section.title, HelpPiece::Style::kTitle}});
  int keys = 0;
  for (const HelpEntry& e : section.entries) keys = std::max(keys, os2::tty::TextWidth(e.keys));
  keys = std::min(keys, std::max(1, width / 3));
  for (const HelpEntry& e : section.entries) {
    int text_col = col + keys + kGap;
    int text_width = std::max(1, width - keys - kGap);
    std::vector<std::string> key_lines = WrapWords(e.keys, keys);
    std::vector<std::string> text_lines = WrapWords(e.text, text_width);
    std::size_t n = std::max(key_lines.size(), text_lines.size());
    for (std::size_t i = 0; i < n; ++i) {
      HelpLine line;
      if (i < key_lines.size()) line.push_back({col, key_lines[i], HelpPiece::Style::kKey});
      if (i < text_lines.size()) line.push_back({text_col, text_lines[i], HelpPiece::Style::kText});
      out.push_back(std::move(line));
    }
  }
  return out;
}

// Sections one under another, a blank line between them.
std::vector<HelpLine> Stack(std::span<const HelpSection> sections, int col, int width) {
  std::vector<HelpLine> out;
  for (const HelpSection& s : sections) {
    if (!out.empty()) out.emplace_back();
    for (HelpLine& line : LayoutSection(s, col, width)) out.push_back(std::move(line));
  }
  return out;
}

}  // namespace

std::vector<HelpLine> LayoutHelp(std::span<const HelpSection> sections, int width) {
  int pane = (width - kPaneGap) / 2;
  if (sections.size() < 2 || pane < kMinPaneWidth) return Stack(sections, 0, std::max(1, width));
  // The split that makes the taller pane shortest.
  std::vector<HelpLine> best_left, best_right;
  std::size_t best = 0;
  for (std::size_t k = 1; k < sections.size(); ++k) {
    std::vector<HelpLine> left = Stack(sections.first(k), 0, pane);
    std::vector<HelpLine> right = Stack(sections.subspan(k), pane + kPaneGap, pane);
    std::size_t tall = std::max(left.size(), right.size());
    if (best == 0 || tall < best) {
      best = tall;
      best_left = std::move(left);
      best_right = std::move(right);
    }
  }
  std::vector<HelpLine> out(best);
  for (std::size_t i = 0; i < best; ++i) {
    if (i < best_left.size()) out[i] = best_left[i];
    if (i < best_right.size())
      out[i].insert(out[i].end(), best_right[i].begin(), best_right[i].end());
  }
  return out;
}

void HelpWindow::Open(std::vector<HelpSection> sections) {
  sections_ = std::move(sections);
  open_ = true;
  top_ = 0;
}

void HelpWindow::ScrollTo(int top) { top_ = std::clamp(top, 0, std::max(0, lines_ - page_)); }

void HelpWindow::Key(USHORT vk, USHORT ch) {
  switch (vk) {
    case VK_ESC:
      Close();
      return;
    case VK_UP:
      return ScrollTo(top_ - 1);
    case VK_DOWN:
      return ScrollTo(top_ + 1);
    case VK_PAGEUP:
      return ScrollTo(top_ - std::max(1, page_ - 1));
    case VK_PAGEDOWN:
    case VK_SPACE:
      return ScrollTo(top_ + std::max(1, page_ - 1));
    case VK_HOME:
      return ScrollTo(0);
    case VK_END:
      return ScrollTo(lines_);
    default:
      break;
  }
  if (ch == 'q' || ch == 'Q') Close();
}

void HelpWindow::Wheel(int direction) { ScrollTo(top_ + direction * kWheelLines); }

void HelpWindow::Paint(os2::tty::Canvas& canvas, os2::tty::CellRect area,
                       const os2::tty::Theme& theme) {
  if (!open_ || area.empty()) return;
  const os2::tty::BoxChars& box = theme.box;
  bool framed = area.rows >= 3 && area.cols >= 8;
  os2::tty::CellRect inside =
      framed ? os2::tty::CellRect{area.row + 1, area.col + 2, area.rows - 2, area.cols - 4} : area;
  canvas.Fill(area, theme.dialog);
  if (framed) {
    int bottom = area.bottom() - 1, right = area.right() - 1;
    for (int c = area.col + 1; c < right; ++c) {
      canvas.PutChar(area.row, c, box.horizontal, theme.dialog);
      canvas.PutChar(bottom, c, box.horizontal, theme.dialog);
    }
    for (int r = area.row + 1; r < bottom; ++r) {
      canvas.PutChar(r, area.col, box.vertical, theme.dialog);
      canvas.PutChar(r, right, box.vertical, theme.dialog);
    }
    canvas.PutChar(area.row, area.col, box.top_left, theme.dialog);
    canvas.PutChar(area.row, right, box.top_right, theme.dialog);
    canvas.PutChar(bottom, area.col, box.bottom_left, theme.dialog);
    canvas.PutChar(bottom, right, box.bottom_right, theme.dialog);
    std::string title = " Help ";
    int tw = os2::tty::TextWidth(title);
    if (tw + 2 <= area.cols)
      canvas.Put(area.row, area.col + (area.cols - tw) / 2, title, theme.title_active);
  }
  std::vector<HelpLine> lines = LayoutHelp(sections_, inside.cols);
  lines_ = static_cast<int>(lines.size());
  page_ = std::max(1, inside.rows);
  ScrollTo(top_);
  os2::tty::Attr text = theme.dialog, key = theme.dialog, heading = theme.dialog;
  key.flags |= os2::tty::Attr::kBold;
  heading.flags |= os2::tty::Attr::kBold | os2::tty::Attr::kUnderline;
  canvas.SetClip(inside);
  for (int r = 0; r < inside.rows && top_ + r < lines_; ++r) {
    for (const HelpPiece& p : lines[static_cast<std::size_t>(top_ + r)]) {
      os2::tty::Attr attr = p.style == HelpPiece::Style::kKey     ? key
                            : p.style == HelpPiece::Style::kTitle ? heading
                                                                  : text;
      canvas.Put(inside.row + r, inside.col + p.col, p.text, attr);
    }
  }
  canvas.ResetClip();
  if (framed && lines_ > page_) {  // on the bottom border: there is more below, or above
    bool unicode = theme.box.horizontal != U'-';
    bool below = top_ + page_ < lines_;
    std::string more =
        below ? (unicode ? " more \u2193 " : " more v ") : (unicode ? " \u2191 " : " ^ ");
    int mw = os2::tty::TextWidth(more);
    if (mw + 2 <= area.cols)
      canvas.Put(area.bottom() - 1, area.right() - 1 - mw, more, theme.title_active);
  }
}

std::vector<StatusPart> HelpWindow::Status() const {
  std::vector<StatusPart> parts;
  parts.push_back({"help", 0, false, ""});
  bool scrolls = lines_ > page_;
  if (scrolls) {
    int last = std::min(lines_, top_ + page_);
    parts.push_back(
        {std::to_string(top_ + 1) + "-" + std::to_string(last) + " of " + std::to_string(lines_), 1,
         false, " "});
  }
  parts.push_back({"Esc or q closes", 0, false, ", "});
  if (scrolls) parts.push_back({"Up Down PgUp PgDn Home End scroll", 2});
  return parts;
}

}  // namespace mirravane
