// host_fault_test.cpp - the real mirravane program when its world fails under an upload: the
// remote program exits after N bytes, the pty's other end closes, the file stops being readable
// half-way; and `mirravane send` with names at and past the platform's limit.
//
// Each case checks the documented result: the exit status, exactly one line on stderr saying
// what failed, the bytes the remote side got (all before the fault, none invented), a bounded
// run time, and the line's settings as they were before the program opened it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <termios.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <fstream>
#include <functional>
#include <thread>

#include "child_run.h"
#include "pty_peer.h"
#include "reliability_util.h"

namespace reliability {
namespace {

using testsupport::ChildOptions;
using testsupport::ChildResult;
using testsupport::Collector;
using testsupport::HostProgram;
using testsupport::Lines;
using testsupport::PtyPeer;
using testsupport::RunChild;

constexpr int kBoundS = 30;  // no case may take longer; far more than any needs

// Whether a system call waits for a descriptor: a read, or the poll before a read of a pipe
// or a terminal (the host waits there, to keep the line going meanwhile).
bool Waits(long number) {
#ifdef SYS_ppoll_time64
  if (number == SYS_ppoll_time64) return true;
#endif
  return number == SYS_read || number == SYS_ppoll;
}

// Whether the process (its main thread) waits for the file, from /proc/PID/syscall.
bool WaitInRead(const std::atomic<pid_t>& pid, int timeout_ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < until) {
    if (pid != 0) {
      std::ifstream in("/proc/" + std::to_string(pid.load()) + "/syscall");
      long number = -1;
      if (in >> number && Waits(number)) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

class HostFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.ok());
    ini_ = dir_ / "user.ini";
    ScopedEnv env("USER_INI", ini_);
    ASSERT_TRUE(StoreSettings(0, 0));
  }
  void Settings(std::int32_t delay, bool echo) {
    ScopedEnv env("USER_INI", ini_);
    ASSERT_TRUE(StoreSettings(delay, echo ? 1 : 0));
  }
  ChildResult Run(std::vector<std::string> args, std::function<void(pid_t)> on_start = {}) {
    ChildOptions run;
    run.args = std::move(args);
    run.env = {"USER_INI=" + ini_};
    run.on_start = std::move(on_start);
    run.timeout_s = kBoundS;
    ChildResult r = RunChild(HostProgram(), run);
    EXPECT_FALSE(r.timed_out) << "no hang";
    return r;
  }

  TempDir dir_{"host-faults"};
  std::string ini_;
};

TEST_F(HostFaults, ARemoteThatExitsAfterNBytesEndsTheUploadWithTheLineReported) {
  struct Row {
    std::size_t n;
    std::int32_t delay;
    bool echo;
  };
  const Row rows[] = {{1, 0, false}, {50, 1, true}, {4096, 0, false}, {20000, 0, true}};
  const std::string content = NumberedText(64 * 1024, 5);
  const std::string wire = WireForm(content);
  const std::string file = dir_ / "up.txt";
  WriteFile(file, content);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.n);
    Settings(row.delay, row.echo);
    const std::string got = dir_ / ("got-" + std::to_string(row.n));
    const std::string command = "head -c " + std::to_string(row.n) + " > '" + got + "'";
    ChildResult r = Run({"--line", "exec-raw:" + command, "send", file});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(Lines(r.err), 1) << r.err;
    const std::string prefix = "mirravane: line failed after ";
    ASSERT_EQ(r.err.rfind(prefix, 0), 0u) << r.err;
    EXPECT_NE(r.err.find("the program ended (exit status 0)"), std::string::npos) << r.err;
    // The count is what the line took; the pty may take some bytes the program never read.
    const std::size_t sent = std::strtoull(r.err.c_str() + prefix.size(), nullptr, 10);
    EXPECT_GE(sent, row.n);
    EXPECT_LE(sent, row.n + 65536);
    EXPECT_EQ(ReadFile(got), wire.substr(0, row.n)) << "the remote got the file's first bytes";
  }
}

TEST_F(HostFaults, APtyWhoseOtherEndClosesEndsTheUploadWithTheDeviceReported) {
  const std::string content = NumberedText(4 << 20, 6);  // far more than the remote reads
  const std::string wire = WireForm(content);
  const std::string file = dir_ / "up.txt";
  WriteFile(file, content);
  for (std::size_t after : {std::size_t{1}, std::size_t{3000}}) {
    SCOPED_TRACE(after);
    PtyPeer peer;
    ASSERT_TRUE(peer.ok());
    std::string got;
    // The remote side reads `after` bytes, then hangs up.
    std::thread remote([&] {
      Collector c(peer.master());
      c.WaitFor(after, kBoundS * 1000);
      c.Stop();
      got = c.got();
      peer.Close();
    });
    ChildResult r = Run({"--line", peer.slave(), "send", file});
    remote.join();
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(Lines(r.err), 1) << r.err;
    EXPECT_EQ(r.err.rfind("mirravane: line failed after ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(peer.slave()), std::string::npos) << "names the line: " << r.err;
    EXPECT_GE(got.size(), after);
    EXPECT_EQ(got, wire.substr(0, got.size())) << "what arrived is the file's start";
  }
}

TEST_F(HostFaults, AFileThatFailsHalfWayIsReportedAsAReadErrorAndTheLineIsRestored) {
  // The file is a pty's slave: it delivers what the test writes to its master, and fails with
  // EIO once the master is closed, exactly as a device that goes away under a read does.
  PtyPeer line, file;
  ASSERT_TRUE(line.ok() && file.ok());
  termios before{};
  ASSERT_EQ(tcgetattr(line.master(), &before), 0);
  Settings(1, false);  // a pause after each byte: every byte goes out before the next read
  const std::string part = "print(1)\r\nprint(2)\n";
  const std::string wire = WireForm(part);
  std::atomic<pid_t> host{0};
  std::thread remote([&] {
    Collector c(line.master());
    EXPECT_EQ(write(file.master(), part.data(), part.size()), static_cast<ssize_t>(part.size()));
    c.WaitFor(wire.size());
    // Closed while the host waits for it, the pty fails the read with EIO (the host's poll
    // sees the hangup); closed before, a hung-up pty would read as an end of file. So wait
    // for the host to be waiting.
    EXPECT_TRUE(WaitInRead(host, kBoundS * 1000));
    file.Close();
    EXPECT_EQ(c.Finish(500), wire);
  });
  ChildResult r =
      Run({"--line", line.slave(), "send", file.slave()}, [&](pid_t pid) { host = pid; });
  remote.join();
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "mirravane: read error after " + std::to_string(wire.size()) +
                       " bytes: Input/output error\n");
  termios after{};
  ASSERT_EQ(tcgetattr(line.master(), &after), 0);
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0) << "the line's settings are back";
}

