// transfer.h - one transfer through a started plug-in, the same for every front end: the
// session's counts reset, the plug-in's pipSend or pipReceive, the drain of what the remote
// still says, and the outcome in the words both front ends report.
//
// What a front end does around it (a progress line, the status line, the note on stderr) is
// its own; what the session saw and how it is worded is decided here once.
#pragma once

#include <pip.h>

#include <cstdint>
#include <string_view>

#include "pipcall/upload_outcome.h"

namespace mirravane {

class PluginRun;
class Session;

struct TransferRequest {
  bool receive = false;                 // pipReceive instead of pipSend
  const char* platform_name = nullptr;  // the file (the plug-in asks when null)
  char** multipath = nullptr;           // several files to send, NULL-terminated
  // After the call the remote's last words are shown: until quiet for echo_quiet_ms when the
  // plug-in took the echo, else only what is there.
  int echo_quiet_ms = 0;
  // A program on an exec: line or a new pty is given this long to read what was sent, since
  // what it leaves unread is lost when the line closes; negative: no wait.
  int peer_read_ms = -1;
};

struct TransferResult {
  LONG rc = 1;                       // the entry point's result
  std::uint64_t dropped_before = 0;  // what the device had dropped before the transfer
};

TransferResult RunTransfer(Session& session, const PluginRun& run, const TransferRequest& request);

// How it ended; shown is the file as the user named it ("" to take the session's opened name).
// A plug-in that showed the transfer window (a file transfer) is judged by its files and its
// last status; a receive by the files that landed whole; an upload that typed a file by what
// the stream and the line saw.
UploadOutcome DescribeTransfer(const Session& session, const TransferResult& result,
                               std::string_view shown = {}, bool receive = false);

}  // namespace mirravane
