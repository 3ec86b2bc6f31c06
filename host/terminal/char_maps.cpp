// char_maps.cpp - the maps' names and the byte-by-byte mapping with its CR LF state.
//
// The mapper remembers only what the last byte was (no CR, a CR that went through, a CR that
// a rule made a line end of): that is all a CR LF pair needs, so the state survives any split
// of the input and costs nothing per byte. An empty map copies the bytes as they are.
#include "terminal/char_maps.h"

namespace mirravane {
namespace {

struct Named {
  std::string_view name;
  CharMap::Rule rule;
};

constexpr Named kRules[] = {
    {"crlf", CharMap::kCrLf},   {"crcrlf", CharMap::kCrCrLf}, {"igncr", CharMap::kIgnCr},
    {"lfcr", CharMap::kLfCr},   {"lfcrlf", CharMap::kLfCrLf}, {"ignlf", CharMap::kIgnLf},
    {"bsdel", CharMap::kBsDel}, {"delbs", CharMap::kDelBs},
};

constexpr std::uint8_t kCr = '\r', kLf = '\n', kBs = 0x08, kDel = 0x7F;

}  // namespace

bool IsCharMapName(std::string_view name) {
  if (name == "none") return true;
  for (const Named& n : kRules)
    if (n.name == name) return true;
  return false;
}

std::string_view CharMapNames() { return "crlf, crcrlf, igncr, lfcr, lfcrlf, ignlf, bsdel, delbs"; }

bool ParseCharMap(std::span<const std::string> names, CharMap* map, std::string* error) {
  CharMap out;
  for (const std::string& name : names) {
    if (name.empty() || name == "none") continue;
    bool found = false;
    for (const Named& n : kRules) {
      if (n.name != name) continue;
      out.rules |= n.rule;
      found = true;
    }
    if (!found) {
      *error = "unknown map " + name + " (maps: " + std::string(CharMapNames()) + ", none)";
      return false;
    }
  }
  *map = out;
  return true;
}

bool ParseCharMapList(std::string_view list, CharMap* map, std::string* error) {
  std::vector<std::string> names;
  while (!list.empty()) {
    std::size_t comma = list.find(',');
    std::string_view name = list.substr(0, comma);
    if (!name.empty()) names.emplace_back(name);
    list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
  }
  return ParseCharMap(names, map, error);
}

std::string CharMapText(const CharMap& map) {
  std::string text;
  for (const Named& n : kRules) {
    if (!map.has(n.rule)) continue;
    if (!text.empty()) text += ',';
    text += n.name;
  }
  return text;
}

CharMap AsOutputMap(CharMap named) {
  if (named.has(CharMap::kCrLf)) named.rules = (named.rules & ~CharMap::kCrLf) | CharMap::kCrCrLf;
  return named;
}

void CharMapper::Apply(std::span<const std::uint8_t> bytes, std::string* out) {
  if (map_.empty()) {
    out->append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return;
  }
  for (std::uint8_t b : bytes) Map(b, out);
}

void CharMapper::Apply(std::string_view bytes, std::string* out) {
  Apply(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), out);
}

void CharMapper::Map(std::uint8_t byte, std::string* out) {
  AfterCr before = after_cr_;
  after_cr_ = AfterCr::kNo;
  switch (byte) {
    case kCr:
      if (map_.has(CharMap::kCrLf)) {
        out->push_back(kLf);
        after_cr_ = AfterCr::kLineEnd;
      } else if (map_.has(CharMap::kCrCrLf)) {
        out->append("\r\n");
        after_cr_ = AfterCr::kLineEnd;
      } else if (!map_.has(CharMap::kIgnCr)) {
        out->push_back(kCr);
        after_cr_ = AfterCr::kPassed;
      }
      return;
    case kLf:
      if (before == AfterCr::kLineEnd) return;  // the CR already made this pair's line end
      if (before == AfterCr::kPassed) {
        if (map_.has(CharMap::kLfCr) || map_.has(CharMap::kIgnLf)) return;
        out->push_back(kLf);
        return;
      }
      if (map_.has(CharMap::kLfCr))
        out->push_back(kCr);
      else if (map_.has(CharMap::kLfCrLf))
        out->append("\r\n");
      else if (!map_.has(CharMap::kIgnLf))
        out->push_back(kLf);
      return;
    case kBs:
      out->push_back(static_cast<char>(map_.has(CharMap::kBsDel) ? kDel : kBs));
      return;
    case kDel:
      out->push_back(static_cast<char>(map_.has(CharMap::kDelBs) ? kBs : kDel));
      return;
    default:
      out->push_back(static_cast<char>(byte));
      return;
  }
}

}  // namespace mirravane
