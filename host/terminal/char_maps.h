// char_maps.h - picocom's character maps, for what arrives, what is typed and its local echo.
//
// A map is a set of named rules applied byte by byte: crlf (CR becomes LF), crcrlf (CR becomes
// CR LF), igncr (CR is dropped), lfcr (LF becomes CR), lfcrlf (LF becomes CR LF), ignlf (LF is
// dropped), bsdel (BS becomes DEL), delbs (DEL becomes BS). Of the CR rules the first named
// here wins, and so for LF. A CR LF pair is one line end, so a device's own CR LF is never
// doubled: when a CR rule made a line end of the CR, the LF right after it is dropped; when the
// CR went through as it was, lfcrlf keeps that LF as it is and lfcr and ignlf drop it. A mapper
// keeps the pair's state between calls: a CR that ends one read and the LF that starts the
// next are the same pair. For what is typed, crlf means CR LF (see AsOutputMap).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mirravane {

struct CharMap {
  enum Rule : unsigned {
    kCrLf = 1u << 0,
    kCrCrLf = 1u << 1,
    kIgnCr = 1u << 2,
    kLfCr = 1u << 3,
    kLfCrLf = 1u << 4,
    kIgnLf = 1u << 5,
    kBsDel = 1u << 6,
    kDelBs = 1u << 7,
  };
  unsigned rules = 0;

  bool has(Rule rule) const { return (rules & rule) != 0; }
  bool empty() const { return rules == 0; }
  bool operator==(const CharMap&) const = default;
};

// The local echo's map when none is given, as picocom's: DEL steps back, CR starts a new line.
inline constexpr std::string_view kDefaultEchoMap = "delbs,crcrlf";

// Whether name is a rule's name, or "none" (no rule).
bool IsCharMapName(std::string_view name);
// The names a user may give, comma-separated, for messages.
std::string_view CharMapNames();

// The map of the rules named; "none" and "" add nothing. False, with a one-line message naming
// the first unknown name, when one is not a rule.
bool ParseCharMap(std::span<const std::string> names, CharMap* map, std::string* error);
// Splits "crlf,delbs" at the commas (empty parts dropped) and parses the names.
bool ParseCharMapList(std::string_view list, CharMap* map, std::string* error);
// The rules' names in the order above, comma-separated; "" for none.
std::string CharMapText(const CharMap& map);

// The map for what is typed, from the names the user gave. There crlf makes a typed CR (Enter)
// go out as CR LF, as users of this terminal are told, like crcrlf; picocom's own crlf (CR
// becomes LF) stays for what arrives and for the local echo.
CharMap AsOutputMap(CharMap named);

class CharMapper {
 public:
  explicit CharMapper(CharMap map = {}) : map_(map) {}

  const CharMap& map() const { return map_; }
  // Appends to *out what bytes become.
  void Apply(std::span<const std::uint8_t> bytes, std::string* out);
  void Apply(std::string_view bytes, std::string* out);
  // Forgets a CR that was seen last (each typed key is a unit of its own).
  void Reset() { after_cr_ = AfterCr::kNo; }

 private:
  enum class AfterCr { kNo, kPassed, kLineEnd };
  void Map(std::uint8_t byte, std::string* out);

  CharMap map_;
  AfterCr after_cr_ = AfterCr::kNo;
};

}  // namespace mirravane
