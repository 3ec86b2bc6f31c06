// pty_line.cpp - a new pseudo-terminal whose slave another program opens as its serial port.
//
// The line is the master. The line keeps its own descriptor of the slave open for its whole
// life, so the master never sees a hangup: a peer can attach, detach and attach again, and the
// line stays up. While no peer is attached, what the host sends waits in the pty (about 20 KB)
// and is read by the next peer; beyond that, writes wait like on a device with flow control.
// Whether a peer is there is counted from inotify's open and close events on the slave's node,
// watched only after our own open; if the events are lost (queue overflow, no inotify), /proc
// is asked instead. Prints nothing: the host shows AttachPath() to the user.
//
// An upload asks for EndWhenPeerLeaves: then the peer leaving ends the line, so the rest of the
// file is not written into the pty for nobody and the upload does not end as if it had been
// read, nor one whose last bytes the peer left unread. Writes wait in slices then, to look for
// the peer between them.
#include "line/fd_line.h"
#include "line/line_kinds.h"
#include "line/proc_holders.h"
#include "line/pty_pair.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

  void EndWhenPeerLeaves() override { end_when_peer_leaves_ = true; }
  std::size_t UnreadByPeer() const override { return UnreadOnSlave(keep_slave_.get()); }
  bool CountsUnreadByPeer() const override { return true; }

  std::string Explain(const LineIo& io) const override {
    if (!peer_left_ || io.status != LineStatus::kClosed) return FdLine::Explain(io);
    return "the peer closed " + Description();
  }

  // A peer that left with bytes of ours unread ends the line on the next read too: an upload
  // whose last write went into the pty before the peer left still learns it was not read.
  LineIo Read(std::span<std::byte> buffer) override {
    // What waits in the slave's input is never read now.
    if (end_when_peer_leaves_ && !peer_left_ && !PeerAttached() && UnreadByPeer() > 0)
      return Left(0);
    if (peer_left_) return {0, LineStatus::kClosed, 0};
    return FdLine::Read(buffer);
  }

 protected:
  LineIo DoWrite(std::span<const std::byte> data, int stall_ms) override {
    if (!end_when_peer_leaves_) return FdLine::DoWrite(data, stall_ms);
    constexpr int kSliceMs = 50;
    LineIo total;
    for (;;) {
      if (peer_left_ || !PeerAttached()) return Left(total.count);
      const int slice = stall_ms < 0 ? kSliceMs : std::min(stall_ms, kSliceMs);
      LineIo io = FdLine::DoWrite(data.subspan(total.count), slice);
      total.count += io.count;
      if (io.status != LineStatus::kTimedOut) return {total.count, io.status, io.error};
      if (stall_ms >= 0 && (stall_ms -= slice) <= 0) {
        if (!PeerAttached()) return Left(total.count);
        return {total.count, LineStatus::kTimedOut, 0};
      }
    }
  }

 private:
  LineIo Left(std::size_t count) {
    peer_left_ = true;
    return {count, LineStatus::kClosed, 0};
  }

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
  bool end_when_peer_leaves_ = false;
  bool peer_left_ = false;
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
