// line_script_session.h - a script's session over a Line, for `mirravane DEVICE run S.lua`.
//
// What the remote side sends is written to a descriptor as it arrives, byte for byte (standard
// output for the batch command), and handed to a callback (the session log). print() goes to
// a descriptor too; when that is where the remote's bytes go, a line the remote left open is
// ended first, so the script's words start a line of their own. A wait polls the line beside
// a stop descriptor (the host's stop-signal pipe) and ends at once when it is readable. What
// the host adds beyond the line (uploads, receives, log lines, the stop) comes in through
// callbacks; one left empty answers "not available" or does nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "line/line.h"
#include "script/script_session.h"

namespace mirravane {

struct LineScriptOptions {
  int output_fd = 1;  // what arrives, raw (-1: shown nowhere)
  int print_fd = 1;   // print()'s lines
  // Every run of bytes read from the line, as read (the session log).
  std::function<void(std::span<const std::uint8_t>)> received;
  // log()'s lines, without a line end (empty: log() does nothing).
  std::function<void(std::string_view)> log;
  // Whether the user asked to stop (e.g. StopSignal() != 0), and a descriptor readable once
  // they did (StopWakeFd(); -1 for none), which ends every wait at once.
  std::function<bool()> stop_requested;
  int stop_fd = -1;
  // Called once in every wait and between the pieces of a send (e.g. the session log's Tick,
  // which writes what it holds once a second).
  std::function<void()> after_pass;
  // upload(file, protocol) and receive(name, protocol) (session/ and plugins/ do them).
  std::function<ScriptTransfer(const std::string&, const std::string&)> upload;
  std::function<ScriptTransfer(const std::string&, const std::string&)> receive;
};

class LineScriptSession : public ScriptSession {
 public:
  // line must outlive the session.
  LineScriptSession(Line& line, LineScriptOptions options);

  bool Send(std::string_view bytes, std::string* error) override;
  ScriptReceived PollReceived(int timeout_ms) override;
  bool SendBreak(std::string* error) override;
  bool SetModemLine(ModemLine which, bool on, std::string* error) override;
  bool Configure(std::string_view settings, std::string* error) override;
  void Log(std::string_view text) override;
  void Print(std::string_view text) override;
  ScriptTransfer Upload(const std::string& file, const std::string& protocol) override;
  ScriptTransfer Receive(const std::string& name, const std::string& protocol) override;
  bool StopRequested() override;
  std::int64_t NowMs() override;

 private:
  // Reads what waits on the line now (up to a bound), shows and logs it and keeps it for the
  // next PollReceived; notes the line's end.
  void ReadWaiting();
  void Show(std::string_view bytes);
  // Waits up to ms for the line (unless it ended) or the stop descriptor.
  void WaitReadable(int ms);

  Line& line_;
  LineScriptOptions options_;
  std::string held_;  // read and shown, not yet returned by PollReceived
  bool ended_ = false;
  std::string ended_why_;
  bool output_failed_ = false;     // the output descriptor refused a write: nothing more to it
  bool open_output_line_ = false;  // what was shown last did not end its line
};

}  // namespace mirravane
