// status_line.cpp - dropping parts by rank, shortening paths, measuring in terminal cells.
//
// Widths are counted in cells (a wide character takes two), as the canvas draws them. Paths
// shrink first, each to no less than twelve cells; then the part of the highest rank goes,
// and the fit starts over from the full texts. When only parts that must stay are left,
// messages lose words from their ends (the last message first), then paths shrink to the
// bone, and only then is the line's end cut.
#include "text/status_line.h"

#include <algorithm>
#include <cstdio>

#include <tty_text.h>

#include "text/printable.h"

namespace mirravane {
namespace {

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";  // "…"
constexpr int kMinPathWidth = 12;  // a path is not shortened below this before parts go

int Width(std::string_view text) { return os2::tty::TextWidth(text); }

// The leading characters of text that fit in width columns.
std::string Head(std::string_view text, int width) {
  std::string out;
  int used = 0;
  for (std::size_t at = 0; at < text.size();) {
    os2::tty::Utf8Char u = os2::tty::DecodeAt(text, at);
    int w = std::max(0, os2::tty::CharWidth(u.ch));
    if (used + w > width) break;
    out.append(text.substr(at, u.length));
    used += w;
    at += u.length;
  }
  return out;
}

// The trailing characters of text that fit in width columns.
std::string Tail(std::string_view text, int width) {
  std::u32string chars = os2::tty::DecodeUtf8(text);
  std::string out;
  int used = 0;
  std::size_t keep = chars.size();
  while (keep > 0) {
    int w = std::max(0, os2::tty::CharWidth(chars[keep - 1]));
    if (used + w > width) break;
    used += w;
    --keep;
  }
  for (std::size_t i = keep; i < chars.size(); ++i) out += os2::tty::EncodeUtf8(chars[i]);
  return out;
}

std::string CutMiddle(std::string_view text, int width) {
  if (Width(text) <= width) return std::string(text);
  if (width <= 0) return "";
  if (width == 1) return std::string(kEllipsis);
  int left = (width - 1) / 2;
  return Head(text, left) + std::string(kEllipsis) + Tail(text, width - 1 - left);
}

std::string ShortenPath(std::string_view path, int width) {
  std::vector<std::string_view> parts;  // the components; a leading '/' gives an empty first
  for (std::size_t at = 0;;) {
    std::size_t slash = path.find('/', at);
    parts.push_back(path.substr(at, slash == std::string_view::npos ? slash : slash - at));
    if (slash == std::string_view::npos) break;
    at = slash + 1;
  }
  if (parts.size() < 3) return CutMiddle(path, width);
  // The head: "/home" for an absolute path, "src" for a relative one.
  std::string head = parts[0].empty() ? "/" + std::string(parts[1]) : std::string(parts[0]);
  std::size_t head_parts = parts[0].empty() ? 2 : 1;
  auto tail_of = [&](std::size_t n) {
    std::string tail;
    for (std::size_t i = parts.size() - n; i < parts.size(); ++i) {
      if (!tail.empty()) tail += '/';
      tail += parts[i];
    }
    return tail;
  };
  std::string best;
  for (std::size_t n = 1; head_parts + n < parts.size(); ++n) {
    std::string candidate = head + "/" + std::string(kEllipsis) + "/" + tail_of(n);
    if (Width(candidate) > width) break;
    best = candidate;
  }
  if (!best.empty()) return best;
  std::string last = std::string(kEllipsis) + "/" + tail_of(1);
  if (Width(last) <= width) return last;
  return CutMiddle(parts.back(), width);
}

// The end of text cut to width, at a word's end when one is there, with "…".
std::string CutEnd(std::string_view text, int width) {
  if (Width(text) <= width) return std::string(text);
  if (width <= 1) return width == 1 ? std::string(kEllipsis) : "";
  std::string head = Head(text, width - 1);
  std::size_t space = head.find_last_of(' ');
  if (space != std::string::npos && space > 0) head.resize(space);
  while (!head.empty() && (head.back() == ' ' || head.back() == ',')) head.pop_back();
  return head + std::string(kEllipsis);
}

// text in width columns by dropping whole words from its end, with "…" where they were; a
// comma, colon or semicolon left at the end goes too. Just "…" when no word fits.
std::string DropWords(std::string_view text, int width) {
  if (Width(text) <= width) return std::string(text);
  if (width <= 0) return "";
  std::string best;
  for (std::size_t space = text.find(' '); space != std::string_view::npos;
       space = text.find(' ', space + 1)) {
    std::string head(text.substr(0, space));
    while (!head.empty() && std::string_view(" ,;:").find(head.back()) != std::string_view::npos)
      head.pop_back();
    if (Width(head) + 1 > width) break;
    best = head;
  }
  return best + std::string(kEllipsis);
}

struct Shown {
  const StatusPart* part;
  std::string text;
};

std::string Join(const std::vector<Shown>& shown) {
  std::string line;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    std::string_view separator;
    if (i > 0) separator = shown[i].part->separator;
    // "gone (hung up…. Ctrl-A q quits" reads better without the full stop after the ellipsis.
    if (line.ends_with(kEllipsis) && separator.starts_with('.')) separator.remove_prefix(1);
    line += separator;
    line += shown[i].text;
  }
  return line;
}

int Total(const std::vector<Shown>& shown) { return Width(Join(shown)); }

}  // namespace

