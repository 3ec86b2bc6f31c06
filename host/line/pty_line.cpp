// pty_line.cpp - a new pseudo-terminal whose slave another program opens as its serial port.
//
// The line is the master. The line keeps its own descriptor of the slave open for its whole
// life, so the master never sees a hangup: a peer can attach, detach and attach again, and the
// line stays up. While no peer is attached, what the host sends waits in the pty (about 20 KB)
// and is read by the next peer; beyond that, writes wait like on a device with flow control.
// Whether a peer is there is counted from inotify's open and close events on the slave's node,
// watched only after our own open; if the events are lost (queue overflow, no inotify), /proc
// is asked instead. Prints nothing: the host shows AttachPath() to the user.
#include "line/fd_line.h"
#include "line/line_kinds.h"
#include "line/proc_holders.h"
#include "line/pty_pair.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace mirravane {

namespace {

class PtyLine final : public FdLine {
 public:
  PtyLine(PtyPair pair, SysIo& io, UniqueFd watch)
      : FdLine(std::move(pair.master), io, false),
        keep_slave_(std::move(pair.slave)),
        slave_name_(std::move(pair.slave_name)),
        watch_(std::move(watch)) {
    struct stat st {};
    if (fstat(keep_slave_.get(), &st) == 0) slave_rdev_ = st.st_rdev;
  }

  std::string Description() const override { return "pty " + slave_name_; }
  std::string AttachPath() const override { return slave_name_; }

  bool PeerAttached() const override {
    if (watch_.valid() && !lost_events_) CountEvents();
    if (!watch_.valid() || lost_events_) return OthersHoldSlave();
    return open_by_others_ > 0;
  }

 private:
  void CountEvents() const {
    alignas(inotify_event) std::array<char, 4096> buffer;
    for (;;) {
      ssize_t n = read(watch_.get(), buffer.data(), buffer.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;  // EAGAIN: all counted
      for (ssize_t at = 0; at < n;) {
        inotify_event event;
        std::memcpy(&event, buffer.data() + at, sizeof event);
        at += static_cast<ssize_t>(sizeof event + event.len);
        if (event.mask & IN_Q_OVERFLOW) lost_events_ = true;
        if (event.mask & IN_OPEN) ++open_by_others_;
        if ((event.mask & IN_CLOSE) && open_by_others_ > 0) --open_by_others_;
      }
    }
  }

  bool OthersHoldSlave() const {
    bool found = false;
    const pid_t self = getpid();
    ForEachHolder(slave_rdev_, [&](pid_t pid, int fd) {
      found = pid != self || fd != keep_slave_.get();
      return !found;
    });
    return found;
  }

  UniqueFd keep_slave_;  // never read or written; only holds the slave open
  std::string slave_name_;
  UniqueFd watch_;  // inotify on the slave's node; invalid when inotify is not available
  dev_t slave_rdev_ = 0;
  mutable long open_by_others_ = 0;
  mutable bool lost_events_ = false;
};

}  // namespace

std::unique_ptr<Line> OpenPtyLine(SysIo& io, std::string* error) {
  PtyPair pair;
  if (!OpenPtyPair(&pair, PtyMode::kRaw, error)) {
    *error = "pty: " + *error;
    return nullptr;
  }
  UniqueFd watch(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  if (watch.valid() &&
      inotify_add_watch(watch.get(), pair.slave_name.c_str(), IN_OPEN | IN_CLOSE) < 0)
    watch.Reset();
  return std::make_unique<PtyLine>(std::move(pair), io, std::move(watch));
}

}  // namespace mirravane
