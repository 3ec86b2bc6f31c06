// device_line.cpp - a real serial device: raw termios, settings, modem lines, exclusive use.
//
// The port is taken exclusively three times over: the FHS lock file (before the device is even
// opened, since opening may toggle DTR), flock(LOCK_EX|LOCK_NB), which cooperating programs
// see, and TIOCEXCL, which refuses further opens by anyone without privilege. The settings
// found at open are restored on close and, through the registry, on a fatal signal. A device
// that vanished (unplugged) answers kClosed at once and closes without waiting on its output.
#include "line/device_access.h"
#include "line/fd_line.h"
#include "line/line_kinds.h"
#include "line/lock_file.h"
#include "line/proc_holders.h"
#include "line/restore_registry.h"
#include "line/termios_settings.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <utility>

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

// Lets queued output leave before the speed changes, but never hangs on a stalled line; true
// when nothing is left (or the device cannot tell, as one that is gone).
bool DrainOutputBriefly(int fd) {
  for (int i = 0; i < 100; ++i) {
    int queued = 0;
    if (ioctl(fd, TIOCOUTQ, &queued) != 0 || queued == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Who holds the device open, as far as /proc shows us: "pid 812 (minicom)".
std::string Holders(const std::string& path) {
  struct stat dev {};
  if (stat(path.c_str(), &dev) != 0 || !S_ISCHR(dev.st_mode)) return "another program";
  std::string found;
  int count = 0;
  pid_t last = 0;
  ForEachHolder(dev.st_rdev, [&](pid_t pid, int) {
    if (pid == last) return true;  // one mention per process
    last = pid;
    found += (count++ ? ", " : "") + DescribeProcess(pid);
    return count < 3;
  });
  return found.empty() ? "another program" : found;
}

std::string OpenFailure(const std::string& path, int error) {
  std::string text = path + ": " + ErrnoText(error);
  if (error == EACCES) {
    if (auto access = ReadDeviceAccess(path)) {
      std::string hint = PermissionHint(*access);
      if (!hint.empty()) text += " " + hint;
    }
  }
  return text;
}

const char* ModemLineName(ModemLine which) { return which == ModemLine::kDtr ? "DTR" : "RTS"; }

// Raises or drops one modem line; "" or the reason it could not.
std::string SetModemBit(SysIo& io, int fd, ModemLine which, bool on) {
  int bits = which == ModemLine::kDtr ? TIOCM_DTR : TIOCM_RTS;
  if (io.Ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &bits) == 0) return {};
  const int e = errno;
  std::string text = std::string("cannot ") + (on ? "raise " : "drop ") + ModemLineName(which) +
                     ": " + ErrnoText(e);
  if (e == ENOTTY || e == EINVAL) text += " (the device has no modem lines)";
  return text;
}

class DeviceLine final : public FdLine {
 public:
  DeviceLine(UniqueFd fd, SysIo& io, std::string path, const LineSettings& settings,
             const termios& saved, DeviceLockFile lock)
      : FdLine(std::move(fd), io, false),
        path_(std::move(path)),
        settings_(settings),
        saved_(saved),
        slot_(RestoreRegistry::Instance().AddTermios(Fd(), saved)),
        lock_(std::move(lock)) {}

  // The lock file goes last, once the device is closed, so nobody is let in too early.
  ~DeviceLine() override {
    // Output a stalled line will not take is dropped: close would otherwise wait for it.
    if (!DrainOutputBriefly(Fd())) tcflush(Fd(), TCOFLUSH);
    ioctl(Fd(), TIOCNXCL);
    tcsetattr(Fd(), TCSANOW, &saved_);
    RestoreRegistry::Instance().RemoveTermios(slot_);
    CloseFd();
  }

  LineIo SendBreak() override {
    if (io().SendBreak(Fd(), 0) != 0) return EndedBy(errno, 0);
    return {};
  }

  bool SetModemLine(ModemLine which, bool on, std::string* error) override {
    std::string why = SetModemBit(io(), Fd(), which, on);
    if (why.empty()) return true;
    *error = path_ + ": " + why;
    return false;
  }

  std::optional<ModemLines> QueryModemLines() const override {
    int bits = 0;
    if (io().Ioctl(Fd(), TIOCMGET, &bits) != 0) return std::nullopt;
    ModemLines m;
    m.dtr = bits & TIOCM_DTR;
    m.rts = bits & TIOCM_RTS;
    m.cts = bits & TIOCM_CTS;
    m.dsr = bits & TIOCM_DSR;
    m.cd = bits & TIOCM_CD;
    m.ri = bits & TIOCM_RI;
    return m;
  }

  LineSettings Settings() const override { return settings_; }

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
  DeviceLockFile lock_;
};

}  // namespace

std::unique_ptr<Line> OpenDeviceLine(const LineChoice& wanted, SysIo& io, std::string* error) {
  const std::string& path = wanted.path;
  const LineSettings& settings = wanted.settings;
  if (!ValidSettings(settings, error)) {
    *error = path + ": " + *error;
    return nullptr;
  }
  DeviceLockFile lock;
  std::string warning;
  if (!DeviceLockFile::Take(path, &lock, error, &warning)) {
    *error = path + ": " + *error;
    return nullptr;
  }
  if (!warning.empty()) WarnAboutLine(warning);  // flock and TIOCEXCL still keep it ours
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
  const std::pair<ModemLine, std::optional<bool>> initial[] = {{ModemLine::kDtr, wanted.dtr},
                                                               {ModemLine::kRts, wanted.rts}};
  for (const auto& [which, state] : initial) {
    if (!state) continue;
    if (std::string why = SetModemBit(io, fd.get(), which, *state); !why.empty()) {
      ioctl(fd.get(), TIOCNXCL);
      tcsetattr(fd.get(), TCSANOW, &saved);
      *error = path + ": " + why;
      return nullptr;
    }
  }
  tcflush(fd.get(), TCIFLUSH);  // what arrived before we owned the port is not ours
  return std::make_unique<DeviceLine>(std::move(fd), io, path, settings, saved, std::move(lock));
}

bool DevicePresent(const LineChoice& wanted) {
  if (wanted.kind != LineKind::kDevice) return true;
  struct stat st {};
  return stat(wanted.path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

}  // namespace mirravane
