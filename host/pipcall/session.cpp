// session.cpp - PIP_SOCKET and its services.
//
// The services are thin: each finds the running session and calls it. Writes gather fast bytes
// and wait for a full line in slices (WaitSlice), serving the windows between them, the same
// pump CoreLoop runs; so does the timed read and the drain after an upload.
#include "pipcall/session.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>

#include <os2ext.h>

#include "line/line.h"

namespace mirravane {
namespace {

Session* g_current = nullptr;

// How long a write may make no progress while the receive buffer is full before the host shows
// the waiting bytes on the screen to let the remote side go on.
constexpr int kStallMs = 200;
// Bytes closer together than this are written in one go; reading the line is as frequent.
constexpr std::int64_t kBatchNs = 200'000;
constexpr std::size_t kBatchBytes = 4096;
// A wait serves the windows and the host's pass at least this often.
constexpr std::int64_t kServeNs = 50'000'000;
constexpr std::int64_t kNsPerMs = 1'000'000;
constexpr std::size_t kMaxWakeFds = 8;
// The longest quiet gap a slow answer earns the drain (a banner printed long after the last
// byte is no answer to it).
constexpr std::int64_t kAnswerGapCapMs = 500;

std::int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void APIENTRY InfoMsg(PSZ text) {
  if (g_current && g_current->services().info_message)
    g_current->services().info_message(text != nullptr ? text : "");
}
void APIENTRY ErrorMsg(PSZ text) {
  if (g_current == nullptr) return;
  g_current->NotePluginError(text != nullptr ? text : "");
  if (g_current->services().error_message)
    g_current->services().error_message(text != nullptr ? text : "");
}
void APIENTRY ConPutChar(CHAR ch) {
  if (g_current && g_current->services().screen)
    g_current->services().screen(static_cast<std::uint8_t>(ch));
}
void APIENTRY ConPutData(PVOID data, ULONG cb) {
  for (ULONG i = 0; i < cb; ++i) ConPutChar(static_cast<const CHAR*>(data)[i]);
}
LONG APIENTRY SerQueryAvail() {
  if (g_current == nullptr) return 0;
  g_current->NoteEchoTaken();
  return static_cast<LONG>(g_current->received().size());
}
LONG APIENTRY SerGetChar() {
  if (g_current == nullptr) return 256;
  g_current->NoteEchoTaken();
  int b = g_current->received().Pop();
  return b < 0 ? 256 : b;
}
LONG APIENTRY SerTimedGetChar(ULONG msec) {
  return g_current ? g_current->TimedGetChar(msec) : 256;
}
void APIENTRY SerPutChar(CHAR ch) {
  if (g_current) g_current->PutChar(static_cast<std::uint8_t>(ch));
}
void APIENTRY SerPutData(PVOID data, ULONG cb) {
  for (ULONG i = 0; i < cb; ++i)
    if (!g_current || !g_current->PutChar(static_cast<const std::uint8_t*>(data)[i])) return;
}
void APIENTRY SerUngetData(PVOID data, ULONG cb) {
  if (g_current == nullptr || data == nullptr) return;
  g_current->received().Unget({static_cast<const std::uint8_t*>(data), cb});
}
void APIENTRY SerPutBrk() {
  if (g_current && g_current->line()) g_current->line()->SendBreak();
}
// "r...": a file to read, byte for byte with a 'b' ("rb", a file transfer's); "w" or "wb": a
// received file. Nothing else (no '+', no append).
FILE* APIENTRY Fopen(PCSZ name, PCSZ mode, LONG size) {
  const bool known = mode != nullptr && std::strchr(mode, '+') == nullptr &&
                     (mode[0] == 'r' ||
                      (mode[0] == 'w' && (mode[1] == '\0' || (mode[1] == 'b' && mode[2] == '\0'))));
  if (!g_current || name == nullptr || !known) {
    errno = EINVAL;
    return nullptr;
  }
  if (mode[0] == 'w')
    return g_current->received_files().Open(name, size > 0 ? static_cast<std::uint64_t>(size) : 0);
  return g_current->OpenStream(name, std::strchr(mode, 'b') != nullptr);
}
LONG APIENTRY Fclose(FILE* f) {
  if (f == nullptr) return -1;
  if (g_current && g_current->received_files().Owns(f)) return g_current->received_files().Close(f);
  return std::fclose(f);
}
LONG APIENTRY Fseek(FILE* f, LONG offset, LONG origin) { return std::fseek(f, offset, origin); }
LONG APIENTRY Ftell(FILE* f) { return static_cast<LONG>(std::ftell(f)); }
LONG APIENTRY Fwrite(PVOID buffer, ULONG size, ULONG count, FILE* f) {
  if (g_current == nullptr || buffer == nullptr || !g_current->received_files().Owns(f)) {
    errno = EBADF;
    return 0;
  }
  return static_cast<LONG>(g_current->received_files().Write(buffer, size, count, f));
}
LONG APIENTRY Fread(PVOID buffer, ULONG size, ULONG count, FILE* f) {
  return static_cast<LONG>(std::fread(buffer, size, count, f));
}
LONG APIENTRY Fgetc(FILE* f) { return std::fgetc(f); }
void APIENTRY CoreLoopService() {
  if (g_current) g_current->CoreLoop();
}
void APIENTRY SerSetParm(PVOID parm) {
  if (g_current && parm) g_current->SetLineParm(static_cast<PIP_SERPARM*>(parm));
}
void APIENTRY SerQueryParm(PVOID parm) {
  if (g_current && parm) g_current->QueryLineParm(static_cast<PIP_SERPARM*>(parm));
}
PVOID APIENTRY TransferWin(ULONG action, PVOID data) {
  if (g_current == nullptr) return nullptr;
  return g_current->TransferWindow(action, static_cast<const PIP_XFER*>(data));
}

// The line's parity and flow as the socket's record writes them, and back.
constexpr Parity kParities[] = {Parity::kNone, Parity::kOdd, Parity::kEven, Parity::kMark,
                                Parity::kSpace};
constexpr FlowControl kFlows[] = {FlowControl::kNone, FlowControl::kRtsCts, FlowControl::kXonXoff};

void CopyField(CHAR (&field)[CCHMAXPATH], const char* text) {
  std::memset(field, 0, sizeof field);
  std::size_t n = std::min(std::strlen(text), sizeof field - 1);
  std::memcpy(field, text, n);
}

}  // namespace

Session::Session(SessionServices services, Line* line)
    : services_(std::move(services)), line_(line) {
  socket_.PipVersion = PIP_VERSION;
  socket_.ulBaud = line != nullptr ? line->Baud() : 0;
  socket_.ioConPutChar = ConPutChar;
  socket_.ioConPutData = ConPutData;
  socket_.ioSerQueryAvail = SerQueryAvail;
  socket_.ioSerGetChar = SerGetChar;
  socket_.ioSerTimedGetChar = SerTimedGetChar;
  socket_.ioSerPutChar = SerPutChar;
  socket_.ioSerPutData = SerPutData;
  socket_.ioSerUngetData = SerUngetData;
  socket_.ioSerPutBrk = SerPutBrk;
  socket_.dlgErrorMsg = ErrorMsg;
  socket_.dlgInfoMsg = InfoMsg;
  socket_.fopen = Fopen;
  socket_.fclose = Fclose;
  socket_.fseek = Fseek;
  socket_.ftell = Ftell;
  socket_.fwrite = Fwrite;
  socket_.fread = Fread;
  socket_.fgetc = Fgetc;
  socket_.CoreLoop = CoreLoopService;
  socket_.ioSerSetParm = SerSetParm;
  socket_.ioSerQueryParm = SerQueryParm;
  socket_.dlgTransferWin = TransferWin;
  set_line(line);
  g_current = this;
}

void Session::set_line(Line* line) {
  line_ = line;
  socket_.hfComDevice = line != nullptr ? ++last_handle_ : 0;
}

bool Session::LineParmUsable(PIP_SERPARM* parm) const {
  if (parm->cb != sizeof(PIP_SERPARM)) return false;  // not a record this host can write into
  if (line_ == nullptr || parm->hf != socket_.hfComDevice)
    parm->rc = PIP_SERPARM_BADHANDLE;
  else if (line_->Baud() == 0)
    parm->rc = PIP_SERPARM_NONE;
  else
    return true;
  return false;
}

void Session::QueryLineParm(PIP_SERPARM* parm) {
  if (!LineParmUsable(parm)) return;
  const LineSettings s = line_->Settings();
  parm->ulBaud = s.baud;
  parm->bDataBits = static_cast<BYTE>(s.data_bits);
  parm->bStopBits = static_cast<BYTE>(s.stop_bits);
  for (BYTE i = 0; i < std::size(kParities); ++i)
    if (kParities[i] == s.parity) parm->bParity = i;
  for (BYTE i = 0; i < std::size(kFlows); ++i)
    if (kFlows[i] == s.flow) parm->bFlow = i;
  parm->rc = PIP_SERPARM_DONE;
}

void Session::SetLineParm(PIP_SERPARM* parm) {
  if (!LineParmUsable(parm)) return;
  LineSettings s;
  s.baud = parm->ulBaud;
  s.data_bits = parm->bDataBits;
  s.stop_bits = parm->bStopBits;
  if (!IsSupportedBaud(s.baud) || s.data_bits < 5 || s.data_bits > 8 ||
      (s.stop_bits != 1 && s.stop_bits != 2) || parm->bParity >= std::size(kParities) ||
      parm->bFlow >= std::size(kFlows)) {
    parm->rc = PIP_SERPARM_REFUSED;
    return;
  }
  s.parity = kParities[parm->bParity];
  s.flow = kFlows[parm->bFlow];
  Flush();  // what was sent at the old speed goes out at it
  std::string why;
  parm->rc = line_->Configure(s, &why) ? PIP_SERPARM_DONE : PIP_SERPARM_REFUSED;
  if (parm->rc == PIP_SERPARM_DONE) socket_.ulBaud = s.baud;
}

PVOID Session::TransferWindow(ULONG action, const PIP_XFER* xfer) {
  static char kShown = 1;  // a non-null answer that points at nothing the plug-in may use
  if (xfer != nullptr && xfer->cb >= sizeof(PIP_XFER)) {
    last_xfer_ = *xfer;
    last_xfer_.szFile[sizeof last_xfer_.szFile - 1] = '\0';
    last_xfer_.szStatus[sizeof last_xfer_.szStatus - 1] = '\0';
    last_xfer_.szProtocol[sizeof last_xfer_.szProtocol - 1] = '\0';
    xfer_seen_ = true;
  }
  const PIP_XFER* figures = xfer_seen_ ? &last_xfer_ : nullptr;
  if (action == PIP_TW_CLOSE) {
    if (services_.transfer_window) services_.transfer_window(action, figures);
    return nullptr;
  }
  if (action != PIP_TW_OPEN && action != PIP_TW_UPDATE) return nullptr;
  CoreLoop();
  if (services_.transfer_window && !services_.transfer_window(action, figures))
    cancel_requested_ = true;  // the window's Cancel: every wait of the transfer ends too
  const bool go_on = !cancel_requested_ && !line_failed();
  if (cancel_requested_) {
    // The plug-in is told and ends the transfer as its protocol says: what it sends from now
    // on (the other side's cancel sequence) goes out rather than being dropped.
    cancelled_ = true;
    cancel_told_ = true;
  }
  return go_on ? &kShown : nullptr;
}

Session::~Session() {
  if (g_current == this) g_current = nullptr;
  if (offered_fd_ >= 0) close(offered_fd_);
}

bool Session::SetFolders(const std::string& upload, const std::string& download,
                         std::string* error) {
  auto convert = [&](const std::string& folder, const char* what, CHAR(&out)[CCHMAXPATH]) {
    APIRET rc = Os2PathFromLinux(folder.c_str(), out, CCHMAXPATH);
    if (rc == NO_ERROR) return true;
    std::string why = "cannot be named on the platform's drives";
    if (rc == ERROR_FILENAME_EXCED_RANGE || rc == ERROR_BUFFER_OVERFLOW)
      why = "is longer than the 259 characters a platform name may have";
    else if (rc == ERROR_INVALID_NAME)
      why = "contains a backslash, which a platform name cannot express";
    *error = std::string(what) + " " + folder + " " + why;
    return false;
  };
  CHAR up[CCHMAXPATH], down[CCHMAXPATH];
  if (!convert(upload, "upload folder", up) || !convert(download, "download folder", down))
    return false;
  CopyField(socket_.szUploadDir, up);
  CopyField(socket_.szDownloadDir, down);
  ReceivePolicy policy = received_files_.policy();
  policy.folder = download;
  received_files_.set_policy(std::move(policy));
  return true;
}

void Session::ResetTransfer() {
  Flush();
  received_files_.Reset();
  last_xfer_ = PIP_XFER{};
  xfer_seen_ = false;
  cancel_requested_ = false;
  cancel_told_ = false;
  cancelled_ = false;
  dropping_ = false;
  echo_taken_ = false;
  plugin_error_.clear();
  plugin_error_before_end_ = false;
  bytes_sent_ = 0;
  bytes_unsent_ = 0;
  unread_at_end_ = 0;
  stream_ = StreamProgress{};
  stream_opened_ = false;
  open_error_ = 0;
  opened_name_.clear();
}

void Session::FillFromLine() {
  if (line_ == nullptr || line_failed()) return;
  while (rx_.room() > 0) {
    std::span<std::uint8_t> space = rx_.WritableSpan();
    LineIo io = line_->Read(std::as_writable_bytes(space));
    if (io.ended()) {
      FailLine(line_->Explain(io));
      return;
    }
    if (io.count == 0) return;
    NoteArrival();
    if (services_.received) services_.received(space.first(io.count));
    rx_.Commit(io.count);
  }
}

void Session::NoteArrival() {
  last_arrival_ns_ = NowNs();
  if (unanswered_since_ns_ == 0) return;
  answer_ns_ = std::max(answer_ns_, last_arrival_ns_ - unanswered_since_ns_);
  unanswered_since_ns_ = 0;
}

void Session::CoreLoop() {
  std::int64_t now = NowNs();
  if (!out_.empty() && now - out_since_ns_ >= kBatchNs) Flush();
  // A fast upload calls this for every byte; the line, the windows and the progress are looked
  // at every 200 us, which a person cannot tell from every byte.
  if (now - last_fill_ns_ < kBatchNs) return;
  last_fill_ns_ = now;
  last_serve_ns_ = now;
  FillFromLine();
  if (cancel_requested_ && !cancelled_) {
    cancelled_ = true;
    CloseTransferWindows(false);
  }
  if (services_.pump_windows) services_.pump_windows();
  if (services_.after_pass) services_.after_pass();
}

bool Session::PutChar(std::uint8_t byte) {
  if (line_ == nullptr || line_failed() || dropping_) {
    if (line_failed()) ++bytes_unsent_;
    return false;
  }
  std::int64_t now = NowNs();
  if (out_.empty() && now - last_write_ns_ >= kBatchNs) {
    last_write_ns_ = now;
    return WriteAll({&byte, 1});
  }
  if (out_.empty()) out_since_ns_ = now;
  out_.push_back(byte);
  return out_.size() < kBatchBytes || Flush();
}

bool Session::Flush() {
  if (out_.empty()) return !line_failed();
  std::vector<std::uint8_t> bytes;
  bytes.swap(out_);
  last_write_ns_ = NowNs();
  bool ok = WriteAll(bytes);
  bytes.clear();
  if (out_.empty()) out_.swap(bytes);  // keep the buffer's capacity
  return ok;
}

bool Session::WriteAll(std::span<const std::uint8_t> bytes) {
  // Whether the transfer window was open when the line first took nothing: only then can it
  // have closed under the wait, so the usual write, which the line takes at once, looks at no
  // window at all.
  int had_window = -1;  // -1: not looked at yet
  std::int64_t progress_ns = NowNs();
  int idle_rounds = 0;  // rounds in a row in which the line said it was writable, took nothing
  auto ended = [&] {
    bytes_unsent_ += bytes.size();
    return false;
  };
  while (!bytes.empty()) {
    if (line_failed()) return ended();
    // A cancel, or the transfer window closed by the person, while the line takes nothing:
    // what it has not taken is dropped, and the plug-in stops at its next window check.
    if ((cancel_requested_ && !cancel_told_) || (had_window == 1 && !TransferWindowOpen())) {
      if (cancel_requested_ && !cancelled_) {
        cancelled_ = true;
        CloseTransferWindows(false);
        if (services_.pump_windows) services_.pump_windows();
      }
      dropping_ = true;
      out_.clear();
      return false;
    }
    LineIo io = line_->Write(std::as_bytes(bytes), 0);
    bytes_sent_ += io.count;
    bytes = bytes.subspan(std::min(io.count, bytes.size()));
    if (io.count > 0) {
      progress_ns = NowNs();
      idle_rounds = 0;
      last_out_ns_ = progress_ns;
      if (unanswered_since_ns_ == 0) unanswered_since_ns_ = progress_ns;
    }
    if (io.ok()) continue;
    if (io.status != LineStatus::kTimedOut) {
      FailLine(line_->Explain(io));
      return ended();
    }
    if (had_window < 0) had_window = TransferWindowOpen() ? 1 : 0;
    // The line takes nothing. Keep reading so the remote side is never blocked by us; when our
    // buffer has been full for the stall time (or the line keeps saying it is writable and takes
    // nothing, as the simulated device does), its oldest bytes go to the screen rather than
    // being lost. A plug-in that has not looked at what came in this upload (its echo is off)
    // is not waited for: a full buffer goes to the screen at once, all of it.
    FillFromLine();
    if (line_failed()) return ended();
    if (rx_.room() == 0 && !echo_taken_) {
      ShowReceived();
      FillFromLine();
      if (line_failed()) return ended();
    }
    if (rx_.room() == 0 && (++idle_rounds > 4 || NowNs() - progress_ns >= kStallMs * kNsPerMs)) {
      for (int i = 0; i < 4096 && !rx_.empty(); ++i) {
        int b = rx_.Pop();
        if (services_.screen) services_.screen(static_cast<std::uint8_t>(b));
      }
      progress_ns = NowNs();
      idle_rounds = 0;
    }
    WaitSlice(rx_.room() > 0 ? POLLOUT | POLLIN : POLLOUT, kServeNs);
  }
  return true;
}

void Session::WaitSlice(short events, std::int64_t timeout_ns, int source_fd) {
  pollfd fds[2 + kMaxWakeFds];
  nfds_t n = 0;
  if (source_fd >= 0) fds[n++] = {source_fd, POLLIN, 0};
  if (events != 0 && line_ != nullptr && !line_failed()) fds[n++] = {line_->Fd(), events, 0};
  const nfds_t first_wake = n;
  for (int fd : services_.wake_fds)
    if (fd >= 0 && n < std::size(fds)) fds[n++] = {fd, POLLIN, 0};
  std::int64_t due = std::max<std::int64_t>(0, last_serve_ns_ + kServeNs - NowNs());
  timeout_ns = std::clamp<std::int64_t>(timeout_ns, 0, due);
  timespec t{static_cast<time_t>(timeout_ns / 1'000'000'000),
             static_cast<long>(timeout_ns % 1'000'000'000)};
  bool woken = false;
  if (ppoll(fds, n, &t, nullptr) > 0) {
    for (nfds_t i = first_wake; i < n; ++i) {
      if (fds[i].revents & POLLIN) woken = true;
      // A terminal that is gone would wake every slice at once; it is watched no more.
      if ((fds[i].revents & (POLLHUP | POLLERR | POLLNVAL)) && !(fds[i].revents & POLLIN))
        std::replace(services_.wake_fds.begin(), services_.wake_fds.end(), fds[i].fd, -1);
    }
  }
  if (woken || NowNs() - last_serve_ns_ >= kServeNs) Serve();
}

void Session::Serve() {
  last_serve_ns_ = NowNs();
  if (services_.after_pass) services_.after_pass();
  if (cancel_requested_ && !cancelled_ && TransferWindowOpen()) {
    cancelled_ = true;
    CloseTransferWindows(false);
  }
  if (services_.pump_windows) services_.pump_windows();
}

LONG Session::TimedGetChar(ULONG msec) {
  echo_taken_ = true;
  Flush();  // what was gathered goes out before waiting for its answer
  const bool had_window = TransferWindowOpen();
  const std::int64_t deadline = NowNs() + static_cast<std::int64_t>(msec) * kNsPerMs;
  for (;;) {
    // A remote that never stops talking must not starve the windows and the stop signals: they
    // are served on time even while every call finds a byte waiting, and a stop wins over it.
    if (NowNs() - last_serve_ns_ >= kServeNs) Serve();
    if (line_ == nullptr || line_failed() || cancel_requested_ || dropping_ ||
        (had_window && !TransferWindowOpen()))
      return 256;
    if (rx_.empty()) FillFromLine();
    if (!rx_.empty()) return rx_.Pop();
    std::int64_t left = deadline - NowNs();
    if (left <= 0) return 256;
    WaitSlice(POLLIN, left);
  }
}

void Session::ShowReceived() {
  for (int b = rx_.Pop(); b >= 0; b = rx_.Pop())
    if (services_.screen) services_.screen(static_cast<std::uint8_t>(b));
}

void Session::DrainToScreen(int quiet_ms) {
  Flush();
  ShowReceived();
  if (line_ == nullptr || line_failed()) return;
  const std::int64_t start = NowNs();
  const std::int64_t limit = start + kDrainLimitMs * kNsPerMs;
  // A remote that has been slow to answer gets twice its slowest answer.
  const std::int64_t gap = std::max<std::int64_t>(
      quiet_ms * kNsPerMs, std::min<std::int64_t>(2 * answer_ns_, kAnswerGapCapMs * kNsPerMs));
  // Nothing can answer a byte before it went out, so the quiet gap runs from the last byte
  // sent or received, whichever came later.
  std::int64_t quiet_until =
      (last_out_ns_ == 0 && last_arrival_ns_ == 0 ? start
                                                  : std::max(last_out_ns_, last_arrival_ns_)) +
      gap;
  while (!line_failed() && !cancel_requested_) {
    FillFromLine();
    const bool got = !rx_.empty();
    ShowReceived();
    const std::int64_t now = NowNs();
    if (now >= limit) break;
    if (quiet_ms <= 0) {
      if (!got) break;  // nothing more is there now
      if (now - last_serve_ns_ >= kServeNs) Serve();
      continue;
    }
    if (got) quiet_until = now + gap;
    if (now >= quiet_until) break;
    WaitSlice(POLLIN, std::min(quiet_until, limit) - now);
  }
  ShowReceived();
}

std::size_t Session::WaitForPeerToRead(int limit_ms, int quiet_ms) {
  Flush();
  ShowReceived();
  if (line_ == nullptr || !line_->CountsUnreadByPeer()) return unread_at_end_ = 0;
  // How often the count is looked at while the peer is still reading.
  constexpr std::int64_t kLookNs = 10 * kNsPerMs;
  const std::int64_t limit = NowNs() + static_cast<std::int64_t>(std::max(0, limit_ms)) * kNsPerMs;
  const std::int64_t gap = std::max<std::int64_t>(
      quiet_ms * kNsPerMs, std::min<std::int64_t>(2 * answer_ns_, kAnswerGapCapMs * kNsPerMs));
  std::int64_t quiet_until = std::max(last_out_ns_, last_arrival_ns_) + gap;
  // The last time the peer still had bytes to read: from the last byte sent until it is seen.
  std::int64_t reading_ns = last_out_ns_;
  for (;;) {
    FillFromLine();
    ShowReceived();
    // Counted after the line's end too: a program that ended leaves its input behind.
    const std::size_t unread = line_->UnreadByPeer();
    const std::int64_t now = NowNs();
    if (line_failed() || cancel_requested_) return unread_at_end_ = unread;
    // The quiet gap runs from the peer's last read, or the last byte it sent, whichever is later.
    if (unread > 0) {
      reading_ns = now;
      quiet_until = now + gap;
    }
    quiet_until = std::max(quiet_until, last_arrival_ns_ + gap);
    // Once all is read, a peer that never stops talking is listened to no longer than a drain
    // (counted from when it read the last byte, so the drain before this one counts).
    if (unread == 0 && (now >= quiet_until || now - reading_ns >= kDrainLimitMs * kNsPerMs))
      return unread_at_end_ = 0;
    if (now >= limit) return unread_at_end_ = unread;
    const std::int64_t until = std::min(unread > 0 ? now + kLookNs : quiet_until, limit);
    WaitSlice(POLLIN, until - now);
  }
}

bool Session::ended_after_everything() const {
  return line_ != nullptr && line_failed() && line_->PeerExited() && !cancelled_ && !dropping_ &&
         bytes_unsent_ == 0 && out_.empty() && stream_opened_ && stream_.at_end &&
         stream_.error == 0 && !plugin_error_before_end_;
}

int Session::AwaitSource(int fd, bool between_lines) {
  const bool had_window = TransferWindowOpen();  // a person may close it to stop the wait
  for (;;) {
    pollfd source{fd, POLLIN, 0};
    if (poll(&source, 1, 0) != 0) {
      // A terminal that hung up under a waiting read fails it (EIO); one that hung up before
      // the read reads as its end. Whatever the moment, it is the device gone, not a file's end.
      struct stat st {};
      if ((source.revents & POLLHUP) && fstat(fd, &st) == 0 && S_ISCHR(st.st_mode)) return EIO;
      return 0;  // readable, at its end, or failed: the read says
    }
    // A stop, or a line that ended: nothing more of the file could go out.
    if (cancel_requested_ || dropping_ || line_failed() || (had_window && !TransferWindowOpen()))
      return EINTR;
    Flush();
    FillFromLine();
    // The plug-in takes nothing while it waits for its file. Between lines the screen shows what
    // comes as it comes, so a writer who waits for the answer to its last line sees it; within
    // a line the echo of its first part is kept for a plug-in that looks at the echo.
    if (between_lines || !echo_taken_ || rx_.room() == 0) ShowReceived();
    WaitSlice(rx_.room() > 0 ? POLLIN : 0, kServeNs, fd);
  }
}

void Session::FailLine(const std::string& message) {
  if (line_failed()) return;
  line_error_ = message.empty() ? "the line failed" : message;
  CloseTransferWindows(true);
}

// The plug-in's windows are top-level windows owned by the host's frame. A failed line destroys
// them (the plug-in stops when its window is gone); a cancel presses their Cancel.
bool Session::TransferWindowOpen() const {
  HWND frame = socket_.dlgHwndFrame;
  if (frame == NULLHANDLE) return false;
  for (HWND hwnd = WinQueryWindow(HWND_DESKTOP, QW_TOP); hwnd != NULLHANDLE;
       hwnd = WinQueryWindow(hwnd, QW_NEXT))
    if (hwnd != frame && WinQueryWindow(hwnd, QW_OWNER) == frame) return true;
  return false;
}

void Session::CloseTransferWindows(bool destroy) {
  HWND frame = socket_.dlgHwndFrame;
  for (HWND hwnd = WinQueryWindow(HWND_DESKTOP, QW_TOP); hwnd != NULLHANDLE;) {
    HWND next = WinQueryWindow(hwnd, QW_NEXT);
    if (hwnd != frame && WinQueryWindow(hwnd, QW_OWNER) == frame) {
      if (destroy)
        WinDestroyWindow(hwnd);
      else
        WinPostMsg(hwnd, WM_COMMAND, MPFROMSHORT(DID_CANCEL), MPFROM2SHORT(CMDSRC_OTHER, 0));
    }
    hwnd = next;
  }
}

void Session::OfferFile(std::string platform_name, int fd) {
  if (offered_fd_ >= 0) close(offered_fd_);
  offered_name_ = std::move(platform_name);
  offered_fd_ = fd;
}

FILE* Session::OpenStream(const char* platform_name, bool binary) {
  binary = binary || binary_;
  char linux_path[4096];
  stream_opened_ = false;
  opened_name_ = platform_name;
  if (offered_fd_ >= 0 && offered_name_ == platform_name) {
    FILE* f = OpenTextStreamFd(
        offered_fd_, binary, &stream_, SystemFileReader(),
        [this](int fd, bool between_lines) { return AwaitSource(fd, between_lines); });
    open_error_ = f == nullptr ? errno : 0;
    if (f != nullptr) offered_fd_ = -1;  // the stream closes it
    stream_opened_ = f != nullptr;
    return f;
  }
  if (Os2PathToLinux(platform_name, linux_path, sizeof linux_path) != NO_ERROR) {
    open_error_ = ENOENT;
    errno = ENOENT;
    return nullptr;
  }
  FILE* f =
      OpenTextStream(linux_path, binary, &stream_, SystemFileReader(),
                     [this](int fd, bool between_lines) { return AwaitSource(fd, between_lines); });
  open_error_ = f == nullptr ? errno : 0;
  stream_opened_ = f != nullptr;
  return f;
}

}  // namespace mirravane
