// proc_holders.cpp - /proc/PID/fd/N stat()ed for its device number.
//
// stat() follows the descriptor's link to the open file itself, so a device opened through a
// symlink or a since-removed name is still found by its number.
#include "line/proc_holders.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

namespace mirravane {

namespace {

bool AllDigits(const char* text) {
  if (*text == '\0') return false;
  for (; *text; ++text) {
    if (*text < '0' || *text > '9') return false;
  }
  return true;
}

}  // namespace

void ForEachHolder(dev_t rdev, const std::function<bool(pid_t pid, int fd)>& found) {
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return;
  bool go_on = true;
  while (go_on) {
    dirent* entry = readdir(proc);
    if (entry == nullptr) break;
    if (!AllDigits(entry->d_name)) continue;
    const std::string fd_dir = std::string("/proc/") + entry->d_name + "/fd";
    DIR* fds = opendir(fd_dir.c_str());
    if (fds == nullptr) continue;
    while (go_on) {
      dirent* fd = readdir(fds);
      if (fd == nullptr) break;
      struct stat st {};
      if (AllDigits(fd->d_name) && stat((fd_dir + "/" + fd->d_name).c_str(), &st) == 0 &&
          S_ISCHR(st.st_mode) && st.st_rdev == rdev)
        go_on = found(std::stoi(entry->d_name), std::stoi(fd->d_name));
    }
    closedir(fds);
  }
  closedir(proc);
}

std::string DescribeProcess(pid_t pid) {
  if (pid == getpid()) return "this program";
  std::string comm;
  std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/comm"), comm);
  return "pid " + std::to_string(pid) + (comm.empty() ? "" : " (" + comm + ")");
}

}  // namespace mirravane
