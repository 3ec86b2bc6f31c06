// upload_run.h - one upload by one tool through a fresh raw pty, measured end to end.
//
// Each run gets its own pty (a sender may lock its line exclusively) and its own receiver; the
// tool is started as a child with its output on the pty slave (ascii-xfr, the plain loop) or
// told to open the slave as its serial device (mirravane). What arrives is timed and checked
// against the file under each translation of line feeds; the child's usage comes from wait4.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"
#include "pty_receiver.h"
#include "stream_match.h"

namespace bench {

enum class Tool { kMirravane, kAsciiXfr, kPlain, kTrue };

const char* ToolName(Tool tool);

struct ToolPaths {
  std::string mirravane;
  std::string ascii_xfr;
  std::string plain;
  std::string temp_dir;  // logs of the children
  double timeout_s = 120;
};

struct UploadRun {
  Tool tool = Tool::kPlain;
  int delay_ms = 0;
  std::uint64_t file_bytes = 0;
  bool ok = false;      // the tool ran to a clean end
  std::string problem;  // why not: could not start, exit status and its message, ...
  ChildResult child;
  ReceiveResult received;
  double first_byte_ms = -1;           // spawn to the first byte on the line
  double first_byte_cpu_ms = -1;       // the sender's CPU time by then
  bool exact = false;                  // received == file with LF as CR
  std::string exact_text;              // "yes", or what it did instead
  std::optional<Translation> matched;  // the translation the received bytes match, if any
};

// Runs `tool` on `file`; for mirravane the caller has written the settings to the profile.
// The receiver reads the line from before the spawn, so the first byte is always timed.
// With record set, every read's timestamp is kept (small files only).
UploadRun RunUpload(const ToolPaths& paths, Tool tool, int delay_ms, const std::string& file,
                    std::uint64_t file_bytes, bool record);

}  // namespace bench
