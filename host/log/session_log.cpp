// session_log.cpp - the session log's buffer, its timed writes and the signal handlers' flush.
//
// Received bytes (and, with timestamps, the prefix of each new line) go into a fixed buffer
// whose filled length is published after every append. A normal write blocks the signals that
// end the program while it runs, so the fatal-signal handlers' FlushAllLogs, which writes out
// exactly the published part of each registered log, never repeats or misses a byte. Nothing
// here prints; a failed write keeps its reason for the caller.
#include "log/session_log.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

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

constexpr std::size_t kBufferBytes = 64 * 1024;
constexpr std::size_t kStampBytes = 24;  // "2026-12-18 14:03:07.123 "
constexpr auto kFlushInterval = std::chrono::seconds(1);

// Writes all of bytes; errno of the failure, or 0.
int WriteLogBytes(int fd, const char* bytes, std::size_t n) noexcept {
  while (n > 0) {
    ssize_t w = write(fd, bytes, n);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) return errno;
    if (w == 0) return ENOSPC;
    bytes += w;
    n -= static_cast<std::size_t>(w);
  }
  return 0;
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
  std::atomic<std::size_t> filled{0};  // bytes of buffer waiting, published after each append
  std::unique_ptr<char[]> buffer = std::make_unique<char[]>(kBufferBytes);
  bool timestamps = false;
  bool line_start = true;
  std::string path;
  std::string error;
  std::chrono::steady_clock::time_point last_write{};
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

}  // namespace

SessionLog::SessionLog() : impl_(std::make_unique<Impl>()) {}

SessionLog::~SessionLog() { Close(); }

bool SessionLog::Open(const std::string& path, bool timestamps, std::string* error) {
  Close();
  int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600);
  if (fd < 0) {
    *error = "cannot open the log " + path + ": " + std::generic_category().message(errno);
    return false;
  }
  impl_->path = path;
  impl_->error.clear();
  impl_->timestamps = timestamps;
  impl_->line_start = true;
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
    if (kBufferBytes - log.filled.load() < kStampBytes + 1 && !Flush()) return;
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
  Tick();
}

void SessionLog::Tick() {
  if (impl_->filled.load() == 0) return;
  if (std::chrono::steady_clock::now() - impl_->last_write >= kFlushInterval) Flush();
}

bool SessionLog::Flush() {
  Impl& log = *impl_;
  if (log.fd.load() < 0) return !failed();
  log.last_write = std::chrono::steady_clock::now();
  if (log.filled.load() == 0) return true;
  SignalsHeld held;
  int error = WriteLogBytes(log.fd.load(), log.buffer.get(), log.filled.load());
  log.filled.store(0);
  if (error == 0) return true;
  // The log stops here; the session goes on without it.
  log.error = log.path + ": " + std::generic_category().message(error);
  Unregister(impl_.get());
  close(log.fd.exchange(-1));
  return false;
}

void FlushAllLogs() noexcept {
  for (auto& slot : g_logs) {
    SessionLog::Impl* log = slot.load();
    if (log == nullptr) continue;
    int fd = log->fd.load();
    std::size_t filled = log->filled.load(std::memory_order_acquire);
    if (fd >= 0 && filled > 0 && WriteLogBytes(fd, log->buffer.get(), filled) == 0)
      log->filled.store(0);
  }
}

}  // namespace mirravane
