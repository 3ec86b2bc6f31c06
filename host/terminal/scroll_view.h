// scroll_view.h - where the scrollback view is, over lines numbered first to end.
//
// The view holds the number of its top line, not a distance from the bottom, so it stays on
// the same lines while new ones arrive below; it moves only when the user moves it, or when
// the line it shows is dropped as the oldest (it then shows the oldest there is). The newest
// page is what the live screen shows. The view knows nothing of what the lines hold: the
// terminal's lines (the scrollback then the screen) or the rows of the hex dump.
#pragma once

#include <os2.h>

#include <cstdint>
#include <string>
#include <vector>

#include "text/status_line.h"

namespace mirravane {

struct LineRange {
  std::int64_t first = 0;  // the oldest line
  std::int64_t end = 0;    // one past the newest
};

class ScrollView {
 public:
  bool active() const { return active_; }
  // Starts on the newest page.
  void Enter(LineRange range, int page);
  void Leave() { active_ = false; }

  void ScrollBy(LineRange range, int page, std::int64_t lines);
  // A key of the view: arrows a line, PgUp/PgDn a page, Home the oldest, End the newest,
  // Esc or q leaves. False for any other key, which the view leaves to the caller.
  bool Key(LineRange range, int page, USHORT vk, USHORT ch);

  // The first line shown, within the range.
  std::int64_t Top(LineRange range, int page) const;
  bool AtEnd(LineRange range, int page) const;
  // "scrollback 1-23 of 10023", ", Esc leaves", and the keys (what names the lines).
  std::vector<StatusPart> Status(LineRange range, int page, const std::string& what) const;

 private:
  bool active_ = false;
  std::int64_t top_ = 0;
};

}  // namespace mirravane
