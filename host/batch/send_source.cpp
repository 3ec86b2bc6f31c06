// send_source.cpp - opening the named file and choosing the platform name the plug-in sees.
#include "batch/send_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <os2ext.h>

#include "text/printable.h"

namespace mirravane {
namespace {

// The name made absolute against the working directory, without resolving links.
std::string Absolute(const std::string& name) {
  if (!name.empty() && name[0] == '/') return name;
  char cwd[PATH_MAX];
  if (getcwd(cwd, sizeof cwd) == nullptr) return name;
  return std::string(cwd) + "/" + name;
}

bool Refuse(const std::string& why, std::string* error, int* error_number, int number = 0) {
  *error = why;
  *error_number = number;
  return false;
}

}  // namespace

bool OpenSendSource(const std::string& name, SendSource* source, std::string* error,
                    int* error_number) {
  const std::string printable = Printable(name);
  int fd = name == "-" ? fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3)
                       : open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  source->shown = name == "-" ? "standard input" : name;
  if (fd < 0) {
    int e = errno;
    return Refuse("cannot open " + printable + ": " + std::strerror(e), error, error_number, e);
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    int e = S_ISDIR(st.st_mode) ? EISDIR : errno;
    close(fd);
    return Refuse("cannot open " + printable + ": " + std::strerror(e), error, error_number, e);
  }

  CHAR platform[CCHMAXPATH];
  if (S_ISREG(st.st_mode) && name != "-") {
    // A file has a real name; the plug-in is given it, within the platform's limits.
    char real[PATH_MAX];
    APIRET rc = realpath(name.c_str(), real) != nullptr
                    ? Os2PathFromLinux(real, platform, sizeof platform)
                    : Os2PathFromLinux(Absolute(name).c_str(), platform, sizeof platform);
    if (rc != NO_ERROR) {
      close(fd);
      if (rc == ERROR_FILENAME_EXCED_RANGE || rc == ERROR_BUFFER_OVERFLOW)
        return Refuse("cannot send " + printable + ": the name is longer than 259 characters",
                      error, error_number);
      return Refuse(
          "cannot send " + printable + ": the name cannot be written with the platform's drives",
          error, error_number);
    }
    source->platform_name = platform;
  } else {
    // A pipe, a FIFO, a terminal: named by what the user typed, or as a label when even that
    // has no platform form; only the host's fopen ever reads this name.
    std::string path = name == "-" ? "/dev/stdin" : Absolute(name);
    source->platform_name = Os2PathFromLinux(path.c_str(), platform, sizeof platform) == NO_ERROR
                                ? std::string(platform)
                                : Printable(source->shown);
  }
  source->fd = fd;
  return true;
}

std::string PlatformNameOfFile(const std::string& name, std::string* error) {
  struct stat st;
  if (stat(name.c_str(), &st) != 0) {
    *error = "cannot open " + Printable(name) + ": " + std::strerror(errno);
    return "";
  }
  if (!S_ISREG(st.st_mode)) {
    *error = Printable(name) + " is not a file (a batch of files takes only files)";
    return "";
  }
  char full[PATH_MAX];
  CHAR platform[CCHMAXPATH];
  if (realpath(name.c_str(), full) == nullptr ||
      Os2PathFromLinux(full, platform, sizeof platform) != NO_ERROR) {
    *error = Printable(name) + " cannot be named on the platform's drives";
    return "";
  }
  return platform;
}

}  // namespace mirravane
