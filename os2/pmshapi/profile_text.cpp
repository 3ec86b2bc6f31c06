// profile_text.cpp - reading and writing the profile's text form.
//
// A line is a comment (`#`, `;`), a section (`[name]`), a key line (`name = hex bytes`) or, when
// it starts with a blank, a continuation of the key line above it. A name's leading blank or
// `#;[` and trailing blank are escaped, so a line's first byte and the blanks around `=` are
// never part of a name. Bytes of valid, printable UTF-8 stay as they are; control bytes and
// stray high bytes become \xNN. The parser accepts only what maps to one model exactly and
// never guesses: any doubt makes the whole text unparseable.
#include "profile_text.h"

#include <cstdint>

namespace pmshapi {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";
constexpr std::size_t kBytesPerLine = 16;

constexpr std::string_view kHeader =
    "# Mirravane user profile.\n"
    "# [application] starts a group of keys; each key line holds its value as bytes in\n"
    "# hexadecimal, continued on indented lines. In names \\\\ \\] \\= \\[ \\# \\; stand for the\n"
    "# character after the backslash and \\xNN for the byte NN. Lines starting with # or ; are\n"
    "# comments; the program does not keep them when it rewrites this file.\n";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool IsContinuationByte(std::uint8_t b) { return (b & 0xC0) == 0x80; }

// Length of the printable UTF-8 sequence starting at s[i], or 0 when the bytes there are not
// one (malformed, overlong, a surrogate, beyond U+10FFFF, or a C1 control character).
std::size_t ReadableUtf8Length(std::string_view s, std::size_t i) {
  auto at = [&](std::size_t k) -> std::uint8_t {
    return i + k < s.size() ? static_cast<std::uint8_t>(s[i + k]) : 0;
  };
  const std::uint8_t b0 = at(0);
  const std::uint8_t b1 = at(1);
  std::size_t length = 0;
  std::uint8_t lo = 0x80;
  std::uint8_t hi = 0xBF;
  if (b0 == 0xC2) {
    length = 2;
    lo = 0xA0;  // U+0080..U+009F are C1 controls
  } else if (b0 >= 0xC3 && b0 <= 0xDF) {
    length = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (b1 < lo || b1 > hi) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if (!IsContinuationByte(at(k))) return 0;
  }
  return length;
}

void AppendHexByte(std::string& out, std::uint8_t b) {
  out += kHexDigits[b >> 4];
  out += kHexDigits[b & 0x0F];
}

std::string EscapeName(std::string_view name) {
  std::string out;
  for (std::size_t i = 0; i < name.size();) {
    const char c = name[i];
    const auto b = static_cast<std::uint8_t>(c);
    const bool first = i == 0;
    const bool last = i + 1 == name.size();
    if (c == '\\' || c == ']' || c == '=' || (first && (c == '#' || c == ';' || c == '['))) {
      out += '\\';
      out += c;
    } else if (b < 0x20 || b == 0x7F || (c == ' ' && (first || last))) {
      out += "\\x";
      AppendHexByte(out, b);
    } else if (b >= 0x80) {
      const std::size_t length = ReadableUtf8Length(name, i);
      if (length == 0) {
        out += "\\x";
        AppendHexByte(out, b);
      } else {
        out.append(name.substr(i, length));
        i += length;
        continue;
      }
    } else {
      out += c;
    }
    ++i;
  }
  return out;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> UnescapeName(std::string_view raw) {
  std::string out;
  for (std::size_t i = 0; i < raw.size();) {
    if (raw[i] != '\\') {
      out += raw[i++];
      continue;
    }
    if (i + 1 >= raw.size()) return std::nullopt;
    const char d = raw[i + 1];
    if (std::string_view("\\]=[#;").find(d) != std::string_view::npos) {
      out += d;
      i += 2;
    } else if (d == 'x' && i + 3 < raw.size() && HexValue(raw[i + 2]) >= 0 &&
               HexValue(raw[i + 3]) >= 0) {
      out += static_cast<char>(HexValue(raw[i + 2]) * 16 + HexValue(raw[i + 3]));
      i += 4;
    } else {
      return std::nullopt;
    }
  }
  if (!IsValidName(out)) return std::nullopt;
  return out;
}

// Index of the first `stop` that is not part of an escape, or npos.
std::size_t FindUnescaped(std::string_view s, char stop) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\') {
      ++i;
    } else if (s[i] == stop) {
      return i;
    }
  }
  return std::string_view::npos;
}

