// upload_soak.cpp - long uploads through the real mirravane and a real pty, with the remote side
// echoing every byte, flooding at full speed, or blocking on its own output; prints the figures
// (bytes/s, the host's CPU time and peak memory) and fails only on a wrong byte, a run that
// does not end, or memory that grows with the size of the upload.
//
// This program is the remote side: it holds the pty's master, mirravane has the slave as its
// serial device. Everything is checked as it streams (the upload against the file's wire form,
// mirravane's standard output against what the remote sent), so a 100 MiB run needs no 100 MiB
// buffers. By default each run uploads 1 MiB (256 KiB in the sanitizer build), a few seconds;
// MIRRAVANE_SOAK_FULL=1 uploads 100 MiB.
//
//   upload_soak echo|flood|flood-echo|blocked|sim
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "child_run.h"
#include "hermetic_home.h"
#include "pty_peer.h"
#include "reliability_util.h"

namespace reliability {
namespace {

using testsupport::ChildOptions;
using testsupport::ChildResult;
using testsupport::Collector;
using testsupport::HostProgram;
using testsupport::PtyPeer;
using testsupport::RunChild;

constexpr std::size_t kMiB = 1024 * 1024;

bool Full() {
  const char* full = std::getenv("MIRRAVANE_SOAK_FULL");
  return full != nullptr && std::string(full) == "1";
}

// A byte stream checked piece by piece against what it must be; remembers the first mismatch.
class Checked {
 public:
  explicit Checked(std::function<std::string(std::size_t)> next) : next_(std::move(next)) {}
  void Feed(std::string_view got) {
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < got.size(); ++i) {
      if (pos_ == want_.size()) {
        want_ = next_(65536);
        pos_ = 0;
        if (want_.empty()) {
          if (first_bad_ < 0) first_bad_ = static_cast<long long>(count_);
          extra_ += got.size() - i;
          return;
        }
      }
      if (got[i] != want_[pos_] && first_bad_ < 0) first_bad_ = static_cast<long long>(count_);
      ++pos_;
      ++count_;
    }
  }
  std::size_t count() const { return count_; }
  long long first_bad() const { return first_bad_; }
  std::size_t extra() const { return extra_; }

 private:
  std::function<std::string(std::size_t)> next_;
  std::mutex mutex_;
  std::string want_;
  std::size_t pos_ = 0;
  std::atomic<std::size_t> count_{0};
  long long first_bad_ = -1;
  std::size_t extra_ = 0;
};

// The wire form of a file, read and translated a block at a time (a CR held across blocks).
class WireReader {
 public:
  WireReader(const std::string& path, bool sim_echo)
      : in_(path, std::ios::binary), sim_(sim_echo) {}
  std::string Next(std::size_t n) {
    std::string out;
    while (out.size() < n) {
      char c;
      if (!in_.get(c)) {
        if (held_cr_) Emit(out, '\r');
        held_cr_ = false;
        break;
      }
      if (held_cr_) {
        held_cr_ = false;
        if (c != '\n') Emit(out, '\r');
      }
      if (c == '\r') {
        held_cr_ = true;
        continue;
      }
      Emit(out, c == '\n' ? '\r' : c);
    }
    return out;
  }

 private:
  void Emit(std::string& out, char c) {
    out += c;
    if (sim_ && c == '\r') out += '\n';  // the simulated device echoes CR as CR LF
  }
  std::ifstream in_;
  bool sim_;
  bool held_cr_ = false;
};

// The remote side's flood: numbered text, the same every time for a given size.
class Flood {
 public:
  explicit Flood(std::size_t total) : total_(total) {}
  std::string Next(std::size_t n) {
    n = std::min(n, total_ - made_);
    std::string out;
    while (out.size() < n) {
      if (line_.empty())
        line_ = "flood " + std::to_string(lines_++) + " abcdefghijklmnopqrstuvwxyz\n";
      const std::size_t take = std::min(n - out.size(), line_.size());
      out.append(line_, 0, take);
      line_.erase(0, take);
    }
    made_ += out.size();
    return out;
  }

