// upload_outcome.h - how an upload ended, in the words the batch command and the terminal share.
//
// Worded from what the session saw through its own services (the stream, the line, a cancel,
// the plug-in's error message) and pipSend's result, most fundamental cause first, so the same
// upload reads the same in `mirravane send` and in the terminal's status line. Names are quoted
// through Printable. "1 byte", "2 bytes".
#pragma once

#include <os2.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace mirravane {

class Session;

struct UploadOutcome {
  int status = 0;  // 0 sent; 1 failed or cut short; 130 cancelled by RequestCancel (Ctrl-C)
  std::string message;
};

// rc is pipSend's result. shown is the file as the user named it, "" when the plug-in chose it
// (its opened name is used then). The cause comes first as it was given (a plug-in's reason
// word for word); then, once and only when the device dropped characters during this upload
// (what its line counts beyond dropped_before), "; the device dropped N characters", which
// also makes an upload that went out whole fail. A program on the line that exited after the
// whole file went out and it had read all of it (Session::ended_after_everything) leaves the
// upload sent (UploadNote then says how it ended); bytes the peer left unread at the end
// (Session::unread_at_end) fail an upload that went out whole, saying how many.
UploadOutcome DescribeUpload(const Session& session, LONG rc, std::string_view shown = {},
                             std::uint64_t dropped_before = 0);

// How the program on the line ended, when it exited after an upload it had read whole, which
// counts as sent: to be said as information beside the outcome. "" otherwise.
std::string UploadNote(const Session& session);

// "1 byte", "27 bytes".
std::string CountBytes(std::uint64_t n);

}  // namespace mirravane
