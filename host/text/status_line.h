// status_line.h - one line of text that fits the screen's width, the most important part first.
//
// A status line is made of parts, each with a rank: 0 is what must stay (the state), higher
// ranks go first when the line is too narrow (counts, then the rest). Before any part goes, a
// part that is a path is shortened in the middle at its separators ("/home/…/examples/up.txt"),
// down to its last component, and only then cut in the middle. Parts never break mid-word: a
// part shows whole, shortened as a path, or not at all; only a rank-0 part too wide for the
// screen by itself is cut, at a word's end where there is one, with "…". A part marked as
// words (a message) is the exception: once nothing but what must stay is left, it loses whole
// words from its end, shown with "…", so the parts after it (a key hint) stay whole.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mirravane {

struct StatusPart {
  std::string text;
  int rank = 0;
  bool path = false;             // may be shortened in the middle
  std::string separator = "  ";  // before the part, when another part precedes it
  bool words = false;            // may lose words from its end
};

// A part that is one path (or a device's name), ranked.
StatusPart PathPart(std::string text, int rank, std::string separator = "  ");
// A part that is a message, which may lose words from its end.
StatusPart WordsPart(std::string text, int rank, std::string separator = "  ");

// A message that holds a name (a device, a file) as rank-0 parts: the name as a path, the
// words around it as words; the whole message as words when the name is not in it.
std::vector<StatusPart> MessageParts(const std::string& message, const std::string& name);

// The parts that fit in width columns, joined, at most width columns wide.
std::string FitStatus(std::span<const StatusPart> parts, int width);

// text in at most width columns, shortened in the middle with "…": at the '/' separators when
// path (keeping the first component and as many of the last as fit), else by characters.
std::string ShortenMiddle(std::string_view text, int width, bool path);

// The status line of a line that ended: why it did ("NAME: reason", NAME being the line's
// description when it ended: for a device, path and its settings, "/dev/ttyUSB0 115200 8N1"),
// then keys, the keys that still work. The settings go first when the width is short, then
// the reason's last words; the device's name shortens in the middle; the keys stay whole.
std::vector<StatusPart> EndedLineStatus(const std::string& why, const std::string& name,
                                        const std::string& path, const std::string& keys);

}  // namespace mirravane
