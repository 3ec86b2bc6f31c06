// upload_status.cpp - the upload's status parts and their figures' text.
//
// The rate is the bytes the line took over the time since the file was opened; the time left
// follows from it. The file's name comes back to a Linux path through the platform layer's
// mapping, so the user sees the name they would type.
#include "terminal/upload_status.h"

#include <climits>
#include <cstdio>

#include <os2ext.h>

namespace mirravane {

std::string Duration(double seconds) {
  if (!(seconds >= 0) || seconds > 99 * 3600) return "--:--";
  auto s = static_cast<long>(seconds + 0.5);
  char buf[32];
  if (s >= 3600)
    std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  else
    std::snprintf(buf, sizeof buf, "%ld:%02ld", s / 60, s % 60);
  return buf;
}

std::string LinuxName(const std::string& platform_name) {
  char path[PATH_MAX];
  if (Os2PathToLinux(platform_name.c_str(), path, sizeof path) != NO_ERROR) return platform_name;
  return path;
}

std::vector<StatusPart> UploadStatus(const UploadFigures& f) {
  double rate = f.seconds > 0 ? static_cast<double>(f.done) / f.seconds : 0;
  std::vector<StatusPart> parts;
  parts.push_back({f.stopped ? "stopped after" : "sending", 0, false, ""});
  if (f.total > 0) {
    parts.push_back(
        {std::to_string(f.done) + "/" + std::to_string(f.total) + " bytes", 0, false, " "});
    std::uint64_t percent = f.done >= f.total ? 100 : f.done * 100 / f.total;
    parts.push_back({std::to_string(percent) + "%", 1});
  } else {
    parts.push_back({std::to_string(f.done) + " bytes", 0, false, " "});
  }
  if (f.stopped) {  // nothing moves any more: neither a rate nor a time left
    if (!f.name.empty()) parts.push_back(PathPart(f.name, 3));
    return parts;
  }
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.0f B/s", rate);
  parts.push_back({buf, 2});
  if (f.total > 0) {
    double left =
        rate > 0 ? static_cast<double>(f.total > f.done ? f.total - f.done : 0) / rate : -1;
    parts.push_back({"ETA " + Duration(left), 2});
  }
  if (!f.name.empty()) parts.push_back(PathPart(f.name, 3));
  parts.push_back({"Esc cancels", 1});
  return parts;
}

}  // namespace mirravane
