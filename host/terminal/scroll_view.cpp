// scroll_view.cpp - clamping, moving and naming the view's place.
//
// The top line is kept as an absolute number and clamped only when read, so lines that
// arrive below never move the view and the oldest line's going moves it only when it was
// showing that line.
#include "terminal/scroll_view.h"

#include <algorithm>

namespace mirravane {
namespace {

std::int64_t LastTop(LineRange range, int page) {
  return std::max(range.first, range.end - std::max(1, page));
}

}  // namespace

void ScrollView::Enter(LineRange range, int page) {
  active_ = true;
  top_ = LastTop(range, page);
}

std::int64_t ScrollView::Top(LineRange range, int page) const {
  return std::clamp(top_, range.first, LastTop(range, page));
}

bool ScrollView::AtEnd(LineRange range, int page) const {
  return Top(range, page) == LastTop(range, page);
}

void ScrollView::ScrollBy(LineRange range, int page, std::int64_t lines) {
  top_ = std::clamp(Top(range, page) + lines, range.first, LastTop(range, page));
}

bool ScrollView::Key(LineRange range, int page, USHORT vk, USHORT ch) {
  std::int64_t step = std::max(1, page - 1);  // a page keeps one line of the last in view
  switch (vk) {
    case VK_ESC:
      Leave();
      return true;
    case VK_UP:
      ScrollBy(range, page, -1);
      return true;
    case VK_DOWN:
      ScrollBy(range, page, 1);
      return true;
    case VK_PAGEUP:
      ScrollBy(range, page, -step);
      return true;
    case VK_PAGEDOWN:
      ScrollBy(range, page, step);
      return true;
    case VK_HOME:
      top_ = range.first;
      return true;
    case VK_END:
      top_ = LastTop(range, page);
      return true;
    default:
      break;
  }
  if (vk != 0 || (ch != 'q' && ch != 'Q')) return false;
  Leave();
  return true;
}

std::vector<StatusPart> ScrollView::Status(LineRange range, int page,
                                           const std::string& what) const {
  std::int64_t top = Top(range, page);
  std::int64_t last = std::min(range.end, top + page);
  std::vector<StatusPart> parts;
  parts.push_back({what + " " + std::to_string(top - range.first + 1) + "-" +
                       std::to_string(last - range.first) + " of " +
                       std::to_string(range.end - range.first),
                   0});
  parts.push_back({"Esc leaves", 1, false, ", "});
  parts.push_back({"PgUp PgDn Up Down Home End move", 2});
  return parts;
}

}  // namespace mirravane
