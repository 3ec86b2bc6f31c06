// share_choice.cpp - parsing the --share word.
//
// The address must be numeric (inet_pton): a name could resolve to an outside interface,
// and a shared line has no password. A Unix path may be relative; it is used as written.
#include "share/share_choice.h"

#include <arpa/inet.h>

#include <algorithm>
#include <charconv>

namespace mirravane {
namespace {

// Lets a caller set the message and return the empty result in one statement; error is written
// unconditionally, so it must not be null.
std::optional<ShareChoice> Fail(std::string* error, std::string text) {
  *error = std::move(text);
  return std::nullopt;
}

std::string Quote(std::string_view text) { return "'" + std::string(text) + "'"; }

}  // namespace

std::optional<ShareChoice> ParseShareChoice(std::string_view text, std::string* error) {
  ShareChoice choice;
  if (text.starts_with("unix:")) {
    choice.path = text.substr(5);
    if (choice.path.empty()) return Fail(error, "share 'unix:' needs a path (unix:PATH)");
    // UnixAddress in the listener copies the path into sun_path without a length check of its own,
    // so it relies on this bound.
    if (choice.path.size() >= 108)  // sun_path, with its terminating NUL
      return Fail(error, "share path is too long for a Unix socket (at most 107 bytes)");
    // The listener passes the path to lstat and unlink as a C string, which would end at an
    // embedded NUL and name another file.
    if (choice.path.find('\0') != std::string::npos)
      return Fail(error, "share path holds a NUL byte");
    return choice;
  }
  if (!text.starts_with("tcp:"))
    return Fail(error,
                "unknown share " + Quote(text) + " (use unix:PATH, tcp:PORT or tcp:ADDRESS:PORT)");
  choice.kind = ShareChoice::Kind::kTcp;
  std::string_view rest = text.substr(4), port;
  if (rest.starts_with('[')) {
    std::size_t close = rest.find(']');
    // With "[::1]:4000" close is 4, the address is "::1" and the port "4000". When the bracket
    // comes last, substr starts at the very end and gives an empty view instead of throwing.
    if (close == std::string_view::npos || rest.substr(close + 1, 1) != ":")
      return Fail(error, "share " + Quote(text) + ": use tcp:[IPv6-ADDRESS]:PORT");
    choice.address = rest.substr(1, close - 1);
    port = rest.substr(close + 2);
  } else if (std::size_t colon = rest.rfind(':'); colon != std::string_view::npos) {
    choice.address = rest.substr(0, colon);
    port = rest.substr(colon + 1);
    // The split is at the last colon, so "::1:4000" leaves "::1" here and is refused as ambiguous.
    if (choice.address.find(':') != std::string::npos)
      return Fail(error, "share " + Quote(text) + ": put an IPv6 address in brackets");
  } else {
    choice.address = "127.0.0.1";
    port = rest;
  }
  // Sixteen bytes hold an address of either family; only the verdict is used, and the text is kept
  // as typed.
  unsigned char scratch[16];
  const bool v6 = choice.address.find(':') != std::string::npos;
  if (inet_pton(v6 ? AF_INET6 : AF_INET, choice.address.c_str(), scratch) != 1)
    return Fail(error, "share address " + Quote(choice.address) +
                           " is not a numeric address (such as 127.0.0.1 or [::1])");
  unsigned value = 0;
  auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
  const bool digits = !port.empty() && std::all_of(port.begin(), port.end(),
                                                   [](char c) { return c >= '0' && c <= '9'; });
  // "70000" parses but is out of range; a number too big for unsigned is caught through ec.
  if (!digits || ec != std::errc() || end != port.data() + port.size() || value < 1 ||
      value > 65535)
    return Fail(error, "share port " + Quote(port) + " must be a number from 1 to 65535");
  // Rewriting the number drops leading zeros, so "0080" and "80" give equal choices.
  choice.port = std::to_string(value);
  return choice;
}

std::string FormatShareChoice(const ShareChoice& choice) {
  if (choice.kind == ShareChoice::Kind::kUnix) return "unix:" + choice.path;
  const bool v6 = choice.address.find(':') != std::string::npos;
  return "tcp:" + (v6 ? "[" + choice.address + "]" : choice.address) + ":" + choice.port;
}

}  // namespace mirravane
