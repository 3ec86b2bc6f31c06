// sim_options.cpp - the simulated device's options: sim:fifo=16,char=0.2ms,line=40ms,prompt=>>>
//
// Items are KEY=VALUE separated by commas; a backslash escapes the next character, so a
// prompt may hold a comma (\,) or a line end (\r\n). Times are a plain decimal number with
// us, ms or s (ms when none); no signs, exponents or infinities. Each error quotes the item.
#include "line/line.h"

#include <charconv>
#include <cstdio>
#include <vector>

namespace mirravane {

namespace {

// The limit is checked after the unit is applied, so 60s and 60000 both pass and 61s is refused.
constexpr double kMaxTimeMs = 60000;
constexpr std::size_t kMaxFifo = 1u << 20;

std::string Quote(std::string_view text) { return "'" + std::string(text) + "'"; }

// Returns false in every case, so a parser can store its message and leave in a single return
// statement.
bool Fail(std::string* error, std::string message) {
  *error = std::move(message);
  return false;
}

// Splits at commas that no backslash escapes; the escapes stay in the items.
std::vector<std::string_view> Items(std::string_view text) {
  // The items are views into text, not copies, so the caller's text must outlive them.
  std::vector<std::string_view> items;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\') {
      // Steps over the escaped character, so the comma in a\,b does not split; a backslash at the
      // very end just ends the loop.
      ++i;
    } else if (text[i] == ',') {
      items.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  // Runs even when nothing is left, so empty text or a trailing comma yields an empty item, which
  // ParseSimOptions skips.
  items.push_back(text.substr(start));
  return items;
}

bool ParseTime(std::string_view item, std::string_view value, double* ms, std::string* error) {
  // Splits the value at the first character that is neither digit nor dot: 200us gives 200 and us,
  // hence 0.2 ms. With no such character the whole value is the number and the unit is empty.
  std::size_t digits = value.find_first_not_of("0123456789.");
  std::string_view number = value.substr(0, digits);
  std::string_view unit = digits == std::string_view::npos ? "" : value.substr(digits);
  // -1 marks an unknown unit, refused below; 1e3 ends here too, since its unit would be e3.
  double scale = unit == "" || unit == "ms" ? 1 : unit == "us" ? 0.001 : unit == "s" ? 1000 : -1;
  double parsed = 0;
  auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), parsed);
  // The end check catches what from_chars leaves unread: 1.2.3 parses as 1.2 and stops at the
  // second dot.
  if (number.empty() || scale < 0 || ec != std::errc() || end != number.data() + number.size())
    return Fail(error, "sim option " + Quote(item) + ": " + Quote(value) +
                           " is not a time (use 0.2ms, 200us or 40, which is ms)");
  if (parsed * scale > kMaxTimeMs)
    return Fail(error, "sim option " + Quote(item) + ": at most 60 s");
  *ms = parsed * scale;
  return true;
}

bool ParseFifo(std::string_view item, std::string_view value, std::size_t* fifo,
               std::string* error) {
  std::size_t parsed = 0;
  auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), parsed);
  // A number too large for size_t comes back as an error in ec, so it is refused rather than
  // wrapped.
  if (value.empty() || ec != std::errc() || end != value.data() + value.size() ||
      value.find_first_not_of("0123456789") != std::string_view::npos || parsed > kMaxFifo)
    return Fail(error, "sim option " + Quote(item) +
                           ": the input buffer is a number of bytes from 0 (unbounded) to " +
                           std::to_string(kMaxFifo));
  *fifo = parsed;
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Items left the escapes in place, so they are decoded here, after the commas have done their
// splitting.
bool ParsePrompt(std::string_view item, std::string_view value, std::string* prompt,
                 std::string* error) {
  std::string why;
  if (DecodeTextEscapes(value, prompt, &why)) return true;
  return Fail(error, "sim option " + Quote(item) + ": " + why);
}

