// upload_status.h - the status line during an upload, from figures taken when it is drawn.
//
// "sending 1234/5678 bytes  21%  48 B/s  ETA 1:31  /home/…/up.txt  Esc cancels": the state and
// the count stay; the share, rate, time left and the file's name (a Linux path, shortened in
// the middle) give way, in that order from the last, when the screen is narrow. The figures
// are read at the moment of drawing, the same moment the transfer window's count is drawn.
// While the plug-in shows why an upload stopped, the line says "stopped" with the final count.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "text/status_line.h"

namespace mirravane {

struct UploadFigures {
  std::uint64_t done = 0;   // bytes the line took
  std::uint64_t total = 0;  // bytes of the file; 0 when unknown
  double seconds = 0;       // since the file was opened
  std::string name;         // the file, as a Linux path
  bool stopped = false;     // the upload stopped and the plug-in shows why: no rate, no ETA
};

std::vector<StatusPart> UploadStatus(const UploadFigures& figures);

// "1:31", "1:02:03"; "--:--" when unknown or absurd.
std::string Duration(double seconds);

// The Linux name of a platform name ("C:\home\ann\up.txt" -> "/home/ann/up.txt"); the name as
// it is when it cannot be mapped.
std::string LinuxName(const std::string& platform_name);

}  // namespace mirravane
