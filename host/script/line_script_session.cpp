// line_script_session.cpp - the batch side of a script: the line, a descriptor for what
// arrives and one for print(), the host's callbacks for the rest.
//
// Sending goes out in pieces with a short stall limit; when the line takes nothing for a
// while, what the remote side sent meanwhile is read (shown, logged and held for the script),
// so a remote that echoes everything can never block both sides, and the user's stop is
// looked at between pieces. A read takes what waits, in 4 KiB reads up to 64 KiB at a time, so
// a flooding remote cannot hold a wait past its limit.
#include "script/line_script_session.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <utility>
#include <vector>

namespace mirravane {
namespace {

constexpr int kStallMs = 50;                    // a send's wait before it reads the line
constexpr std::size_t kSendPiece = 4096;        // bytes between looks at the stop
constexpr std::size_t kReadBudget = 64 * 1024;  // bytes read per ReadWaiting
constexpr int kOutputStallMs = 5000;            // a descriptor that takes nothing this long
                                                // is given up (the script goes on)

// Writes all of bytes to fd; false when it fails or takes nothing for kOutputStallMs.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd, POLLOUT, 0};
      if (poll(&p, 1, kOutputStallMs) <= 0) return false;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

LineScriptSession::LineScriptSession(Line& line, LineScriptOptions options)
    : line_(line), options_(std::move(options)) {}

void LineScriptSession::Show(std::string_view bytes) {
  if (bytes.empty()) return;
  if (options_.received) {
    options_.received(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  }
  if (options_.output_fd < 0 || output_failed_) return;
  if (!WriteAll(options_.output_fd, bytes)) output_failed_ = true;
  open_output_line_ = bytes.back() != '\n';
}

void LineScriptSession::ReadWaiting() {
  if (ended_) return;
  std::byte buffer[4096];
  std::size_t taken = 0;
  while (taken < kReadBudget) {
    const LineIo io = line_.Read(buffer);
    if (io.count > 0) {
      const std::string_view bytes(reinterpret_cast<const char*>(buffer), io.count);
      Show(bytes);
      held_.append(bytes);
      taken += io.count;
    }
    if (io.ended()) {
      ended_ = true;
      ended_why_ = line_.Explain(io);
      return;
    }
    if (!io.ok() || io.count == 0) return;
  }
}

void LineScriptSession::WaitReadable(int ms) {
  pollfd p[2];
  nfds_t n = 0;
  if (!ended_) p[n++] = {line_.Fd(), POLLIN, 0};
  if (options_.stop_fd >= 0) p[n++] = {options_.stop_fd, POLLIN, 0};
  if (n == 0) {
    if (ms > 0) usleep(static_cast<useconds_t>(ms) * 1000);
    return;
  }
  poll(p, n, ms);
}

bool LineScriptSession::Send(std::string_view bytes, std::string* error) {
  while (!bytes.empty()) {
    if (options_.after_pass) options_.after_pass();
    if (StopRequested()) {
      *error = "stopped";
      return false;
    }
    if (ended_) {
      *error = ended_why_;
      return false;
    }
    const std::size_t size = std::min(bytes.size(), kSendPiece);
    const LineIo io =
        line_.Write(std::span(reinterpret_cast<const std::byte*>(bytes.data()), size), kStallMs);
    bytes.remove_prefix(io.count);
    if (io.ended()) {
      ended_ = true;
      ended_why_ = line_.Explain(io);
      *error = ended_why_;
      return false;
    }
    if (io.status == LineStatus::kTimedOut) {
      ReadWaiting();
    } else if (!io.ok()) {
      *error = line_.Explain(io);
      return false;
    }
  }
  return true;
}

ScriptReceived LineScriptSession::PollReceived(int timeout_ms) {
  ScriptReceived got;
  if (options_.after_pass) options_.after_pass();
  if (held_.empty() && !ended_ && !StopRequested()) {
    ReadWaiting();
    if (held_.empty() && !ended_) {
      WaitReadable(std::max(timeout_ms, 0));
      if (!StopRequested()) ReadWaiting();
    }
  } else if (held_.empty() && ended_ && !StopRequested()) {
    WaitReadable(std::max(timeout_ms, 0));  // the stop only: the line is over
  }
  got.bytes = std::exchange(held_, {});
  got.ended = ended_;
  if (ended_) got.why = ended_why_;
  return got;
}

bool LineScriptSession::SendBreak(std::string* error) {
  const LineIo io = line_.SendBreak();
  if (io.ok()) return true;
  *error = io.status == LineStatus::kUnsupported ? line_.Description() + ": has no break"
                                                 : line_.Explain(io);
  return false;
}

bool LineScriptSession::SetModemLine(ModemLine which, bool on, std::string* error) {
  return line_.SetModemLine(which, on, error);
}

bool LineScriptSession::Configure(std::string_view settings, std::string* error) {
  LineSettings wanted = line_.Settings();
  if (!ParseSerialSettings(settings, &wanted, error)) return false;
  return line_.Configure(wanted, error);
}

void LineScriptSession::Log(std::string_view text) {
  if (options_.log) options_.log(text);
}

void LineScriptSession::Print(std::string_view text) {
  std::string out;
  if (options_.print_fd == options_.output_fd && open_output_line_) out += '\n';
  out.append(text);
  out += '\n';
  if (options_.print_fd == options_.output_fd) {
    if (output_failed_) return;
    if (!WriteAll(options_.print_fd, out)) output_failed_ = true;
    open_output_line_ = false;
  } else {
    WriteAll(options_.print_fd, out);
  }
}

ScriptTransfer LineScriptSession::Upload(const std::string& file, const std::string& protocol) {
  if (!options_.upload) return {false, "upload is not available here"};
  return options_.upload(file, protocol);
}

ScriptTransfer LineScriptSession::Receive(const std::string& name, const std::string& protocol) {
  if (!options_.receive) return {false, "no receiving plug-in is available here"};
  return options_.receive(name, protocol);
}

bool LineScriptSession::StopRequested() {
  // The callback is cheap (a flag); the descriptor costs a system call, asked only without it.
  if (options_.stop_requested) return options_.stop_requested();
  if (options_.stop_fd < 0) return false;
  pollfd p{options_.stop_fd, POLLIN, 0};
  return poll(&p, 1, 0) > 0 && (p.revents & POLLIN) != 0;
}

std::int64_t LineScriptSession::NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace mirravane
