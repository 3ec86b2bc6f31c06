// session_log.h - the session log: everything received from the line, exactly as received,
// appended to a file, for the terminal and the batch commands alike.
//
// Bytes are kept in memory and written at least once a second (Tick) and on every way out:
// Close, the destructor, and FlushAllLogs from the fatal-signal handlers. With timestamps each
// line starts with the local time to the millisecond ("2026-12-18 14:03:07.123 "); the bytes
// themselves are never changed. The log may be a FIFO or a pipe (--log >(gzip > s.gz)): no
// write waits for its reader, so neither the session nor a stop signal does, and Close waits at
// most half a second for a reader that takes nothing; what it has not taken yet is kept, up to
// 1 MiB. A write that fails (a full disk, a reader
// gone) or a reader that falls further behind closes the log and keeps the reason; the session
// goes on without it, and the log holds exactly what came before that point.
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
  // *error, naming the file ("cannot open the log F: no program is reading the FIFO" for a FIFO
  // nobody has open for reading: it fails at once, never waits for a reader). An open log is
  // closed first.
  bool Open(const std::string& path, bool timestamps, std::string* error);
  // Writes out what waits, as Flush, and closes the file; false when the log failed.
  bool Close();
  bool is_open() const;
  const std::string& path() const;

  // Bytes received from the line, in order.
  void Write(std::span<const std::uint8_t> bytes);
  // Writes what waits when a second has passed since the last write; call once per loop pass.
  void Tick();
  // Writes what waits now; false when the log failed (now or before). A reader that has not
  // taken everything is waited for while it keeps reading (at most 5 s in all); one that takes
  // nothing for half a second fails the log ("F: its reader left the last N bytes unread").
  bool Flush();

  // The write error that closed the log, as one line ("/tmp/s.log: No space left on device",
  // "/tmp/fifo: its reader fell more than 1 MiB behind"); empty while the log is well. Cleared
  // by the next Open.
  const std::string& error() const;
  bool failed() const { return !error().empty(); }

  struct Impl;  // opaque; public only so the signal handlers' list can name it

 private:
  std::unique_ptr<Impl> impl_;
};

// Writes out what every open log holds, as much as each file takes without waiting.
// Async-signal-safe: for the fatal-signal handlers.
void FlushAllLogs() noexcept;

}  // namespace mirravane
