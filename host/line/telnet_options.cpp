// telnet_options.cpp - the option state table and its answers.
//
// The four-state form of RFC 1143 without its queue: a change of mind while a request is out
// waits for the answer instead of being queued, which a client that asks once at connect never
// needs. Each received verb moves one side of one option and appends at most one answer.
#include "line/telnet_options.h"

#include "line/telnet_codec.h"

#include <algorithm>

namespace mirravane::telnet {

TelnetOptions::TelnetOptions(std::vector<std::uint8_t> accept_us,
                             std::vector<std::uint8_t> accept_him) {
  for (std::uint8_t o : accept_us) accept_us_[o] = true;
  for (std::uint8_t o : accept_him) accept_him_[o] = true;
}

bool TelnetOptions::Pending() const {
  auto waiting = [](State s) { return s == State::kWantNo || s == State::kWantYes; };
  return std::any_of(us_.begin(), us_.end(), waiting) ||
         std::any_of(him_.begin(), him_.end(), waiting);
}

void TelnetOptions::AskUs(std::uint8_t option, bool on, std::vector<std::byte>* out) {
  State& s = us_[option];
  if (on && s == State::kNo) {
    s = State::kWantYes;
    refused_us_[option] = false;
    AppendOption(kWill, option, out);
  } else if (!on && s == State::kYes) {
    s = State::kWantNo;
    AppendOption(kWont, option, out);
  }
}

void TelnetOptions::AskHim(std::uint8_t option, bool on, std::vector<std::byte>* out) {
  State& s = him_[option];
  if (on && s == State::kNo) {
    s = State::kWantYes;
    AppendOption(kDo, option, out);
  } else if (!on && s == State::kYes) {
    s = State::kWantNo;
    AppendOption(kDont, option, out);
  }
}

void TelnetOptions::Received(std::uint8_t verb, std::uint8_t option, std::vector<std::byte>* out) {
  const bool about_him = verb == kWill || verb == kWont;
  const bool on = verb == kWill || verb == kDo;
  State& s = about_him ? him_[option] : us_[option];
  const bool accept = about_him ? accept_him_[option] : accept_us_[option];
  const std::uint8_t yes = about_him ? kDo : kWill, no = about_him ? kDont : kWont;
  switch (s) {
    case State::kNo:
      if (!on) return;  // already off: no answer, or two peers would echo refusals
      if (accept) {
        s = State::kYes;
        AppendOption(yes, option, out);
      } else {
        AppendOption(no, option, out);
      }
      return;
    case State::kYes:
      if (on) return;  // already on
      s = State::kNo;
      AppendOption(no, option, out);
      return;
    case State::kWantNo:
      s = State::kNo;  // WILL/DO here answers our WONT/DONT wrongly; it stays off all the same
      return;
    case State::kWantYes:
      s = on ? State::kYes : State::kNo;
      if (!on && !about_him) refused_us_[option] = true;
      return;
  }
}

}  // namespace mirravane::telnet
