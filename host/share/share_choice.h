// share_choice.h - the --share word: where the terminal offers its line to other programs.
//
// "unix:PATH" is a Unix socket (mode 0600, for this user only); "tcp:PORT" listens on
// 127.0.0.1; "tcp:ADDRESS:PORT" on the numeric address named ([::1] for IPv6). Host names are
// not looked up: the address says exactly where the line is offered, and nothing else
// listens by default. Pure parsing; nothing is opened.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mirravane {

struct ShareChoice {
  enum class Kind { kUnix, kTcp };
  Kind kind = Kind::kUnix;
  std::string path;     // kUnix
  std::string address;  // kTcp: numeric IPv4 or IPv6 address, without brackets
  std::string port;     // kTcp: 1..65535, digits
  bool operator==(const ShareChoice&) const = default;
};

// nullopt with a one-line message that quotes the word and says what is accepted.
std::optional<ShareChoice> ParseShareChoice(std::string_view text, std::string* error);

// As the user would write it back: "unix:/run/user/1000/tty.sock", "tcp:127.0.0.1:4000".
std::string FormatShareChoice(const ShareChoice& choice);

}  // namespace mirravane
