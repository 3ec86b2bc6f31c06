// pty_receiver.h - the far end of the line in the pacing benchmark: a raw pty and a thread that
// reads its master side and timestamps what arrives (CLOCK_MONOTONIC).
//
// Both sides are raw before anything is written, so nothing is translated or dropped; the
// harness keeps its own slave descriptor open, so a sender closing its end never hangs the
// line up before the last bytes are read. The bytes are never stored, only matched, with at
// most one timestamp per read: a 100 MiB run leaves the harness small (a child's peak memory
// includes the harness's, which it inherits at spawn).
#pragma once

#include <sys/types.h>

#include <atomic>
#include <ctime>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "stream_match.h"
#include "line/unique_fd.h"

namespace bench {

using mirravane::UniqueFd;

struct PtyPair {
  UniqueFd master;
  UniqueFd slave;
  std::string slave_path;
};

// A new pty, both sides raw. False with a message when the system has none to give.
bool OpenRawPty(PtyPair* pty, std::string* error);

// One read's worth of bytes, all stamped with the moment the read returned.
struct Arrival {
  std::int64_t ns;
  std::uint32_t count;
};

struct ReceiveResult {
  std::uint64_t bytes = 0;
  std::int64_t first_ns = -1;
  std::int64_t last_ns = -1;
  // The sender's CPU time (all its threads) when its first byte was read: what starting cost
  // it, without what ending costs. -1 when no sender was watched or it could not be read.
  std::int64_t first_byte_cpu_ns = -1;
  std::vector<Arrival> arrivals;  // filled only when recording
  std::string error;
};

std::int64_t MonotonicNs();

class Receiver {
 public:
  // Reads master_fd until Finish; feeds every byte to each matcher (owned by the caller, used
  // only by the receiving thread until Finish returns).
  Receiver(int master_fd, bool record_arrivals, std::vector<StreamMatcher>* matchers);
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  ~Receiver();

  // Reads the CPU clock of process `pid` when the first byte arrives (see ReceiveResult).
  // Call it as soon as the sender exists; a first byte that comes earlier is not timed.
  void WatchCpuOf(pid_t pid);

  // Call once the sender has exited: reads what the line still holds (until it has been quiet
  // for a moment), stops the thread and hands over the result.
  ReceiveResult Finish();

 private:
  void Run();

  int fd_;
  bool record_;
  std::vector<StreamMatcher>* matchers_;
  ReceiveResult result_;
  std::atomic<bool> finish_{false};
  std::atomic<bool> watching_{false};
  clockid_t sender_clock_{};
  std::thread thread_;
};

}  // namespace bench