bool AllBlank(std::string_view s) {
  for (char c : s) {
    if (!IsBlank(c)) return false;
  }
  return true;
}

// Appends the blank-separated two-digit hex bytes of s to out.
bool ParseHexBytes(std::string_view s, std::string& out) {
  std::size_t i = 0;
  while (true) {
    while (i < s.size() && IsBlank(s[i])) ++i;
    if (i == s.size()) return true;
    if (i + 1 >= s.size()) return false;
    const int hi = HexValue(s[i]);
    const int lo = HexValue(s[i + 1]);
    if (hi < 0 || lo < 0) return false;
    if (i + 2 < s.size() && !IsBlank(s[i + 2])) return false;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
}

class Parser {
 public:
  std::optional<Profile> Run(std::string_view text, std::size_t* bad_line) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // an editor's byte-order mark
    for (std::size_t number = 1; !text.empty(); ++number) {
      std::size_t end = text.find('\n');
      std::string_view line = text.substr(0, end);
      text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
      if (line.ends_with('\r')) line.remove_suffix(1);
      if (!Line(line)) {
        if (bad_line != nullptr) *bad_line = number;
        return std::nullopt;
      }
    }
    std::erase_if(profile_.apps, [](const Application& a) { return a.entries.empty(); });
    return std::move(profile_);
  }

 private:
  bool Line(std::string_view line) {
    const bool was_key = after_key_;
    after_key_ = false;
    if (AllBlank(line)) return true;
    if (IsBlank(line[0])) {
      std::size_t first = line.find_first_not_of(" \t");
      if (line[first] == '#' || line[first] == ';') return true;
      if (!was_key) return false;
      after_key_ = true;
      return ParseHexBytes(line, profile_.apps[app_].entries.back().value);
    }
    if (line[0] == '#' || line[0] == ';') return true;
    if (line[0] == '[') return Section(line.substr(1));
    return Key(line);
  }

  bool Section(std::string_view rest) {
    const std::size_t close = FindUnescaped(rest, ']');
    if (close == std::string_view::npos || !AllBlank(rest.substr(close + 1))) return false;
    std::optional<std::string> name = UnescapeName(rest.substr(0, close));
    if (!name) return false;
    for (app_ = 0; app_ < profile_.apps.size(); ++app_) {
      if (profile_.apps[app_].name == *name) return true;
    }
    profile_.apps.push_back(Application{std::move(*name), {}});
    return true;
  }

  bool Key(std::string_view line) {
    if (app_ >= profile_.apps.size()) return false;
    const std::size_t eq = FindUnescaped(line, '=');
    if (eq == std::string_view::npos) return false;
    std::string_view raw = line.substr(0, eq);
    while (!raw.empty() && IsBlank(raw.back())) raw.remove_suffix(1);
    std::optional<std::string> key = UnescapeName(raw);
    if (!key) return false;
    Application& app = profile_.apps[app_];
    for (const Entry& e : app.entries) {
      if (e.key == *key) return false;
    }
    Entry entry{std::move(*key), {}};
    if (!ParseHexBytes(line.substr(eq + 1), entry.value)) return false;
    app.entries.push_back(std::move(entry));
    after_key_ = true;
    return true;
  }

  Profile profile_;
  std::size_t app_ = static_cast<std::size_t>(-1);  // current section; none before the first
  bool after_key_ = false;                          // a continuation line may follow
};

}  // namespace

std::optional<Profile> Parse(std::string_view text, std::size_t* bad_line) {
  return Parser().Run(text, bad_line);
}

std::string Serialize(const Profile& profile) {
  std::string out(kHeader);
  for (const Application& app : profile.apps) {
    out += "\n[";
    out += EscapeName(app.name);
    out += "]\n";
    for (const Entry& e : app.entries) {
      out += EscapeName(e.key);
      out += " =";
      for (std::size_t i = 0; i < e.value.size(); ++i) {
        if (i != 0 && i % kBytesPerLine == 0) out += "\n   ";
        out += ' ';
        AppendHexByte(out, static_cast<std::uint8_t>(e.value[i]));
      }
      out += '\n';
    }
  }
  return out;
}

}  // namespace pmshapi
