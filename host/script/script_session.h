// script_session.h - what a Lua script reaches of the session it runs in: the line, the screen,
// the log, the plug-ins and the user's stop.
//
// The script engine (script_engine.h) knows nothing else of the host: the batch command runs a
// script over a LineScriptSession (line_script_session.h), the terminal over one of its own.
// Every call is made from the thread that runs the script. No call may wait longer than it is
// told, and every wait must end soon after the user asks to stop (StopRequested turns true):
// the engine checks StopRequested after each call that waits and between the instructions of
// the script, and ends the script at once. Errors are one line for the user, without a prefix.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "line/line.h"

namespace mirravane {

// What came of an upload or a receive.
struct ScriptTransfer {
  bool ok = false;
  std::string message;  // the outcome as the user reads it ("sent 120 bytes of a.txt", or why
                        // it failed, "no receiving plug-in here")
};

// What PollReceived read.
struct ScriptReceived {
  std::string bytes;   // what arrived, in order (may be empty)
  bool ended = false;  // the line is over: nothing more will come, sending fails
  std::string why;     // ended: one line naming the line and the reason
};

class ScriptSession {
 public:
  virtual ~ScriptSession() = default;

  // Sends all of bytes. While the line is full what the remote side sends is still read (it is
  // shown and logged at once and returned by the next PollReceived), so a remote that echoes
  // cannot stall both sides. False with *error when the line ended or the user stopped.
  virtual bool Send(std::string_view bytes, std::string* error) = 0;
  // Waits up to timeout_ms (0: not at all) for the remote side, and returns what arrived, which
  // the session has already shown (the screen, standard output) and logged (the session log);
  // returns as soon as anything arrived, the line ended or a stop was requested. It may return
  // earlier with nothing; the engine keeps its own deadline through NowMs.
  virtual ScriptReceived PollReceived(int timeout_ms) = 0;

  // A break on the line; false with *error where the line has none (a pty, TCP).
  virtual bool SendBreak(std::string* error) = 0;
  // Raises or drops DTR or RTS; false with *error where the line has none.
  virtual bool SetModemLine(ModemLine which, bool on, std::string* error) = 0;
  // Speed and framing as ParseSerialSettings reads them ("9600", "115200 8N1", "57600 7E1
  // rtscts"); what is not named keeps its value. False with *error when the text is not valid
  // or the line cannot change (only a device can).
  virtual bool Configure(std::string_view settings, std::string* error) = 0;

  // One line of the script's own for the session log (nothing when no log is kept); text has
  // no line end.
  virtual void Log(std::string_view text) = 0;
  // One line for the user (the terminal's screen, or standard output); text has no line end.
  virtual void Print(std::string_view text) = 0;

  // An upload of file (a path as the user gives it) with the plug-in whose protocol or module
  // is named by protocol ("" for the one in use); returns once the upload has ended, having
  // served the line and the user's stop meanwhile.
  virtual ScriptTransfer Upload(const std::string& file, const std::string& protocol) = 0;
  // A receive with the plug-in named by protocol ("" for the one in use), into name ("" for
  // the name the sender gives); a session without receiving plug-ins answers ok = false.
  virtual ScriptTransfer Receive(const std::string& name, const std::string& protocol) = 0;

  // True from the moment the user asked to stop (Ctrl-A q, Ctrl-C, a stop signal). Cheap: it
  // is called every few thousand instructions of the script.
  virtual bool StopRequested() = 0;
  // A monotonic clock in milliseconds, for the script's time limits.
  virtual std::int64_t NowMs() = 0;
};

}  // namespace mirravane
