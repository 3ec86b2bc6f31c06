// line_choice.cpp - turns what the user typed into a LineChoice and LineSettings.
//
// Pure parsing: no files are opened and nothing is resolved, so every form can be checked
// before anything happens. Each error is one line that quotes the offending text and says
// what would be accepted.
#include "line/line.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>

namespace mirravane {

namespace {

// The cast to unsigned char matters: tolower is undefined for a negative char, which a non-ASCII
// byte is where char is signed.
std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool AllDigits(std::string_view text) {
  // all_of is true for an empty range, so the explicit empty test is what makes "" count as not a
  // number.
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Returns false so that a bool parser can set the message and leave in one statement. error is
// written without a null check, so callers must pass a real string.
bool Fail(std::string* error, std::string message) {
  *error = std::move(message);
  return false;
}

std::string Quote(std::string_view text) { return "'" + std::string(text) + "'"; }

// HOST:PORT of a network line (IPv6 in brackets); word names the kind in messages.
bool ParseHostPort(std::string_view word, std::string_view text, std::string_view rest,
                   LineChoice* wanted, std::string* error) {
  const std::string kind(word);
  std::string_view host, port;
  if (rest.starts_with('[')) {
    std::size_t close = rest.find(']');
    if (close == std::string_view::npos || rest.substr(close + 1, 1) != ":")
      return Fail(error, kind + " line " + Quote(text) + ": use " + kind + ":[IPv6-ADDRESS]:PORT");
    host = rest.substr(1, close - 1);
    port = rest.substr(close + 2);
  } else {
    std::size_t colon = rest.find(':');
    if (colon == std::string_view::npos)
      return Fail(error, kind + " line " + Quote(text) + " needs a port (" + kind + ":HOST:PORT)");
    if (rest.find(':', colon + 1) != std::string_view::npos)
      return Fail(error, kind + " line " + Quote(text) + ": put an IPv6 address in brackets (" +
                             kind + ":[::1]:2323)");
    host = rest.substr(0, colon);
    port = rest.substr(colon + 1);
  }
  if (host.empty())
    return Fail(error, kind + " line " + Quote(text) + " needs a host (" + kind + ":HOST:PORT)");
  unsigned value = 0;
  auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
  if (!AllDigits(port) || ec != std::errc() || end != port.data() + port.size() || value < 1 ||
      value > 65535)
    return Fail(error, kind + " port " + Quote(port) + " must be a number from 1 to 65535");
  wanted->host = host;
  wanted->port = std::to_string(value);
  return true;
}

}  // namespace

// *baud is written only once both checks have passed, so a refused speed leaves the caller's value
// as it was.
bool ParseBaud(std::string_view text, std::uint32_t* baud, std::string* error) {
  std::uint32_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character it cannot use and still reports success: "9600x"
  // yields 9600 with end at the x, so end has to be compared too. A number too large for 32 bits,
  // such as 4294967296, comes back through ec.
  if (!AllDigits(text) || ec != std::errc() || end != text.data() + text.size())
    return Fail(error, "speed " + Quote(text) + " is not a number of baud");
  if (!IsSupportedBaud(value))
    return Fail(error, "unsupported speed " + std::string(text) +
                           " (use a standard rate from 50 to 4000000, such as 9600 or 115200)");
  *baud = value;
  return true;
}

bool ParseDataBits(std::string_view text, int* data_bits, std::string* error) {
  // The size test comes first, so text[0] is never read from an empty view.
  if (text.size() != 1 || text[0] < '5' || text[0] > '8')
    return Fail(error, "unknown data bits " + Quote(text) + " (use 5, 6, 7 or 8)");
  *data_bits = text[0] - '0';
  return true;
}

bool ParseParity(std::string_view text, Parity* parity, std::string* error) {
  // Names are stored in lower case because they are compared with the lowered word; an upper-case
  // entry would never match.
  static constexpr std::array<std::pair<std::string_view, Parity>, 10> kNames = {{
      {"n", Parity::kNone},
      {"none", Parity::kNone},
      {"e", Parity::kEven},
      {"even", Parity::kEven},
      {"o", Parity::kOdd},
      {"odd", Parity::kOdd},
      {"m", Parity::kMark},
      {"mark", Parity::kMark},
      {"s", Parity::kSpace},
      {"space", Parity::kSpace},
  }};
  std::string word = Lower(text);
  for (const auto& [name, value] : kNames) {
    if (word == name) {
      *parity = value;
      return true;
    }
  }
  return Fail(error, "unknown parity " + Quote(text) + " (use n, e, o, m or s)");
}

bool ParseStopBits(std::string_view text, int* stop_bits, std::string* error) {
  // Compared as whole text, so "1.5" and "01" are refused and the digit arithmetic below sees only
  // '1' or '2'.
  if (text != "1" && text != "2")
    return Fail(error, "unknown stop bits " + Quote(text) + " (use 1 or 2)");
  *stop_bits = text[0] - '0';
  return true;
}

bool ParseFlowControl(std::string_view text, FlowControl* flow, std::string* error) {
  // Several spellings share one value; FormatSerialSettings writes only rtscts and xonxoff.
  static constexpr std::array<std::pair<std::string_view, FlowControl>, 6> kNames = {{
      {"none", FlowControl::kNone},
      {"off", FlowControl::kNone},
      {"rtscts", FlowControl::kRtsCts},
      {"hw", FlowControl::kRtsCts},
      {"xonxoff", FlowControl::kXonXoff},
      {"sw", FlowControl::kXonXoff},
  }};
  std::string word = Lower(text);
  for (const auto& [name, value] : kNames) {
    if (word == name) {
      *flow = value;
      return true;
    }
  }
  return Fail(error, "unknown flow control " + Quote(text) + " (use none, rtscts or xonxoff)");
}

bool ParseFraming(std::string_view text, LineSettings* settings, std::string* error) {
  if (text.size() != 3)
    return Fail(error, "framing " + Quote(text) +
                           " is not data bits, parity and stop bits "
                           "(such as 8N1 or 7E2)");
  // Work goes into a copy because the fields are parsed one by one: "7E3" has already set 7 and
  // even when the stop bit fails, and the caller must see none of it.
  LineSettings out = *settings;
  // The || chain stops at the first failure, so the message names the first wrong part. One
  // character per part means the long parity names such as "even" cannot occur here.
  if (!ParseDataBits(text.substr(0, 1), &out.data_bits, error) ||
      !ParseParity(text.substr(1, 1), &out.parity, error) ||
      !ParseStopBits(text.substr(2, 1), &out.stop_bits, error))
    return false;
  *settings = out;
  return true;
}

// Splits the text into words and recognises each by its shape, so order is free and a later word
// overrides an earlier one of its kind: "9600 115200" ends as 115200. Changes collect in a copy
// that is stored only if every word is good.
bool ParseSerialSettings(std::string_view text, LineSettings* settings, std::string* error) {
  LineSettings out = *settings;
  bool any = false;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find_first_of(" ,\t", at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view word = text.substr(at, end - at);
    // For the last word this lands one past the size, which simply ends the loop.
    at = end + 1;
    // Neighbouring separators, as in "115200, 8N1", produce an empty word, which is skipped.
    if (word.empty()) continue;
    any = true;
    FlowControl flow;
    // The flow control parser serves as a test here; its message is dropped because the one below
    // lists every accepted form.
    std::string ignored;
    // A lone digit is not taken as a speed, so "8" gets the general message. "115" counts as a
    // speed, since framing needs a letter in the middle.
    if (AllDigits(word) && word.size() > 1) {
      if (!ParseBaud(word, &out.baud, error)) return false;
    } else if (word.size() == 3 && std::isdigit(static_cast<unsigned char>(word[0])) &&
               std::isalpha(static_cast<unsigned char>(word[1])) &&
               std::isdigit(static_cast<unsigned char>(word[2]))) {
      // The shape test is looser than the framing itself, so "8X1" arrives here and is refused
      // with a message about its parity.
      if (!ParseFraming(word, &out, error)) return false;
    } else if (ParseFlowControl(word, &flow, &ignored)) {
      out.flow = flow;
    } else {
      return Fail(error, "unknown serial setting " + Quote(word) +
                             " (use a speed such as 115200, framing such as 8N1, or a flow "
                             "control: none, rtscts, xonxoff)");
    }
  }
  // Reached for empty text or text made only of separators.
  if (!any) return Fail(error, "no serial settings given (for example \"115200 8N1\")");
  *settings = out;
  return true;
}

std::string FormatFraming(const LineSettings& settings) {
  // Indexed by the enum's value, so the letters must stay in the order in which Parity declares
  // its members.
  static constexpr std::array<char, 5> kParity = {'N', 'E', 'O', 'M', 'S'};
  return std::to_string(settings.data_bits) + kParity[static_cast<int>(settings.parity)] +
         std::to_string(settings.stop_bits);
}

// With no flow control nothing is appended, so parsing the result over settings that have it on
// leaves it on.
std::string FormatSerialSettings(const LineSettings& settings) {
  std::string text = std::to_string(settings.baud) + " " + FormatFraming(settings);
  if (settings.flow == FlowControl::kRtsCts) text += " rtscts";
  if (settings.flow == FlowControl::kXonXoff) text += " xonxoff";
  return text;
}

namespace {

// The words and prefixes that make a line, as LooksLikeLine and ParseLineChoice know them.
constexpr std::string_view kLineWords[] = {"sim", "pty"};
constexpr std::string_view kLinePrefixes[] = {
    "sim:", "tcp:", "telnet:", "rfc2217:", "exec:", "exec-raw:"};

std::optional<LineChoice> ParseLineWord(std::string_view text, const LineSettings& settings,
                                        std::string* error, LineWordFault* fault);

}  // namespace

bool LooksLikeLine(std::string_view word) {
  for (std::string_view w : kLineWords)
    if (word == w) return true;
  for (std::string_view prefix : kLinePrefixes)
    if (word.starts_with(prefix)) return true;
  return word.find('/') != std::string_view::npos;
}

std::optional<LineChoice> ParseLineChoice(std::string_view text, const LineSettings& settings,
                                          std::string* error, LineWordFault* fault) {
  LineWordFault ignored;
  if (fault == nullptr) fault = &ignored;
  *fault = LineWordFault::kNone;
  std::optional<LineChoice> choice = ParseLineWord(text, settings, error, fault);
  if (!choice && *fault == LineWordFault::kNone) *fault = LineWordFault::kBadForm;
  return choice;
}

namespace {

std::optional<LineChoice> ParseLineWord(std::string_view text, const LineSettings& settings,
                                        std::string* error, LineWordFault* fault) {
  LineChoice wanted;
  wanted.settings = settings;
  if (text.empty() || text == "sim") return wanted;
  if (text.starts_with("sim:")) {
    if (!ParseSimOptions(text.substr(4), &wanted.sim, error)) return std::nullopt;
    return wanted;
  }
  if (text == "pty") {
    wanted.kind = LineKind::kPty;
    return wanted;
  }
  for (std::string_view prefix : {"exec:", "exec-raw:"}) {
    if (!text.starts_with(prefix)) continue;
    wanted.kind = LineKind::kExec;
    wanted.exec_raw = prefix == "exec-raw:";
    wanted.command = text.substr(prefix.size());
    if (wanted.command.find_first_not_of(" \t") == std::string::npos) {
      *fault = LineWordFault::kNoCommand;
      *error = "exec line needs a command (" + std::string(prefix) + "COMMAND)";
      return std::nullopt;
    }
    return wanted;
  }
  static constexpr std::pair<std::string_view, TcpProtocol> kNetwork[] = {
      {"tcp", TcpProtocol::kRaw},
      {"telnet", TcpProtocol::kTelnet},
      {"rfc2217", TcpProtocol::kRfc2217}};
  for (const auto& [word, protocol] : kNetwork) {
    if (!text.starts_with(word) || text.substr(word.size(), 1) != ":") continue;
    std::string_view rest = text.substr(word.size() + 1);
    // The URL form (telnet://HOST:PORT) for the two telnet kinds; tcp: keeps its one form.
    if (protocol != TcpProtocol::kRaw && rest.starts_with("//")) rest.remove_prefix(2);
    wanted.kind = LineKind::kTcp;
    wanted.protocol = protocol;
    if (!ParseHostPort(word, text, rest, &wanted, error)) return std::nullopt;
    return wanted;
  }
  if (text.find('/') != std::string_view::npos) {
    wanted.kind = LineKind::kDevice;
    wanted.path = text;
    return wanted;
  }
  *fault = LineWordFault::kUnknown;
  *error = "unknown line " + Quote(text) +
           " (use sim, pty, a device such as /dev/ttyUSB0, tcp:HOST:PORT, telnet:HOST:PORT, "
           "rfc2217:HOST:PORT, exec:COMMAND or exec-raw:COMMAND)";
  return std::nullopt;
}

}  // namespace

}  // namespace mirravane
