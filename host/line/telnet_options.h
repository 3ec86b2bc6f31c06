// telnet_options.h - which telnet options are on, each side, and what to answer (RFC 1143).
//
// Each option has two sides: ours (WILL/WONT, what we do) and the server's (DO/DONT, what it
// does). Each side is off, on, or waiting for the answer to our request; a request is only sent
// when the state changes, and an answer to our own request is never answered again, so two
// peers cannot loop. What we accept is fixed at construction; every other option is refused
// (DONT/WONT), and a refusal of something never on is not answered.
#pragma once

#include <array>
#include <cstdint>
#include <vector>
#include <cstddef>

namespace mirravane::telnet {

class TelnetOptions {
 public:
  enum class State : std::uint8_t { kNo, kYes, kWantNo, kWantYes };

  // Options we are willing to do (us) and to let the server do (him).
  TelnetOptions(std::vector<std::uint8_t> accept_us, std::vector<std::uint8_t> accept_him);

  // Ask to turn an option on or off on our side (WILL/WONT) or the server's (DO/DONT); the
  // bytes to send, if any, are appended to *out.
  void AskUs(std::uint8_t option, bool on, std::vector<std::byte>* out);
  void AskHim(std::uint8_t option, bool on, std::vector<std::byte>* out);
  // A verb received from the server; the answer, if one is due, is appended to *out.
  void Received(std::uint8_t verb, std::uint8_t option, std::vector<std::byte>* out);

  State us(std::uint8_t option) const { return us_[option]; }
  State him(std::uint8_t option) const { return him_[option]; }
  bool UsOn(std::uint8_t option) const { return us_[option] == State::kYes; }
  bool HimOn(std::uint8_t option) const { return him_[option] == State::kYes; }
  // Whether any request of ours is still unanswered.
  bool Pending() const;
  // Whether the server turned down a request of ours for this option on our side (DONT after
  // our WILL).
  bool RefusedUs(std::uint8_t option) const { return refused_us_[option]; }

 private:
  std::array<State, 256> us_{}, him_{};
  std::array<bool, 256> accept_us_{}, accept_him_{}, refused_us_{};
};

}  // namespace mirravane::telnet
