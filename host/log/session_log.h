// session_log.h - the session log: everything received from the line, exactly as received,
// appended to a file, for the terminal and the batch commands alike.
//
// Bytes are kept in memory and written at least once a second (Tick) and on every way out:
// Close, the destructor, and FlushAllLogs from the fatal-signal handlers. With timestamps each
// line starts with the local time to the millisecond ("2026-12-18 14:03:07.123 "); the bytes
// themselves are never changed. A write that fails (a full disk) closes the log and keeps the
// reason; the session goes on without it.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace mirravane {

class SessionLog {
 public:
  SessionLog();
  ~SessionLog();
  SessionLog(const SessionLog&) = delete;
  SessionLog& operator=(const SessionLog&) = delete;

  // Opens path for appending (created with mode 0600 when missing); false with one line in
  // *error, naming the file. An open log is closed first.
  bool Open(const std::string& path, bool timestamps, std::string* error);
  // Writes out what waits and closes the file; false when that write failed (see error()).
  bool Close();
  bool is_open() const;
  const std::string& path() const;

  // Bytes received from the line, in order.
  void Write(std::span<const std::uint8_t> bytes);
  // Writes what waits when a second has passed since the last write; call once per loop pass.
  void Tick();
  // Writes what waits now; false when the log failed (now or before).
  bool Flush();

  // The write error that closed the log, as one line ("/tmp/s.log: No space left on device");
  // empty while the log is well. Cleared by the next Open.
  const std::string& error() const;
  bool failed() const { return !error().empty(); }

  struct Impl;  // opaque; public only so the signal handlers' list can name it

 private:
  std::unique_ptr<Impl> impl_;
};

// Writes out what every open log holds. Async-signal-safe: for the fatal-signal handlers.
void FlushAllLogs() noexcept;

}  // namespace mirravane