std::string FormatMs(double ms) {
  char text[32];
  // Only a whole number of microseconds below 1 ms is written in us: 0.2 becomes 200us, while 1.5
  // stays 1.5ms.
  if (ms < 1 && ms * 1000 == static_cast<double>(static_cast<long>(ms * 1000)))
    std::snprintf(text, sizeof text, "%ldus", static_cast<long>(ms * 1000));
  else
    std::snprintf(text, sizeof text, "%gms", ms);
  return text;
}

// Reverses DecodeTextEscapes. The comma needs its backslash, or Items would cut the prompt there.
std::string EscapePrompt(std::string_view prompt) {
  std::string out;
  for (char c : prompt) {
    // Where char is signed, bytes from 0x80 up would be negative and pass for control characters
    // in the test below.
    const auto u = static_cast<unsigned char>(c);
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\\' || c == ',') {
      out += '\\';
      out += c;
    } else if (u < 0x20 || u == 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", u);
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

// Decodes into a local string, so *out is untouched when an escape is bad.
bool DecodeTextEscapes(std::string_view text, std::string* out, std::string* error) {
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      bytes += text[i];
      continue;
    }
    // A lone backslash at the end gives NUL here, which no case matches, so it is refused as an
    // unknown escape.
    const char e = i + 1 < text.size() ? text[++i] : '\0';
    switch (e) {
      case 'r':
        bytes += '\r';
        break;
      case 'n':
        bytes += '\n';
        break;
      case 't':
        bytes += '\t';
        break;
      case 'e':
        bytes += '\x1b';
        break;
      case '\\':
      case ',':
        bytes += e;
        break;
      case 'x': {
        // Missing digits count as -1, so a short \x4 fails without reading past the end; \x41
        // gives 4 * 16 + 1 = 65, the letter A.
        const int hi = i + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
        const int lo = i + 2 < text.size() ? HexDigit(text[i + 2]) : -1;
        if (hi < 0 || lo < 0) return Fail(error, "\\x needs two hex digits");
        bytes += static_cast<char>(hi * 16 + lo);
        i += 2;
        break;
      }
      default:
        return Fail(error, "unknown escape (use \\r \\n \\t \\e \\\\ \\, or \\xHH)");
    }
  }
  *out = std::move(bytes);
  return true;
}

bool ParseSimOptions(std::string_view text, SimSettings* settings, std::string* error) {
  // Works on a copy: keys not named keep the caller's values, a repeated key takes its last value,
  // and one bad item leaves *settings unchanged.
  SimSettings out = *settings;
  for (std::string_view item : Items(text)) {
    if (item.empty()) continue;  // "sim:" and a trailing comma are harmless
    // Splits at the first equals sign, so prompt=a=b sets the prompt to a=b.
    const std::size_t eq = item.find('=');
    if (eq == std::string_view::npos)
      return Fail(error, "sim option " + Quote(item) + " needs a value (as in fifo=16)");
    const std::string_view key = item.substr(0, eq), value = item.substr(eq + 1);
    bool ok;
    if (key == "fifo") {
      ok = ParseFifo(item, value, &out.fifo, error);
    } else if (key == "char") {
      ok = ParseTime(item, value, &out.char_ms, error);
    } else if (key == "line") {
      ok = ParseTime(item, value, &out.line_ms, error);
    } else if (key == "prompt") {
      ok = ParsePrompt(item, value, &out.prompt, error);
    } else {
      return Fail(error, "unknown sim option " + Quote(key) + " (use fifo, char, line, prompt)");
    }
    if (!ok) return false;
  }
  *settings = out;
  return true;
}

std::string FormatSimOptions(const SimSettings& settings) {
  std::string text;
  auto add = [&](const std::string& item) { text += (text.empty() ? "" : ",") + item; };
  if (settings.fifo) add("fifo=" + std::to_string(settings.fifo));
  if (settings.char_ms > 0) add("char=" + FormatMs(settings.char_ms));
  if (settings.line_ms > 0) add("line=" + FormatMs(settings.line_ms));
  if (!settings.prompt.empty()) add("prompt=" + EscapePrompt(settings.prompt));
  return text;
}

}  // namespace mirravane