 private:
  std::size_t total_, made_ = 0, lines_ = 0;
  std::string line_;
};

// Writes all of data to the non-blocking master; gives up once `done` is set (the host has
// ended and nobody reads the slave any more).
bool WriteAll(int fd, std::string_view data, const std::atomic<bool>& done) {
  while (!data.empty()) {
    const ssize_t n = write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      if (done) return false;
      pollfd p{fd, POLLOUT, 0};
      poll(&p, 1, 50);
      continue;
    }
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

long RssKib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return 0;
}

struct Scenario {
  const char* name;
  bool pty = true;  // false: the built-in simulated device
  bool plugin_echo = false;
  enum Remote { kEcho, kFlood, kBlocked, kNone } remote = kEcho;
  std::size_t upload = 0;
  std::size_t flood = 0;
};

int Run(const Scenario& s) {
  TempDir dir("upload-soak");
  if (!dir.ok()) return 2;
  const std::string ini = dir / "user.ini";
  {
    ScopedEnv env("USER_INI", ini);
    if (!StoreSettings(0, s.plugin_echo ? 1 : 0)) return 2;
  }
  const std::string file = dir / "up.txt";
  {
    std::ofstream out(file, std::ios::binary);
    for (std::size_t done = 0, i = 0; done < s.upload; ++i) {
      std::string piece = NumberedText(std::min<std::size_t>(kMiB, s.upload - done),
                                       static_cast<std::uint32_t>(i + 1));
      out.write(piece.data(), static_cast<long>(piece.size()));
      done += piece.size();
    }
  }
  WireReader wire_for_remote(file, false), wire_for_screen(file, !s.pty);
  Flood flood_made(s.flood), flood_expected(s.flood);
  Checked upload([&](std::size_t n) { return wire_for_remote.Next(n); });
  Checked screen([&](std::size_t n) {
    return s.remote == Scenario::kEcho || s.remote == Scenario::kNone ? wire_for_screen.Next(n)
                                                                      : flood_expected.Next(n);
  });

  PtyPeer peer;
  if (s.pty && !peer.ok()) return 2;
  // Non-blocking, so a remote thread that writes never outlives the host that stopped reading.
  if (s.pty) fcntl(peer.master(), F_SETFL, fcntl(peer.master(), F_GETFL) | O_NONBLOCK);
  std::atomic<bool> done{false};
  std::vector<std::thread> remote;
  if (s.pty && s.remote == Scenario::kEcho) {
    remote.emplace_back([&] {
      char buf[65536];
      while (!done) {
        pollfd p{peer.master(), POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        const ssize_t n = read(peer.master(), buf, sizeof buf);
        if (n < 0 && errno == EAGAIN) continue;
        if (n <= 0) return;
        upload.Feed({buf, static_cast<std::size_t>(n)});
        if (!WriteAll(peer.master(), {buf, static_cast<std::size_t>(n)}, done)) return;
      }
    });
  }
  if (s.pty && s.remote == Scenario::kFlood) {
    // A device that reads and writes independently, like a UART: one thread each way.
    remote.emplace_back([&] {
      char buf[65536];
      while (!done) {
        pollfd p{peer.master(), POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        const ssize_t n = read(peer.master(), buf, sizeof buf);
        if (n < 0 && errno == EAGAIN) continue;
        if (n <= 0) return;
        upload.Feed({buf, static_cast<std::size_t>(n)});
      }
    });
    remote.emplace_back([&] {
      // The host discards what arrived before it opened the line: talk once it has spoken.
      while (upload.count() == 0 && !done)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      for (std::string piece = flood_made.Next(65536); !piece.empty() && !done;
           piece = flood_made.Next(65536))
        if (!WriteAll(peer.master(), piece, done)) return;
    });
  }
  if (s.pty && s.remote == Scenario::kBlocked) {
    // One thread that blocks on its own output: while a write of its flood waits, it reads
    // nothing, so the host's writes stall until the host takes what the remote sends.
    remote.emplace_back([&] {
      char buf[65536];
      std::string piece = flood_made.Next(16384);
      while (!done) {
        if (!piece.empty() && upload.count() > 0) {
          if (!WriteAll(peer.master(), piece, done)) return;
          piece = flood_made.Next(16384);
        }
        pollfd p{peer.master(), POLLIN, 0};
        if (poll(&p, 1, piece.empty() || upload.count() == 0 ? 50 : 0) <= 0) continue;
        const ssize_t n = read(peer.master(), buf, sizeof buf);
        if (n < 0 && errno == EAGAIN) continue;
        if (n <= 0) return;
        upload.Feed({buf, static_cast<std::size_t>(n)});
      }
    });
  }

  // The host's memory, sampled against how far the upload has come.
  struct Sample {
    double progress;
    long rss_kib;
  };
  std::vector<Sample> samples;
  std::mutex samples_mutex;
  std::thread sampler;
  ChildOptions run;
  run.args = {"send", file};
  if (s.pty) run.args.insert(run.args.begin(), {"--line", peer.slave()});
  run.env = {"USER_INI=" + ini};
  run.timeout_s = Full() ? 3600 : 600;
  run.on_out = [&](std::string_view got) { screen.Feed(got); };
  run.on_start = [&](pid_t pid) {
    sampler = std::thread([&, pid] {
      while (!done) {
        const long rss = RssKib(pid);
        const std::size_t sent = s.pty ? upload.count() : screen.count();
        if (rss > 0) {
          std::lock_guard lock(samples_mutex);
          samples.push_back({static_cast<double>(sent) / static_cast<double>(s.upload), rss});
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });
  };
  ChildResult r = RunChild(HostProgram(), run);
  if (s.pty) {
    // What the remote still has on its way arrives; then the remote stops.
    for (std::size_t last = ~std::size_t{0}; last != upload.count();) {
      last = upload.count();
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  }
  done = true;
  for (std::thread& t : remote) t.join();
  if (sampler.joinable()) sampler.join();

  // Memory at a quarter of the way and near the end: flat means no growth with the upload.
  long early = 0, late = 0;
  for (const Sample& m : samples) {
    if (m.progress >= 0.2 && m.progress <= 0.3) early = std::max(early, m.rss_kib);
    if (m.progress >= 0.8 && m.progress < 1.0) late = std::max(late, m.rss_kib);
  }
  const std::size_t wire_size = s.pty ? upload.count() : 0;
  const double rate = static_cast<double>(s.upload) / r.seconds;
  std::printf(
      "soak %-10s %9zu bytes in %7.2f s = %8.0f bytes/s; host CPU %6.2f s (%3.0f%%); peak RSS "
      "%6.1f MiB; RSS at 25%% / 80-100%%: %.1f / %.1f MiB; screen %zu bytes; status %d\n",
      s.name, s.upload, r.seconds, rate, r.cpu_seconds, 100.0 * r.cpu_seconds / r.seconds,
      static_cast<double>(r.max_rss_kib) / 1024.0, static_cast<double>(early) / 1024.0,
      static_cast<double>(late) / 1024.0, screen.count(), r.status);

  int failures = 0;
  auto fail = [&](const std::string& what) {
    std::printf("FAILED: %s\n", what.c_str());
    ++failures;
  };
  if (r.timed_out) fail("the upload did not end");
  if (r.status != 0) fail("mirravane ended with status " + std::to_string(r.status) + ": " + r.err);
  if (s.pty) {
    WireReader count_wire(file, false);
    std::size_t expected = 0;
    for (std::string piece = count_wire.Next(kMiB); !piece.empty(); piece = count_wire.Next(kMiB))
      expected += piece.size();
    if (wire_size != expected || upload.first_bad() >= 0 || upload.extra() != 0)
      fail("the remote got " + std::to_string(wire_size) + " of " + std::to_string(expected) +
           " bytes, first wrong at " + std::to_string(upload.first_bad()));
  }
  // A remote that talks on after the upload is read only a short while after the last byte,
  // so the screen shows the start of its flood: in order, once, nothing missing within it.
  const bool talks_on = s.remote == Scenario::kFlood || s.remote == Scenario::kBlocked;
  const std::size_t screen_expected = talks_on ? s.flood : [&] {
    WireReader w(file, !s.pty);
    std::size_t n = 0;
    for (std::string piece = w.Next(kMiB); !piece.empty(); piece = w.Next(kMiB)) n += piece.size();
    return n;
  }();
  const bool screen_whole =
      talks_on ? screen.count() <= screen_expected : screen.count() == screen_expected;
  if (!screen_whole || screen.first_bad() >= 0 || screen.extra() != 0)
    fail("the screen showed " + std::to_string(screen.count()) + " of " +
         std::to_string(screen_expected) + " bytes the remote sent, first wrong at " +
         std::to_string(screen.first_bad()));
  // Growth with the upload, not noise: the host's buffers are bounded (64 KiB received, a few
  // KiB gathered for writing), so a quarter of the way and the end must look alike.
  constexpr long kFlatKib = 16 * 1024;
  if (early > 0 && late > early + kFlatKib)
    fail("memory grew from " + std::to_string(early) + " KiB to " + std::to_string(late) + " KiB");
  return failures == 0 ? 0 : 1;
}

}  // namespace
}  // namespace reliability

int main(int argc, char** argv) {
  testsupport::EnterHermeticHome();
  using reliability::Scenario;
  const std::string which = argc > 1 ? argv[1] : "";
  const bool full = reliability::Full();
#if defined(__SANITIZE_ADDRESS__)
  // Under the sanitizers each byte costs many times more; the point there is memory errors.
  const std::size_t size = full ? 100 * reliability::kMiB : reliability::kMiB / 4;
#else
  const std::size_t size = (full ? 100 : 1) * reliability::kMiB;
#endif
  Scenario s{};
  if (which == "echo") {
    s = {"echo", true, true, Scenario::kEcho, size, 0};
  } else if (which == "flood") {
    s = {"flood", true, false, Scenario::kFlood, size, size};
  } else if (which == "flood-echo") {
    s = {"flood-echo", true, true, Scenario::kFlood, size, size};
  } else if (which == "blocked") {
    // The host's stalls pace this one (a few KiB per stall), so it stays small.
    s = {"blocked",          true,      false,
         Scenario::kBlocked, 64 * 1024, full ? 2 * reliability::kMiB : 160 * 1024};
  } else if (which == "sim") {
    // Past the simulated device's 16 MiB echo store in the full run, with nothing draining it.
    s = {"sim", false, false, Scenario::kNone, full ? 24 * reliability::kMiB : size, 0};
  } else {
    std::fprintf(stderr, "usage: upload_soak echo|flood|flood-echo|blocked|sim\n");
    return 2;
  }
  return reliability::Run(s);
}
