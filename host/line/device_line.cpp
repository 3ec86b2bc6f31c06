// device_line.cpp - a real serial device: raw termios, speed and framing, exclusive use.
//
// The port is taken exclusively twice over: flock(LOCK_EX|LOCK_NB), which every cooperating
// program sees, and TIOCEXCL, which refuses further opens by anyone without privilege. The
// settings found at open are restored on close and, through the registry, on a fatal signal.
// It never shares a port: a busy port is refused with the name of the holder where visible.
#include "line/fd_line.h"
#include "line/line_kinds.h"
#include "line/termios_registry.h"
#include "line/termios_settings.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <thread>

namespace mirravane {

namespace {

bool ValidSettings(const LineSettings& s, std::string* error) {
  if (!IsSupportedBaud(s.baud)) {
    *error = "unsupported speed " + std::to_string(s.baud) +
             " (use a standard rate from 50 to 4000000, such as 9600 or 115200)";
    return false;
  }
  if (s.data_bits < 5 || s.data_bits > 8 || (s.stop_bits != 1 && s.stop_bits != 2)) {
    *error = "unsupported framing " + FormatSerialSettings(s);
    return false;
  }
  return true;
}

// Sets and reads back: a driver silently keeps what it cannot do, which must not pass as done.
bool ApplySettings(int fd, const termios& base, const LineSettings& s, std::string* error) {
  termios want = RawTermios(base, s);
  if (tcsetattr(fd, TCSANOW, &want) != 0) {
    *error = "cannot set " + FormatSerialSettings(s) + ": " + ErrnoText(errno);
    return false;
  }
  termios got{};
  if (tcgetattr(fd, &got) != 0) {
    *error = "tcgetattr: " + ErrnoText(errno);
    return false;
  }
  if (cfgetospeed(&got) != cfgetospeed(&want) ||
      (got.c_cflag & kFrameBits) != (want.c_cflag & kFrameBits) ||
      (got.c_iflag & (IXON | IXOFF)) != (want.c_iflag & (IXON | IXOFF))) {
    tcsetattr(fd, TCSANOW, &base);
    *error = "the device does not support " + FormatSerialSettings(s);
    return false;
  }
  return true;
}

// Lets queued output leave before the speed changes, but never hangs on a stalled line.
void DrainOutputBriefly(int fd) {
  for (int i = 0; i < 100; ++i) {
    int queued = 0;
    if (ioctl(fd, TIOCOUTQ, &queued) != 0 || queued == 0) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Who holds the device open, as far as /proc shows us: "pid 812 (minicom)".
std::string Holders(const std::string& path) {
  struct stat dev {};
  if (stat(path.c_str(), &dev) != 0 || !S_ISCHR(dev.st_mode)) return "another program";
  std::string found;
  int count = 0;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return "another program";
  while (dirent* entry = readdir(proc)) {
    std::string pid = entry->d_name;
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string fd_dir = "/proc/" + pid + "/fd";
    DIR* fds = opendir(fd_dir.c_str());
    if (fds == nullptr) continue;
    bool holds = false;
    while (dirent* fd = readdir(fds)) {
      struct stat st {};
      if (fd->d_name[0] != '.' && stat((fd_dir + "/" + fd->d_name).c_str(), &st) == 0 &&
          S_ISCHR(st.st_mode) && st.st_rdev == dev.st_rdev) {
        holds = true;
        break;
      }
    }
    closedir(fds);
    if (!holds) continue;
    std::string who;
    if (std::stoi(pid) == getpid()) {
      who = "this program";
    } else {
      std::string comm;
      std::getline(std::ifstream("/proc/" + pid + "/comm"), comm);
      who = "pid " + pid + (comm.empty() ? "" : " (" + comm + ")");
    }
    found += (count++ ? ", " : "") + who;
    if (count == 3) break;
  }
  closedir(proc);
  return found.empty() ? "another program" : found;
}

std::string OpenFailure(const std::string& path, int error) {
  std::string text = path + ": " + ErrnoText(error);
  if (error == EACCES) {
    struct stat st {};
    std::array<char, 1024> buffer{};
    group g{};
    group* found = nullptr;
    if (stat(path.c_str(), &st) == 0 &&
        getgrgid_r(st.st_gid, &g, buffer.data(), buffer.size(), &found) == 0 && found) {
      text += " (the device belongs to group '" + std::string(found->gr_name) +
              "'; is your user a member?)";
    }
  }
  return text;
}

class DeviceLine final : public FdLine {
 public:
  DeviceLine(UniqueFd fd, SysIo& io, std::string path, const LineSettings& settings,
             const termios& saved)
      : FdLine(std::move(fd), io, false),
        path_(std::move(path)),
        settings_(settings),
        saved_(saved),
        slot_(TermiosRegistry::Instance().Add(Fd(), saved)) {}

  ~DeviceLine() override {
    DrainOutputBriefly(Fd());
    ioctl(Fd(), TIOCNXCL);
    tcsetattr(Fd(), TCSANOW, &saved_);
    TermiosRegistry::Instance().Remove(slot_);
  }

  LineIo SendBreak() override {
    if (tcsendbreak(Fd(), 0) != 0) return EndedBy(errno, 0);
    return {};
  }

  bool Configure(const LineSettings& settings, std::string* error) override {
    if (!ValidSettings(settings, error)) {
      *error = path_ + ": " + *error;
      return false;
    }
    termios current{};
    if (tcgetattr(Fd(), &current) != 0) {
      *error = path_ + ": tcgetattr: " + ErrnoText(errno);
      return false;
    }
    DrainOutputBriefly(Fd());
    if (!ApplySettings(Fd(), current, settings, error)) {
      *error = path_ + ": " + *error;
      return false;
    }
    settings_ = settings;
    return true;
  }

  std::string Description() const override { return path_ + " " + FormatSerialSettings(settings_); }
  std::uint32_t Baud() const override { return settings_.baud; }

  std::string Explain(const LineIo& io) const override {
    if (io.status != LineStatus::kClosed) return Line::Explain(io);
    return Description() + ": the device is gone (" +
           (io.error ? ErrnoText(io.error) : std::string("hung up")) + "; unplugged?)";
  }

 private:
  std::string path_;
  LineSettings settings_;
  termios saved_;
  int slot_;
};

}  // namespace

std::unique_ptr<Line> OpenDeviceLine(const std::string& path, const LineSettings& settings,
                                     SysIo& io, std::string* error) {
  if (!ValidSettings(settings, error)) {
    *error = path + ": " + *error;
    return nullptr;
  }
  UniqueFd fd(open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) {
    int e = errno;
    *error = e == EBUSY ? path + ": in use by " + Holders(path) : OpenFailure(path, e);
    return nullptr;
  }
  termios saved{};
  if (tcgetattr(fd.get(), &saved) != 0) {
    *error = path + ": not a serial device (" + ErrnoText(errno) + ")";
    return nullptr;
  }
  if (flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    int e = errno;
    fd.Reset();  // so that the search below does not find us
    *error = e == EWOULDBLOCK ? path + ": in use by " + Holders(path) + " (the port is locked)"
                              : path + ": flock: " + ErrnoText(e);
    return nullptr;
  }
  if (ioctl(fd.get(), TIOCEXCL) != 0) {
    *error = path + ": TIOCEXCL: " + ErrnoText(errno);
    return nullptr;
  }
  if (!ApplySettings(fd.get(), saved, settings, error)) {
    ioctl(fd.get(), TIOCNXCL);
    *error = path + ": " + *error;
    return nullptr;
  }
  tcflush(fd.get(), TCIFLUSH);  // what arrived before we owned the port is not ours
  return std::make_unique<DeviceLine>(std::move(fd), io, path, settings, saved);
}

}  // namespace mirravane
