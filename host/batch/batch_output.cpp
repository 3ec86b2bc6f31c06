// batch_output.cpp - the echo's writes, the progress line's escapes, and their order.
//
// On a shared terminal the progress line is either drawn in place (the echo ended its line, so
// the cursor is at a line start) or on the line below an unfinished echo line: IND then RI make
// sure that line exists without moving the cursor, DECSC/DECRC come back to the echo's place.
// Writes wait in slices that a stop signal ends, and after a stop they wait no more, so a reader
// that never reads cannot hold the program after Ctrl-C or SIGTERM.
#include "batch/batch_output.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>

#include <cerrno>
#include <cstring>

#include <tty_text.h>

#include "signals/stop_signals.h"
#include "text/status_line.h"

namespace mirravane {
namespace {

constexpr std::size_t kEchoBatch = 64 * 1024;
constexpr auto kEchoInterval = std::chrono::milliseconds(10);
constexpr auto kEchoIntervalUnderProgress = std::chrono::milliseconds(50);
constexpr auto kDrawInterval = std::chrono::milliseconds(250);

// Writes all of it; 0, or the errno that stopped it (EINTR when a stop signal came). Every wait
// is a poll in slices that looks at the stop signals, and a pipe or socket is written at most
// PIPE_BUF bytes at a time once it is writable, which it takes without blocking: a reader that
// never reads holds the upload only until Ctrl-C or SIGTERM. After a stop nothing waits: what
// the output does not take at once is given up.
int WriteAll(int fd, const char* bytes, std::size_t n, bool chunked) {
  while (n > 0) {
    pollfd p{fd, POLLOUT, 0};
    const int r = poll(&p, 1, StopSignal() != 0 ? 0 : 50);
    if (StopSignal() != 0 && r <= 0) return EINTR;
    if (r < 0 && errno != EINTR) return errno;
    if (r <= 0) continue;
    const std::size_t part = chunked ? std::min<std::size_t>(n, PIPE_BUF) : n;
    ssize_t w = write(fd, bytes, part);
    if (w > 0) {
      bytes += w;
      n -= static_cast<std::size_t>(w);
      continue;
    }
    if (w < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    return w < 0 ? errno : EIO;
  }
  return 0;
}

// The longest start of text of at most n bytes that does not cut a UTF-8 sequence.
std::string Cut(const std::string& text, std::size_t n) {
  if (text.size() <= n) return text;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return text.substr(0, n);
}

}  // namespace

BatchOutput::BatchOutput(int out, int err) : out_(out), err_(err) {
  struct stat so {
  }, se{};
  shared_ = fstat(out, &so) == 0 && fstat(err, &se) == 0 && so.st_dev == se.st_dev &&
            so.st_ino == se.st_ino;
  err_tty_ = isatty(err) != 0;
  out_chunked_ = fstat(out, &so) == 0 && (S_ISFIFO(so.st_mode) || S_ISSOCK(so.st_mode));
  err_chunked_ = fstat(err, &se) == 0 && (S_ISFIFO(se.st_mode) || S_ISSOCK(se.st_mode));
  winsize ws{};
  if (err_tty_ && ioctl(err, TIOCGWINSZ, &ws) == 0 && ws.ws_col >= 20) width_ = ws.ws_col;
}

void BatchOutput::Echo(std::uint8_t byte) {
  if (!echo_on_ || !echo_error_.empty()) return;
  pending_ += static_cast<char>(byte);
  if (pending_.size() >= kEchoBatch) FlushEcho();
}

void BatchOutput::FlushEcho() {
  last_echo_ = Clock::now();
  if (pending_.empty()) return;
  const bool redraw = shared_ && drawn_;
  if (redraw) ClearProgress();
  WriteEcho(pending_.data(), pending_.size());
  pending_.clear();
  if (redraw) DrawProgress(Clock::now());
}

void BatchOutput::WriteEcho(const char* bytes, std::size_t n) {
  if (!echo_error_.empty()) return;
  int error = WriteAll(out_, bytes, n, out_chunked_);
  if (error == 0) {
    line_open_ = bytes[n - 1] != '\n';
    return;
  }
  if (error == EINTR) return;  // stopped: the rest is given up, with no complaint
  echo_error_ = std::string("standard output: ") + std::strerror(error);
  pending_.clear();
  Message("the echo cannot be written to " + echo_error_);
}

void BatchOutput::Pass(Clock::time_point now) {
  auto interval = meter_ && shared_ ? kEchoIntervalUnderProgress : kEchoInterval;
  if (!pending_.empty() && now - last_echo_ >= interval) FlushEcho();
  if (meter_ && now - last_draw_ >= kDrawInterval) DrawProgress(now);
}

void BatchOutput::StartProgress(const std::string& name, std::uint64_t total) {
  if (!err_tty_) return;
  meter_ = std::make_unique<ProgressMeter>(nullptr, name, total);
  name_bytes_ = name.size();
  done_ = 0;
  last_draw_ = {};
}

void BatchOutput::EndProgress() {
  ClearProgress();
  meter_.reset();
}

void BatchOutput::Message(const std::string& text) {
  FlushEcho();
  ClearProgress();
  if (shared_ && line_open_) WriteErr("\n");
  line_open_ = false;
  WriteErr("mirravane: " + text + "\n");
  if (meter_) DrawProgress(Clock::now());
}

void BatchOutput::WriteErr(const std::string& text) {
  WriteAll(err_, text.data(), text.size(), err_chunked_);
}

void BatchOutput::ClearProgress() {
  if (!drawn_) return;
  WriteErr(drawn_below_ ? "\0337\033[B\r\033[K\0338" : "\r\033[K");
  drawn_ = false;
}

void BatchOutput::DrawProgress(Clock::time_point now) {
  if (!meter_) return;
  last_draw_ = now;
  std::string text = meter_->Line(done_, now);
  const std::size_t room = static_cast<std::size_t>(width_ - 1);
  if (os2::tty::TextWidth(text) > static_cast<int>(room)) {
    // The name gives way in its middle, at its separators as the terminal's status line does
    // ("/home/…/examples/up.txt"); the figures stay whole.
    std::string figures = text.substr(name_bytes_);
    const int keep = static_cast<int>(room) - os2::tty::TextWidth(figures);
    text = (keep > 0 ? ShortenMiddle(text.substr(0, name_bytes_), keep, true) : "") + figures;
    text = Cut(text, room);
  }
  const bool below = shared_ && line_open_;
  if (drawn_ && drawn_below_ != below) ClearProgress();
  if (!below) {
    WriteErr("\r" + text + "\033[K");
  } else if (drawn_) {
    WriteErr("\0337\033[B\r" + text + "\033[K\0338");
  } else {
    // IND and RI make the line below exist (scrolling if the cursor is on the last line)
    // and leave the cursor where the echo stopped.
    WriteErr("\033D\033M\0337\033D\r" + text + "\033[K\0338");
  }
  drawn_ = true;
  drawn_below_ = below;
}

}  // namespace mirravane
