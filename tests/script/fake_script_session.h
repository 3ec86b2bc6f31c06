// fake_script_session.h - a session the test plays: arrivals handed out one per poll, a clock
// that moves only when a poll waits, a stop that comes after a given number of looks.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "script/script_engine.h"
#include "script/script_session.h"

namespace mirravane::testing {

class FakeScriptSession : public ScriptSession {
 public:
  // Each poll takes the next arrival; an empty one is a quiet poll that waits its whole time.
  std::deque<std::string> arrivals;
  bool ends_when_dry = false;  // once the arrivals are used up, the line is over
  std::function<void(const std::string&)> on_send;  // e.g. queue the remote's answer
  bool send_fails = false;
  ScriptTransfer upload_result{true, "sent 3 bytes of f"};

  std::string sent;
  std::vector<std::string> printed, logged, calls;
  std::int64_t now = 1000;
  int polls = 0;
  int stop_checks = 0;
  int stop_after_checks = -1;  // StopRequested is true from this many calls on (-1: never)
  int stop_after_polls = -1;   // ... or once this many polls were made

  bool Send(std::string_view bytes, std::string* error) override {
    if (send_fails) {
      *error = "exec: sh: the program ended (exit status 0)";
      return false;
    }
    sent.append(bytes);
    if (on_send) on_send(std::string(bytes));
    return true;
  }
  ScriptReceived PollReceived(int timeout_ms) override {
    ++polls;
    ScriptReceived got;
    if (!arrivals.empty()) {
      got.bytes = arrivals.front();
      arrivals.pop_front();
      if (got.bytes.empty()) now += timeout_ms;
      return got;
    }
    now += timeout_ms;
    if (ends_when_dry) {
      got.ended = true;
      got.why = "exec: sh: the program ended (exit status 0)";
    }
    return got;
  }
  bool SendBreak(std::string* error) override {
    calls.push_back("break");
    *error = "pty /dev/pts/9: has no break";
    return false;
  }
  bool SetModemLine(ModemLine which, bool on, std::string*) override {
    calls.push_back(std::string(which == ModemLine::kDtr ? "dtr " : "rts ") + (on ? "on" : "off"));
    return true;
  }
  bool Configure(std::string_view settings, std::string*) override {
    calls.push_back("speed " + std::string(settings));
    return true;
  }
  void Log(std::string_view text) override { logged.emplace_back(text); }
  void Print(std::string_view text) override { printed.emplace_back(text); }
  ScriptTransfer Upload(const std::string& file, const std::string& protocol) override {
    calls.push_back("upload " + file + " " + protocol);
    return upload_result;
  }
  ScriptTransfer Receive(const std::string& name, const std::string& protocol) override {
    calls.push_back("receive " + name + " " + protocol);
    return {false, "no receiving plug-in is available here"};
  }
  bool StopRequested() override {
    ++stop_checks;
    return (stop_after_checks >= 0 && stop_checks > stop_after_checks) ||
           (stop_after_polls >= 0 && polls >= stop_after_polls);
  }
  std::int64_t NowMs() override { return now; }
};

// The printed lines joined with "|", for one comparison.
inline std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += (out.empty() ? "" : "|") + l;
  return out;
}

}  // namespace mirravane::testing
