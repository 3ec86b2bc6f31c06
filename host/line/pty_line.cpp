// pty_line.cpp - a new pseudo-terminal whose slave another program opens as its serial port.
//
// The line is the master. The line keeps its own descriptor of the slave open for its whole
// life, so the master never sees a hangup: a peer can attach, detach and attach again, and the
// line stays up. While no peer is attached, what the host sends waits in the pty (about 20 KB)
// and is read by the next peer; beyond that, writes wait like on a device with flow control.
// Prints nothing: the host shows AttachPath() to the user.
#include "line/fd_line.h"
#include "line/line_kinds.h"
#include "line/pty_pair.h"

namespace mirravane {

namespace {

class PtyLine final : public FdLine {
 public:
  PtyLine(PtyPair pair, SysIo& io)
      : FdLine(std::move(pair.master), io, false),
        keep_slave_(std::move(pair.slave)),
        slave_name_(std::move(pair.slave_name)) {}

  std::string Description() const override { return "pty " + slave_name_; }
  std::string AttachPath() const override { return slave_name_; }

 private:
  UniqueFd keep_slave_;  // never read or written; only holds the slave open
  std::string slave_name_;
};

}  // namespace

std::unique_ptr<Line> OpenPtyLine(SysIo& io, std::string* error) {
  PtyPair pair;
  if (!OpenPtyPair(&pair, PtyMode::kRaw, error)) {
    *error = "pty: " + *error;
    return nullptr;
  }
  return std::make_unique<PtyLine>(std::move(pair), io);
}

}  // namespace mirravane
