// session_log.cpp - the session log's backlog, its non-blocking writes and the signal
// handlers' flush.
//
// Received bytes (and, with timestamps, the prefix of each new line) go into a fixed backlog
// whose filled length is published after every append. The file is opened and written with
// O_NONBLOCK, so a FIFO or pipe whose reader stops reading never holds the session, a stop
// signal or a quit: what it does not take stays in the backlog and is offered again on every
// later call. A reader that falls the whole backlog behind stops the log, with that reason. Only
// Flush and Close wait for a reader, and only while it keeps taking bytes, within a bound. A
// normal write blocks the signals that end the program while it runs, so the fatal-signal
// handlers' FlushAllLogs, which offers exactly the published, unwritten part of each registered
// log, never repeats or misses a byte. Nothing here prints; a failure keeps its reason.
#include "log/session_log.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <system_error>

namespace mirravane {

namespace {

// The backlog: what a reader may fall behind before the log stops. A serial line fills it in a
// minute and a half at 115200 bit/s; a reader that is merely slow catches up long before.
constexpr std::size_t kBacklogBytes = 1024 * 1024;
constexpr const char* kBacklogText = "1 MiB";
// As much as this waiting is written at once, without waiting for the second to pass.
constexpr std::size_t kWriteAtBytes = 64 * 1024;
constexpr std::size_t kStampBytes = 24;  // "2026-12-18 14:03:07.123 "
constexpr auto kFlushInterval = std::chrono::seconds(1);
// Flush and Close wait for a reader that takes nothing at most this long, and for one that is
// still reading at most kFlushLimit in all.
constexpr int kReaderIdleMs = 500;
constexpr auto kFlushLimit = std::chrono::seconds(5);

// Writes what it can of bytes without waiting: the count written, and in *error the errno of
// a failure (0 when the rest only has to wait for the reader).
std::size_t WriteLogBytes(int fd, const char* bytes, std::size_t n, int* error) noexcept {
  std::size_t done = 0;
  *error = 0;
  while (done < n) {
    ssize_t w = write(fd, bytes + done, n - done);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (w < 0) {
      *error = errno;
      break;
    }
    if (w == 0) {
      *error = ENOSPC;
      break;
    }
    done += static_cast<std::size_t>(w);
  }
  return done;
}

// The signals whose handlers flush the logs, blocked for the length of one scope.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGSEGV, SIGBUS,
                    SIGFPE, SIGABRT})
      sigaddset(&set, sig);
    pthread_sigmask(SIG_BLOCK, &set, &old_);
  }
  ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t old_;
};

}  // namespace

struct SessionLog::Impl {
  std::atomic<int> fd{-1};
  // buffer[written, filled) waits for the file; filled is published after each append, and
  // written moves (and the buffer is compacted) only while the signals are held.
  std::atomic<std::size_t> written{0};
  std::atomic<std::size_t> filled{0};
  std::unique_ptr<char[]> buffer = std::make_unique_for_overwrite<char[]>(kBacklogBytes);
  bool timestamps = false;
  bool line_start = true;
  bool behind = false;  // the reader left bytes the last time: offer them on every call
  std::string path;
  std::string error;
  std::chrono::steady_clock::time_point last_write{};

  std::size_t waiting() const { return filled.load() - written.load(); }
  std::size_t room() const { return kBacklogBytes - filled.load(); }
};

namespace {

// The open logs, for FlushAllLogs; the process's one list of them.
constexpr int kLogSlots = 8;
constinit std::array<std::atomic<SessionLog::Impl*>, kLogSlots> g_logs{};

void Register(SessionLog::Impl* impl) {
  for (auto& slot : g_logs) {
    SessionLog::Impl* expected = nullptr;
    if (slot.compare_exchange_strong(expected, impl)) return;
  }
}

void Unregister(SessionLog::Impl* impl) {
  for (auto& slot : g_logs) {
    SessionLog::Impl* expected = impl;
    slot.compare_exchange_strong(expected, nullptr);
  }
}

void Stamp(char* out) {
  using namespace std::chrono;
  auto now = system_clock::now();
  std::time_t seconds = system_clock::to_time_t(now);
  int ms = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
  std::tm local{};
  localtime_r(&seconds, &local);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d ", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, ms);
  std::memcpy(out, text, kStampBytes);
}

// Stops the log for good with the reason given.
void Stop(SessionLog::Impl& log, const std::string& reason) {
  // The log stops here; the session goes on without it.
  SignalsHeld held;
  if (log.error.empty()) log.error = reason;
  Unregister(&log);
  int fd = log.fd.exchange(-1);
  if (fd >= 0) close(fd);
  log.written.store(0);
  log.filled.store(0);
}

// Offers what waits to the file without waiting; false when the file failed (the log is then
// stopped with the reason) or the log is closed.
bool Offer(SessionLog::Impl& log) {
  if (log.fd.load() < 0) return false;
  log.last_write = std::chrono::steady_clock::now();
  SignalsHeld held;
  const std::size_t from = log.written.load();
  const std::size_t to = log.filled.load();
  int error = 0;
  std::size_t done =
      to > from ? WriteLogBytes(log.fd.load(), log.buffer.get() + from, to - from, &error) : 0;
  log.written.store(from + done);
  log.behind = from + done < to;
  if (error != 0) {
    Stop(log, log.path + ": " + std::generic_category().message(error));
    return false;
  }
  // What was written makes room: the rest moves to the front.
  const std::size_t left = to - (from + done);
  if (left > 0 && from + done > 0)
    std::memmove(log.buffer.get(), log.buffer.get() + from + done, left);
  log.filled.store(left);
  log.written.store(0);
  return true;
}

// Why an open failed, in the words of someone who named that file.
std::string OpenError(const std::string& path, int error) {
  struct stat st {};
  if (error == ENXIO && stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode))
    return "no program is reading the FIFO";
  return std::generic_category().message(error);
}

}  // namespace