std::vector<StatusPart> EndedLineStatus(const std::string& why, const std::string& name,
                                        const std::string& path, const std::string& keys) {
  std::vector<StatusPart> parts;
  if (!path.empty() && name.starts_with(path) && why.starts_with(name + ": ")) {
    parts.push_back(PathPart(path, 0, ""));
    if (name.size() > path.size()) parts.push_back({name.substr(path.size()), 2, false, ""});
    parts.push_back(WordsPart(why.substr(name.size()), 0, ""));
  } else {
    parts = MessageParts(why, name);
  }
  parts.push_back({keys, 0, false, ". "});
  return parts;
}

StatusPart PathPart(std::string text, int rank, std::string separator) {
  StatusPart part;
  part.text = std::move(text);
  part.rank = rank;
  part.path = true;
  part.separator = std::move(separator);
  return part;
}

StatusPart WordsPart(std::string text, int rank, std::string separator) {
  StatusPart part;
  part.text = std::move(text);
  part.rank = rank;
  part.separator = std::move(separator);
  part.words = true;
  return part;
}

std::vector<StatusPart> MessageParts(const std::string& message, const std::string& name) {
  std::size_t at = name.empty() ? std::string::npos : message.find(name);
  if (at == std::string::npos) return {WordsPart(message, 0, "")};
  std::vector<StatusPart> parts;
  if (at > 0) parts.push_back(WordsPart(message.substr(0, at), 0, ""));
  parts.push_back(PathPart(name, 0, ""));
  if (at + name.size() < message.size())
    parts.push_back(WordsPart(message.substr(at + name.size()), 0, ""));
  return parts;
}

std::string ShortenMiddle(std::string_view text, int width, bool path) {
  if (Width(text) <= width) return std::string(text);
  return path ? ShortenPath(text, width) : CutMiddle(text, width);
}

std::string FitStatus(std::span<const StatusPart> parts, int width) {
  std::vector<const StatusPart*> kept;
  for (const StatusPart& p : parts)
    if (!p.text.empty()) kept.push_back(&p);
  for (;;) {
    std::vector<Shown> shown;
    for (const StatusPart* p : kept) shown.push_back({p, p->text});
    int over = Total(shown) - width;
    // Paths give way first, the least important first, each down to kMinPathWidth.
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < shown.size(); ++i)
      if (shown[i].part->path) order.push_back(i);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      return shown[a].part->rank > shown[b].part->rank;
    });
    for (std::size_t i : order) {
      if (over <= 0) break;
      int w = Width(shown[i].text);
      int target = std::max(std::min(w, kMinPathWidth), w - over);
      if (target >= w) continue;
      shown[i].text = ShortenMiddle(shown[i].text, target, true);
      over = Total(shown) - width;
    }
    bool droppable =
        std::any_of(kept.begin(), kept.end(), [](const StatusPart* p) { return p->rank > 0; });
    if (over > 0 && droppable) {
      // The part of the highest rank goes; of equal ranks the last.
      auto worst = kept.begin();
      for (auto it = kept.begin(); it != kept.end(); ++it)
        if ((*it)->rank >= (*worst)->rank) worst = it;
      kept.erase(worst);
      continue;
    }
    if (over <= 0) return Join(shown);
    // Only parts that must stay are left and they do not fit: messages lose words, the last
    // first; then paths shrink to the bone; then the end is cut.
    for (std::size_t i = shown.size(); i-- > 0 && over > 0;) {
      if (!shown[i].part->words) continue;
      shown[i].text = DropWords(shown[i].text, std::max(0, Width(shown[i].text) - over));
      over = Total(shown) - width;
    }
    if (over <= 0) return Join(shown);
    for (Shown& s : shown)
      if (s.part->path) s.text = ShortenMiddle(s.text, std::max(1, width / 2), true);
    return CutEnd(Join(shown), width);
  }
}

}  // namespace mirravane