TEST_F(HostFaults, SendWithHostileNamesSendsTheWholeFileOrRefusesInOneLine) {
  const std::string base = dir_.path();
  // A Linux name whose platform name ("C:" and the name) has exactly n characters.
  auto name_of = [&](std::size_t n) {
    std::string name = base + "/";
    while (name.size() + 2 < n) name += (name.size() - base.size()) % 201 == 200 ? '/' : 'n';
    name.back() = 'n';
    return name;
  };
  auto create = [](const std::string& name, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(name).parent_path());
    WriteFile(name, bytes);
  };
  const std::string n259 = name_of(259), n260 = name_of(260), n4000 = name_of(4000);
  create(n259, "259\n");
  create(n260, "260\n");
  create(n4000, "4000\n");
  const std::string odd = base + "/with space/\xc3\xbcn\xc3\xaf \xe2\x9c\x93.txt";
  create(odd, "odd\n");
  const std::string back = base + "/back\\slash.txt";
  create(back, "back\n");
  std::string past_max = base + "/";
  while (past_max.size() < PATH_MAX + 10) past_max += "n/";
  past_max += "f.txt";

  struct Row {
    const char* what;
    std::string file;
    int status;
    std::string err;   // exactly, or the start when it ends in ": "
    std::string sent;  // what the line carried
  };
  const Row rows[] = {
      {"259 characters", n259, 0, "mirravane: sent 4 bytes of " + n259 + "\n", "259\r"},
      {"260 characters", n260, 1,
       "mirravane: cannot send " + n260 + ": the name is longer than 259 characters\n", ""},
      {"4000 characters", n4000, 1,
       "mirravane: cannot send " + n4000 + ": the name is longer than 259 characters\n", ""},
      {"past PATH_MAX", past_max, 1, "mirravane: cannot open " + past_max + ": ", ""},
      {"spaces and UTF-8", odd, 0, "mirravane: sent 4 bytes of " + odd + "\n", "odd\r"},
      {"a .. inside",
       base + "/with space/../with space/" + std::filesystem::path(odd).filename().string(), 0,
       "mirravane: sent 4 bytes of " + base + "/with space/../with space/" +
           std::filesystem::path(odd).filename().string() + "\n",
       "odd\r"},
      {"a backslash in the Linux name", back, 1,
       "mirravane: cannot send " + back +
           ": the name cannot be written with the platform's drives\n",
       ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    PtyPeer line;
    ASSERT_TRUE(line.ok());
    Collector remote(line.master());
    ChildResult r = Run({"--line", line.slave(), "send", row.file});
    EXPECT_EQ(r.status, row.status);
    // Exactly the message; a row ending in ": " names only how the line starts.
    const bool prefix_only = row.err.ends_with(": ");
    EXPECT_TRUE(prefix_only ? r.err.rfind(row.err, 0) == 0 : r.err == row.err)
        << r.err.substr(0, 300);
    EXPECT_EQ(Lines(r.err), 1);
    remote.WaitFor(row.sent.size(), 5000);
    EXPECT_EQ(remote.Finish(100), row.sent);
  }
}

TEST_F(HostFaults, UploadFoldersPastTheLimitAreRefusedInOneLineNeverShortened) {
  const std::string steps = dir_ / "steps.txt";
  WriteFile(steps, "expect-window \"File to send\"\nkey esc\n");
  auto folder_of = [&](std::size_t n) {
    std::string folder = dir_.path();
    while (folder.size() < n)
      folder += "/" + std::string(std::min<std::size_t>(200, n - folder.size()), 'u');
    std::filesystem::create_directories(folder);
    return folder;
  };
  const std::string f300 = folder_of(300), f4000 = folder_of(4000);
  const std::string back = dir_ / "b\\s";
  std::filesystem::create_directories(back);
  struct Row {
    const char* what;
    std::string folder;
    std::string err;
  };
  const Row rows[] = {
      // The dialog opens (the script presses Esc): the folder was taken.
      {"a plain folder", dir_.path(), "mirravane: no file chosen\n"},
      {"300 characters", f300, "mirravane: upload folder " + f300 + " is longer than "},
      {"4000 characters", f4000, "mirravane: upload folder " + f4000 + " is longer than "},
      {"a backslash", back, "mirravane: upload folder " + back + " contains a backslash"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ChildResult r = Run({"--upload-dir", row.folder, "send", "--script", steps});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind(row.err, 0), 0u) << r.err;
    EXPECT_EQ(Lines(r.err), 1) << r.err;
  }
}

}  // namespace
}  // namespace reliability