SessionLog::SessionLog() : impl_(std::make_unique<Impl>()) {}

SessionLog::~SessionLog() { Close(); }

bool SessionLog::Open(const std::string& path, bool timestamps, std::string* error) {
  Close();
  // O_NONBLOCK: a FIFO without a reader fails at once (ENXIO) instead of waiting for one, and
  // no write ever waits for a reader. Regular files are not affected.
  int fd =
      open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0600);
  if (fd < 0) {
    *error = "cannot open the log " + path + ": " + OpenError(path, errno);
    return false;
  }
  impl_->path = path;
  impl_->error.clear();
  impl_->timestamps = timestamps;
  impl_->line_start = true;
  impl_->behind = false;
  impl_->written.store(0);
  impl_->filled.store(0);
  impl_->last_write = std::chrono::steady_clock::now();
  impl_->fd.store(fd);
  Register(impl_.get());
  return true;
}

bool SessionLog::Close() {
  if (impl_->fd.load() < 0) return !failed();
  bool ok = Flush();
  SignalsHeld held;
  Unregister(impl_.get());
  int fd = impl_->fd.exchange(-1);
  if (fd >= 0 && close(fd) != 0 && impl_->error.empty()) {
    impl_->error = impl_->path + ": " + std::generic_category().message(errno);
    ok = false;
  }
  return ok;
}

bool SessionLog::is_open() const { return impl_->fd.load() >= 0; }
const std::string& SessionLog::path() const { return impl_->path; }
const std::string& SessionLog::error() const { return impl_->error; }

void SessionLog::Write(std::span<const std::uint8_t> bytes) {
  Impl& log = *impl_;
  if (log.fd.load() < 0) return;
  char stamp[kStampBytes];
  bool stamped = false;
  for (std::uint8_t b : bytes) {
    if (log.room() < kStampBytes + 1) {
      if (!Offer(log)) return;
      if (log.room() < kStampBytes + 1)
        return Stop(log, log.path + ": its reader fell more than " + kBacklogText + " behind");
    }
    char* end = log.buffer.get() + log.filled.load();
    std::size_t n = 0;
    if (log.timestamps && log.line_start) {
      if (!stamped) Stamp(stamp);  // one time for the lines of one arrival
      stamped = true;
      std::memcpy(end, stamp, kStampBytes);
      n = kStampBytes;
    }
    end[n++] = static_cast<char>(b);
    log.line_start = b == '\n';
    log.filled.store(log.filled.load() + n, std::memory_order_release);
  }
  if (log.waiting() >= kWriteAtBytes) {
    Offer(log);
    return;
  }
  Tick();
}

void SessionLog::Tick() {
  Impl& log = *impl_;
  if (log.fd.load() < 0 || log.waiting() == 0) return;
  if (log.behind || std::chrono::steady_clock::now() - log.last_write >= kFlushInterval) Offer(log);
}

bool SessionLog::Flush() {
  Impl& log = *impl_;
  if (log.fd.load() < 0) return !failed();
  using Clock = std::chrono::steady_clock;
  const Clock::time_point limit = Clock::now() + kFlushLimit;
  for (;;) {
    if (!Offer(log)) return false;
    if (log.waiting() == 0) return true;
    if (Clock::now() >= limit) break;
    // The reader has not taken everything: wait while it keeps reading.
    pollfd p{log.fd.load(), POLLOUT, 0};
    const int ready = poll(&p, 1, kReaderIdleMs);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;  // it took nothing for kReaderIdleMs
  }
  Stop(log,
       log.path + ": its reader left the last " + std::to_string(log.waiting()) + " bytes unread");
  return false;
}

void FlushAllLogs() noexcept {
  for (auto& slot : g_logs) {
    SessionLog::Impl* log = slot.load();
    if (log == nullptr) continue;
    int fd = log->fd.load();
    std::size_t from = log->written.load();
    std::size_t to = log->filled.load(std::memory_order_acquire);
    if (fd < 0 || to <= from) continue;
    int error = 0;
    log->written.store(from + WriteLogBytes(fd, log->buffer.get() + from, to - from, &error));
  }
}

}  // namespace mirravane
