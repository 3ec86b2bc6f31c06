// send_test.cpp - uploads end to end through the real mirravane: a real pty as the device, a
// program on a pty as the remote side, the built-in device, Ctrl-C and a peer that goes away;
// remotes that stop reading or never stop talking, signals, outputs the kernel refuses, files
// without a name of their own or that shrink, a profile that stores nothing, a plug-in that
// stops with a reason, and a new pty that waits for its program.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <os2.h>
#include <os2ext.h>

#include "child_run.h"
#include "host_process.h"
#include "line/line.h"
#include "private_disk.h"
#include "pty_peer.h"

namespace hosttest {
namespace {

using Clock = std::chrono::steady_clock;

class SendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/mirravane-send-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    ini_ = "USER_INI=" + dir_ + "/user.ini";
    std::filesystem::create_directories(dir_ + "/home/.config");
    std::filesystem::create_directory(dir_ + "/locks");
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // The plug-in's settings, stored where its pipInit loads them.
  void StoreSettings(int32_t delay, uint32_t echo) {
    setenv("USER_INI", (dir_ + "/user.ini").c_str(), 1);
    unsigned char block[12] = {};
    std::memcpy(block, &delay, 4);
    std::memcpy(block + 4, &echo, 4);
    ASSERT_TRUE(
        PrfWriteProfileData(HINI_USERPROFILE, "Mirravane PIPs", "Ascii by T.Wendlow", block, 12));
    unsetenv("USER_INI");
  }
  std::string File(const std::string& name, const std::string& content) {
    std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The real program (or, with a shell first, a command line around it), the way RunHost
  // runs it, with the figures of testsupport's runner.
  testsupport::ChildResult Run(std::vector<std::string> args, int sig = 0, int after_ms = 0,
                               std::function<void(std::string_view)> on_err = {}) {
    testsupport::ChildOptions run;
    run.args = std::move(args);
    run.env = Env();
    run.timeout_s = 30;
    run.signal = sig;
    run.signal_after_ms = after_ms;
    run.on_err = std::move(on_err);
    return testsupport::RunChild(testsupport::HostProgram(), run);
  }
  // The user profile, the home and configuration folders and the lock folder, all the test's.
  std::vector<std::string> Env() const {
    return {ini_, "HOME=" + dir_ + "/home", "XDG_CONFIG_HOME=" + dir_ + "/home/.config",
            "MIRRAVANE_LOCK_DIR=" + dir_ + "/locks"};
  }
  std::string dir_, ini_;
};

std::string LastLine(const std::string& text) {
  std::size_t end = text.size() > 0 && text.back() == '\n' ? text.size() - 1 : text.size();
  std::size_t start = text.rfind('\n', end == 0 ? 0 : end - 1);
  return text.substr(start == std::string::npos ? 0 : start + 1, end - (start + 1));
}

// A TCP console server that accepts one connection and never reads from it.
class DeafServer {
 public:
  DeafServer() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        listen(listener_, 1) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      return;
    port_ = ntohs(a.sin_port);
  }
  ~DeafServer() { close(listener_); }
  std::string line() const { return "tcp:127.0.0.1:" + std::to_string(port_); }

 private:
  int listener_ = -1;  // the kernel completes the connection; nobody ever accepts or reads
  int port_ = 0;
};

using testsupport::PtyPeer;  // the host opens its slave as its serial device

TEST_F(SendTest, BytesArriveAsTheFileWithLineFeedsAsCarriageReturnsPacedByTheDelay) {
  StoreSettings(5, 0);
  std::string content = "print(1)\nx = 'a\tb'\r\n\n";
  std::string file = File("up.py", content);
  PtyPeer peer;
  std::string got;
  std::vector<Clock::time_point> arrivals;
  std::thread reader([&] {
    auto deadline = Clock::now() + std::chrono::seconds(30);
    while (got.size() < content.size() - 1 && Clock::now() < deadline) {
      pollfd p{peer.master(), POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char buf[64];
      ssize_t n = read(peer.master(), buf, sizeof buf);
      if (n <= 0) break;
      for (ssize_t i = 0; i < n; ++i) arrivals.push_back(Clock::now());
      got.append(buf, static_cast<std::size_t>(n));
    }
  });
  Result r = RunHost({"--line", peer.slave(), "send", file}, {ini_});
  reader.join();
  ASSERT_EQ(r.status, 0) << r.err;
  // Text mode reads CR LF as LF, and every LF goes out as CR.
  EXPECT_EQ(got, "print(1)\rx = 'a\tb'\r\r");
  ASSERT_EQ(arrivals.size(), got.size());
  // The stamps are taken when this reader wakes, so the first one may be late by the
  // reader's own wake-up; 2 ms of slack covers that and still catches one pause too few
  // or every pause a millisecond short.
  EXPECT_GE(arrivals.back() - arrivals.front(),
            std::chrono::milliseconds(5 * (static_cast<int>(got.size()) - 1) - 2))
      << "no pause shorter than the delay";
  // The file's own bytes are counted; the line got one fewer (CR LF read as one LF).
  EXPECT_NE(r.err.find("mirravane: sent 21 bytes of " + file + " (20 bytes on the line)\n"),
            std::string::npos)
      << r.err;
}

TEST_F(SendTest, BinaryKeepsCarriageReturnLineFeedAsTwoCarriageReturns) {
  StoreSettings(0, 0);
  PtyPeer peer;
  std::string file = File("crlf.txt", "a\r\nb");
  Result r = RunHost({"--line", peer.slave(), "--binary", "send", file}, {ini_});
  ASSERT_EQ(r.status, 0) << r.err;
  // The bytes lie in the pty's buffer, but a read may return them in parts.
  std::string got;
  char buf[16];
  ssize_t n;
  while (got.size() < 4 && (n = read(peer.master(), buf, sizeof buf)) > 0)
    got.append(buf, static_cast<std::size_t>(n));
  EXPECT_EQ(got, "a\r\rb");
}

TEST_F(SendTest, EchoFromTheRemoteReachesTheScreen) {
  StoreSettings(1, 1);
  std::string file = File("echo.txt", "hi\nthere\n");
  // The remote program answers every line it reads (lines end in CR on the wire).
  Result r = RunHost(
      {"--line", "exec-raw:perl -e '$/=\"\\r\"; $|=1; while(<STDIN>){chomp; print \"got:$_\\n\"}'",
       "send", file},
      {ini_});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("got:hi"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("got:there"), std::string::npos) << r.out;
}

TEST_F(SendTest, TheBuiltInDeviceEchoesWhatItGets) {
  StoreSettings(0, 1);
  Result r = RunHost({"send", File("a.txt", "one\ntwo\n")}, {ini_});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "one\r\ntwo\r\n");
}

TEST_F(SendTest, FailuresAreReportedInOneLine) {
  StoreSettings(1, 0);
  std::string big = File("big.txt", std::string(3000, 'x'));
  struct Row {
    std::vector<std::string> args;
    std::string message;
  };
  const Row rows[] = {
      {{"--line", "exec-raw:head -c 50 >/dev/null", "send", big},
       "mirravane: line failed after "},  // the pty may hold a few more
      {{"send", dir_ + "/missing.txt"}, "mirravane: cannot open " + dir_ + "/missing.txt: "},
      {{"send", dir_}, "mirravane: cannot open "},
      {{"--line", "tcp:127.0.0.1:1", "send", big}, "mirravane: "},
      {{"--line", "/nonexistent/tty", "send", big}, "mirravane: "},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args[row.args.size() - 1]);
    auto start = Clock::now();
    Result r = RunHost(row.args, {ini_}, 30);
    EXPECT_NE(r.status, 0);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(20)) << "no hang";
    EXPECT_EQ(r.err.rfind(row.message, 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
}

TEST_F(SendTest, CtrlCCancelsLikeTheCancelButton) {
  StoreSettings(20, 0);
  std::string big = File("slow.txt", std::string(500, 'y'));
  // The upload lasts 10 s; 1.5 s in, the program is past its start-up even on a loaded machine.
  Result r = RunHostWithSignal({"send", big}, {ini_}, SIGINT, 1500);
  EXPECT_EQ(r.status, 130) << r.err;
  EXPECT_NE(r.err.find("mirravane: upload cancelled after "), std::string::npos) << r.err;
}

TEST_F(SendTest, AnUploadIntoARemoteThatStopsReadingEndsOnCtrlCOrSigterm) {
  StoreSettings(0, 0);
  const std::string big = File("big.txt", std::string(4 << 20, 'b'));
  const std::string fifo = dir_ + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  DeafServer deaf;
  PtyPeer unread;  // a device whose other side never reads
  struct Row {
    const char* name;
    std::vector<std::string> args;
  };
  const Row rows[] = {
      {"a program that never reads", {"--line", "exec-raw:sleep 60", "send", big}},
      {"a TCP server that never reads", {"--line", deaf.line(), "send", big}},
      {"a device nobody reads", {"--line", unread.slave(), "send", big}},
      {"a new pty with nothing attached", {"--line", "pty", "--wait", "60", "send", big}},
      {"a FIFO with no writer", {"send", fifo}},
  };
  for (const Row& row : rows) {
    for (int sig : {SIGINT, SIGTERM}) {
      SCOPED_TRACE(std::string(row.name) + (sig == SIGINT ? ", Ctrl-C" : ", SIGTERM"));
      testsupport::ChildResult r = Run(row.args, sig, 1500);  // well past the start
      EXPECT_LT(r.seconds, 10) << "ended soon after the signal";
      EXPECT_EQ(r.status, 128 + sig) << r.err;
      const std::string last = LastLine(r.err);
      const std::string cancelled = sig == SIGINT ? "mirravane: upload cancelled after "
                                                  : "mirravane: stopped by SIGTERM after ";
      EXPECT_TRUE(last.rfind(cancelled, 0) == 0 ||
                  last.rfind("mirravane: cancelled while waiting for a program", 0) == 0)
          << r.err;
    }
  }
}

TEST_F(SendTest, SendEndsWhileTheRemoteKeepsTalkingAndWritesWhatItSaid) {
  // A second of upload (50 bytes, 20 ms each): the remote has long begun to talk by its end.
  const std::string lines = File("lines.txt", std::string(49, 'l') + "\n");
  // Each reads what it is sent (what a program leaves unread fails the upload) and talks on.
  const std::string ticks =
      "exec-raw:sh -c 'while :; do echo tick; sleep 0.05; done & exec cat >/dev/null'";
  const std::string yes = "exec-raw:yes & exec cat >/dev/null";
  struct Row {
    const char* name;
    std::string line;
    bool echo;
    const char* said;  // what the output starts with
  };
  const Row rows[] = {
      {"ticks, echo on", ticks, true, "tick\n"},
      {"ticks, echo off", ticks, false, "tick\n"},
      {"yes, echo on", yes, true, "y\n"},
      {"yes, echo off", yes, false, "y\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    StoreSettings(20, row.echo ? 1 : 0);
    testsupport::ChildResult r = Run({"--line", row.line, "send", lines});
    EXPECT_LT(r.seconds, 10) << "ends however chatty the remote is";
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "mirravane: sent 50 bytes of " + lines + "\n");
    EXPECT_EQ(r.out.rfind(row.said, 0), 0u) << r.out.substr(0, 40);
  }
  const std::string small = File("small.txt", "one\ntwo\n");
  // A signal while the echo is read ends it at once, with what came written and the reason.
  StoreSettings(0, 1);
  for (int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(sig);
    testsupport::ChildResult r = Run({"--line", "exec-raw:yes", "send", small}, sig, 1000);
    EXPECT_LT(r.seconds, 10);
    EXPECT_EQ(r.status, 128 + sig) << r.err;
    EXPECT_EQ(r.err, "mirravane: sent 8 bytes of " + small + "; stopped by " +
                         (sig == SIGINT ? "SIGINT" : "SIGTERM") + " while the echo was read\n");
    EXPECT_EQ(r.out.rfind("y", 0), 0u) << "what was received is written out";
  }
}

TEST_F(SendTest, ASignalWritesOutWhatWasReceivedAndPutsTheLineBack) {
  std::string said = "ANSWER 1\r\n";
  for (int b = 0; b < 256; ++b) said += static_cast<char>(b);
  const std::string slow = File("slow.txt", std::string(500, 's'));  // 10 s at 20 ms a byte
  const std::string log = dir_ + "/session.log";
  struct Row {
    int sig;
    bool echo;
    int status;
    const char* err;
  };
  const Row rows[] = {
      {SIGTERM, false, 143, "mirravane: stopped by SIGTERM after "},
      {SIGTERM, true, 143, "mirravane: stopped by SIGTERM after "},
      {SIGHUP, false, 129, "mirravane: stopped by SIGHUP after "},
      {SIGINT, true, 130, "mirravane: upload cancelled after "},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.sig) + (row.echo ? " echo" : ""));
    StoreSettings(20, row.echo ? 1 : 0);
    std::filesystem::remove(log);
    PtyPeer device;
    termios before{};
    ASSERT_EQ(tcgetattr(device.master(), &before), 0);
    std::atomic<bool> stop{false};
    std::atomic<pid_t> host{0};
    // The remote answers once the upload has begun; ten bytes later the signal comes.
    std::thread remote([&] {
      char buf[256];
      std::size_t got = 0;
      bool answered = false, signalled = false;
      while (!stop) {
        pollfd p{device.master(), POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) continue;
        ssize_t n = read(device.master(), buf, sizeof buf);
        if (n <= 0) return;
        got += static_cast<std::size_t>(n);
        if (!answered) answered = write(device.master(), said.data(), said.size()) > 0;
        if (got > 10 && !signalled && host != 0) signalled = kill(host, row.sig) == 0;
      }
    });
    testsupport::ChildOptions run;
    run.args = {"--line", device.slave(), "--log", log, "send", slow};
    run.env = Env();
    run.timeout_s = 30;
    run.on_start = [&](pid_t pid) { host = pid; };
    testsupport::ChildResult r = testsupport::RunChild(testsupport::HostProgram(), run);
    stop = true;
    remote.join();
    EXPECT_EQ(r.status, row.status) << r.err;
    EXPECT_EQ(r.err.rfind(row.err, 0), 0u) << r.err;
    EXPECT_EQ(testsupport::Lines(r.err), 1) << r.err;
    EXPECT_EQ(r.out, said) << "everything received reaches standard output";
    EXPECT_EQ(Read(log), said) << "and the log, byte for byte";
    termios after{};
    ASSERT_EQ(tcgetattr(device.master(), &after), 0);
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0) << "the line's settings are back";
  }
}

TEST_F(SendTest, EchoThatCannotBeWrittenIsSaidOnceAndFailsTheCommand) {
  StoreSettings(0, 1);
  const std::string small = File("small.txt", "one\ntwo\nthird no newline");
  struct Row {
    const char* name;
    std::string command;
    const char* reason;
  };
  const Row rows[] = {
      {"a full disk", "\"$M\" send \"$1\" > /dev/full", "No space left on device"},
      {"a closed output", "\"$M\" send \"$1\" >&-", "Bad file descriptor"},
      {"a reader that went away",
       "\"$M\" --line 'exec:yes & exec cat >/dev/null' send \"$1\" | head -c 100 > /dev/null; "
       "exit ${PIPESTATUS[0]}",
       "Broken pipe"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    testsupport::ChildOptions run;
    run.args = {"-c", "M=\"$0\"; shift; " + row.command, testsupport::HostProgram(), "-", small};
    run.env = Env();
    run.timeout_s = 30;
    testsupport::ChildResult r = testsupport::RunChild("/bin/bash", run);
    EXPECT_LT(r.seconds, 10) << "never spins on a broken output";
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err, std::string("mirravane: the echo cannot be written to standard output: ") +
                         row.reason + "\nmirravane: sent 24 bytes of " + small + "\n");
  }
}

// Standard output is a pipe nobody reads while the remote talks without end: the echo waits
// for it, and Ctrl-C or SIGTERM still ends the upload at once through the usual way out.
TEST_F(SendTest, AnOutputNobodyReadsHoldsTheUploadOnlyUntilAStop) {
  StoreSettings(0, 1);
  const std::string big = File("big.txt", std::string(1 << 20, 'o') + "\n");
  const std::string fifo = dir_ + "/unread";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(sig == SIGINT ? "Ctrl-C" : "SIGTERM");
    testsupport::ChildOptions run;
    // The program's output goes to a reader that never reads; the signal goes to the program.
    run.args = {"-c",
                "exec 3<>\"$2\"; \"$0\" --line exec-raw:yes send \"$1\" >\"$2\" & p=$!; "
                "sleep 1.5; kill -" +
                    std::to_string(sig) + " $p; wait $p",
                testsupport::HostProgram(), big, fifo};
    run.env = Env();
    run.timeout_s = 30;
    testsupport::ChildResult r = testsupport::RunChild("/bin/bash", run);
    EXPECT_LT(r.seconds, 10) << "ended soon after the signal";
    EXPECT_EQ(r.status, 128 + sig) << r.err;
    const std::string last = LastLine(r.err);
    EXPECT_EQ(last.rfind(sig == SIGINT ? "mirravane: upload cancelled after "
                                       : "mirravane: stopped by SIGTERM after ",
                         0),
              0u)
        << r.err;
  }
}

TEST_F(SendTest, StandardInputPipesAndFifosAreSent) {
  StoreSettings(0, 0);
  const std::string fifo = dir_ + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct Row {
    const char* name;
    std::string command;
    std::string err;  // the start of the one line
  };
  const Row rows[] = {
      {"-", "printf 'a\\nb\\n' | \"$M\" --line \"$1\" send -",
       "mirravane: sent 4 bytes of standard input\n"},
      {"/dev/stdin", "printf 'a\\nb\\n' | \"$M\" --line \"$1\" send /dev/stdin",
       "mirravane: sent 4 bytes of /dev/stdin\n"},
      {"a process substitution", "\"$M\" --line \"$1\" send <(printf 'a\\nb\\n')",
       "mirravane: sent 4 bytes of /dev/fd/"},
      {"a FIFO", "(printf 'a\\nb\\n' > \"$2\" &) ; \"$M\" --line \"$1\" send \"$2\"",
       "mirravane: sent 4 bytes of " + fifo + "\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    PtyPeer device;
    testsupport::Collector remote(device.master());
    testsupport::ChildOptions run;
    run.args = {
        "-c", "M=\"$0\"; shift; " + row.command, testsupport::HostProgram(), "-", device.slave(),
        fifo};
    run.env = Env();
    run.timeout_s = 30;
    testsupport::ChildResult r = testsupport::RunChild("/bin/bash", run);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.rfind(row.err, 0), 0u) << r.err;
    remote.WaitFor(4, 5000);
    EXPECT_EQ(remote.Finish(100), "a\rb\r");
  }
}

TEST_F(SendTest, AFileThatShrinksWhileItIsSentIsReportedAndOneThatGrowsIsSentAsRead) {
  StoreSettings(0, 0);
  std::string content;
  for (int i = 0; content.size() < 108894; ++i) content += "line " + std::to_string(i) + "\n";
  content.resize(108894);
  struct Row {
    const char* name;
    bool shrink;
  };
  for (const Row& row : {Row{"shrinks", true}, Row{"grows", false}}) {
    SCOPED_TRACE(row.name);
    const std::string file = File("changing.txt", content);
    PtyPeer device;  // read only once the file has changed: meanwhile the upload waits
    std::unique_ptr<testsupport::Collector> remote;
    std::thread change([&] {
      pollfd sent{device.master(), POLLIN, 0};  // the file is open and its bytes go out
      EXPECT_EQ(poll(&sent, 1, 20000), 1);
      if (row.shrink)
        EXPECT_EQ(truncate(file.c_str(), 16384), 0);
      else
        std::ofstream(file, std::ios::binary | std::ios::app) << std::string(1000, 'g');
      remote = std::make_unique<testsupport::Collector>(device.master());
    });
    testsupport::ChildResult r = Run({"--line", device.slave(), "send", file});
    change.join();
    std::string got = remote->Finish(100);
    if (row.shrink) {
      EXPECT_EQ(r.status, 1) << r.err;
      const std::string start = "mirravane: the file ended after ";
      ASSERT_EQ(r.err.rfind(start, 0), 0u) << r.err;
      EXPECT_NE(r.err.find(" of 108894 bytes\n"), std::string::npos) << r.err;
      std::size_t read = std::strtoull(r.err.c_str() + start.size(), nullptr, 10);
      EXPECT_LT(read, content.size());
      std::string wire = content.substr(0, read);
      std::replace(wire.begin(), wire.end(), '\n', '\r');
      EXPECT_EQ(got, wire) << "what was read went out, nothing invented";
    } else {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err.rfind("mirravane: sent ", 0), 0u) << r.err;
      EXPECT_GE(got.size(), content.size());
    }
  }
}

TEST_F(SendTest, SetupThatStoresNothingSaysWhyAndFails) {
  const std::string folder = dir_ + "/a-folder.ini";
  std::filesystem::create_directory(folder);
  {
    // The platform layer must report a failed write; until it does there is nothing to see.
    setenv("USER_INI", folder.c_str(), 1);
    OS2PROFILEWRITE before{}, after{};
    Os2QueryProfileWrite(&before);
    char byte = 1;
    PrfWriteProfileData(HINI_USERPROFILE, "probe", "probe", &byte, 1);
    Os2QueryProfileWrite(&after);
    unsetenv("USER_INI");
    if (after.cWrites == before.cWrites)
      GTEST_SKIP() << "the platform layer does not report its profile writes yet";
  }
  const std::string steps = File("steps.txt",
                                 "expect-window \"ASCII Upload Options\"\nclear 202\n"
                                 "type 202 \"42\"\npress 1\n");
  const std::string garbage = File("garbage.ini", std::string("\x01\x02 not a profile [[[\n", 22));
  const std::string dangling = dir_ + "/dangling.ini";
  ASSERT_EQ(symlink((dir_ + "/no/such/folder/user.ini").c_str(), dangling.c_str()), 0);
  struct Row {
    const char* name;
    std::string profile;
  };
  const Row rows[] = {{"a folder", folder},
                      {"a file that cannot be parsed", garbage},
                      {"a dangling link", dangling}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    testsupport::ChildOptions run;
    run.args = {"setup", "--script", steps};
    run.env = {"USER_INI=" + row.profile};
    testsupport::ChildResult r = testsupport::RunChild(testsupport::HostProgram(), run);
    run.args = {"info"};
    testsupport::ChildResult info = testsupport::RunChild(testsupport::HostProgram(), run);
    // Either it was stored, and the next run sees it, or the person is told, in one line.
    if (r.status == 0) {
      EXPECT_NE(info.out.find("               Delay = 042\n"), std::string::npos) << info.out;
    } else {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err.rfind("mirravane: the settings were not stored: ", 0), 0u) << r.err;
      EXPECT_EQ(testsupport::Lines(r.err), 1) << r.err;
    }
  }
}

TEST_F(SendTest, APluginThatStopsWithAReasonMakesItTheOutcome) {
  const std::string pip = std::string(MIRRAVANE_BINARY_DIR) + "/tests/host/stoppip.so";
  const std::string file = File("lines.txt", "print(1)\nprint(2)\n");
  PtyPeer device;
  testsupport::Collector remote(device.master());
  testsupport::ChildResult r = Run({"--pip", pip, "--line", device.slave(), "send", file});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "mirravane: no prompt within 100 ms after line 1 \\x1b[2J\n");
  remote.WaitFor(9, 5000);
  EXPECT_EQ(remote.Finish(100), "print(1)\r");
}

// A plug-in that waits on the line through the timed read, while the remote never stops
// talking: every read finds a byte, and still Ctrl-C ends the upload as a cancel.
TEST_F(SendTest, ATimedReadOnARemoteThatNeverStopsTalkingStillSeesCtrlC) {
  const std::string file = File("lines.txt", "print(1)\nprint(2)\n");
  testsupport::ChildResult r =
      Run({"--pip", "Line", "--line", "exec-raw:yes", "send", file}, SIGINT, 1000);
  EXPECT_LT(r.seconds, 10);
  EXPECT_EQ(r.status, 130) << r.err;
  EXPECT_EQ(LastLine(r.err).rfind("mirravane: upload cancelled after ", 0), 0u) << r.err;
}

// What the device dropped follows the cause once, whatever the cause: an upload that went out
// whole, or a plug-in's own reason, given word for word.
TEST_F(SendTest, ASlowDeviceThatDropsCharactersFailsTheUpload) {
  std::string why;
  if (!mirravane::ParseLineChoice("sim:fifo=4,char=2ms", {}, &why))
    GTEST_SKIP() << "the simulated device has no input buffer yet: " << why;
  StoreSettings(0, 0);
  const std::string pip = std::string(MIRRAVANE_BINARY_DIR) + "/tests/host/stoppip.so";
  const std::string fast = File("fast.txt", std::string(200, 'f'));
  struct Row {
    std::vector<std::string> args;
    std::string cause;
  };
  const Row rows[] = {
      {{"send", fast}, "mirravane: sent 200 bytes of " + fast},
      {{"--pip", pip, "send", fast}, "mirravane: no prompt within 100 ms after line 1 \\x1b[2J"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.cause);
    std::vector<std::string> args = {"--line", "sim:fifo=4,char=2ms"};
    args.insert(args.end(), row.args.begin(), row.args.end());
    testsupport::ChildResult r = Run(args);
    EXPECT_EQ(r.status, 1) << r.err;
    const std::regex outcome(
        std::regex_replace(row.cause, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
        "; the device dropped [1-9][0-9]* characters?\n");
    EXPECT_TRUE(std::regex_match(r.err, outcome)) << r.err;
  }
}

TEST_F(SendTest, SendOnANewPtyWaitsForAProgramToAttach) {
  {
    std::string why;
    mirravane::LineChoice pty;
    pty.kind = mirravane::LineKind::kPty;
    std::unique_ptr<mirravane::Line> probe = mirravane::OpenLine(pty, &why);
    ASSERT_TRUE(probe) << why;
    if (probe->PeerAttached()) GTEST_SKIP() << "the pty line cannot tell whether a peer is there";
  }
  StoreSettings(0, 0);
  const std::string file = File("up.txt", "attach\n");
  // Nobody comes.
  testsupport::ChildResult r = Run({"--line", "pty", "--wait", "1", "send", file});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("waiting up to 1 s (Ctrl-C cancels)\n"), std::string::npos) << r.err;
  EXPECT_EQ(LastLine(r.err).rfind("mirravane: no program attached to /dev/pts/", 0), 0u) << r.err;
  EXPECT_NE(r.err.find(" within 1 s\n"), std::string::npos) << r.err;
  EXPECT_EQ(testsupport::Lines(r.err), 2) << r.err;
  // Ctrl-C while it waits.
  r = Run({"--line", "pty", "--wait", "60", "send", file}, SIGINT, 1000);
  EXPECT_EQ(r.status, 130);
  EXPECT_EQ(LastLine(r.err).rfind("mirravane: cancelled while waiting for a program to attach", 0),
            0u)
      << r.err;
  // A program attaches once told where, and gets the file.
  std::string got;
  std::thread program;
  std::string seen;
  r = Run({"--line", "pty", "--wait", "20", "send", file}, 0, 0, [&](std::string_view err) {
    seen += err;
    std::size_t at = seen.find("attach a program to ");
    std::size_t end = seen.find(';', at);
    if (program.joinable() || at == std::string::npos || end == std::string::npos) return;
    std::string path = seen.substr(at + 20, end - at - 20);
    program = std::thread([path, &got] {
      int fd = open(path.c_str(), O_RDWR | O_NOCTTY);
      if (fd < 0) return;
      termios t{};
      tcgetattr(fd, &t);
      cfmakeraw(&t);
      tcsetattr(fd, TCSANOW, &t);
      // It reads only after the echo's quiet gap: the send waits for it, since what is left
      // unread in a pty is lost when the line closes.
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      testsupport::Collector c(fd);
      c.WaitFor(7, 10000);
      got = c.Finish(100);
      close(fd);
    });
  });
  if (program.joinable()) program.join();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(got, "attach\r");
}

// The peer of a new pty leaves while the upload goes on: the rest would go to nobody, so the
// upload fails, saying how much went out, whether the peer read some or none of it.
TEST_F(SendTest, APtyPeerThatLeavesDuringTheUploadFailsIt) {
  StoreSettings(0, 0);
  const std::string big = File("big.txt", std::string(1 << 20, 'p'));  // far beyond the pty
  for (std::size_t reads : {std::size_t{0}, std::size_t{5000}}) {
    SCOPED_TRACE("the peer reads " + std::to_string(reads) + " bytes");
    std::thread program;
    std::string seen;
    testsupport::ChildResult r =
        Run({"--line", "pty", "--wait", "20", "send", big}, 0, 0, [&](std::string_view err) {
          seen += err;
          std::size_t at = seen.find("attach a program to ");
          std::size_t end = seen.find(';', at);
          if (program.joinable() || at == std::string::npos || end == std::string::npos) return;
          std::string path = seen.substr(at + 20, end - at - 20);
          program = std::thread([path, reads] {
            int fd = open(path.c_str(), O_RDWR | O_NOCTTY);
            if (fd < 0) return;
            pollfd p{fd, POLLIN, 0};
            poll(&p, 1, 10000);  // the upload has begun
            char buf[4096];
            for (std::size_t got = 0; got < reads;) {
              ssize_t n = read(fd, buf, std::min(sizeof buf, reads - got));
              if (n <= 0) break;
              got += static_cast<std::size_t>(n);
            }
            close(fd);
          });
        });
    if (program.joinable()) program.join();
    EXPECT_EQ(r.status, 1) << r.err;
    const std::string last = LastLine(r.err);
    EXPECT_EQ(last.rfind("mirravane: line failed after ", 0), 0u) << r.err;
    EXPECT_NE(last.find(": the peer closed pty /dev/pts/"), std::string::npos) << r.err;
  }
}

TEST_F(SendTest, TheLogStopsOnAFullDiskAndTheUploadGoesOn) {
  std::filesystem::create_directory(dir_ + "/disk");
  testsupport::PrivateDisk disk(dir_ + "/disk", 64 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << "no private tmpfs here (" << disk.why() << ")";
  ASSERT_TRUE(disk.Fill());
  StoreSettings(0, 1);
  const std::string log = dir_ + "/disk/session.log";
  const std::string file = File("up.txt", std::string(3000, 'u') + "\n");
  testsupport::ChildResult r = Run({"--log", log, "send", file});  // the built-in device echoes
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "mirravane: the log stopped: " + log + ": No space left on device\n" +
                       "mirravane: sent 3001 bytes of " + file + "\n");
  EXPECT_EQ(r.out.size(), 3002u) << "the echo still reaches the screen";
}

// A program on an exec: line gets to read and run the whole file before the send ends (it would
// be ended with the line and lose what it had not read); one that exits after reading all of it
// leaves the upload sent and says how it ended; what it leaves unread fails the upload.
TEST_F(SendTest, AnExecProgramReadsTheWholeFileBeforeTheSendEnds) {
  StoreSettings(0, 0);
  std::string twenty;
  for (int i = 1; i <= 20; ++i) twenty += "line " + std::to_string(i) + "\n";
  const std::string lines = File("lines20.txt", twenty);
  const std::string two = File("two.txt", "x\ny\n");
  const std::string three = File("three.txt", "x\ny\nz\n");
  const std::string got = dir_ + "/got";
  const std::string kPlenty = "30000";  // ms: far more than the readers need, however busy
  struct Row {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string err;     // the whole of it; "PREFIX*" for its start
    std::string stored;  // what the program stored in got
  };
  const Row rows[] = {
      {"a slow reader",
       {"--exec-wait", kPlenty, "--line",
        "exec:while read l; do echo \"$l\" >> " + got + "; sleep 0.1; done", "send", lines},
       0,
       "mirravane: sent " + std::to_string(twenty.size()) + " bytes of " + lines + "\n",
       twenty},
      {"a reader that starts late",
       {"--exec-wait", kPlenty, "--line", "exec-raw:sleep 1; cat > " + got, "send", two},
       0,
       "mirravane: sent 4 bytes of " + two + "\n",
       "x\ry\r"},
      {"a program that ends once it read everything",
       {"--line", "exec:sh -c 'read a; read b; echo \"$a$b\" > " + got + "'", "send", two},
       0,
       "mirravane: exec: sh -c 'read a; read b; echo \"$a$b\" > " + got +
           "': the program ended (exit status 0)\nmirravane: sent 4 bytes of " + two + "\n",
       "xy\n"},
      {"a reader slower than --exec-wait",
       {"--exec-wait", "300", "--line", "exec:while read l; do sleep 1; done", "send", lines},
       1,
       "mirravane: sent " + std::to_string(twenty.size()) + " bytes of " + lines +
           ", but the program left the last *",
       ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::filesystem::remove(got);
    testsupport::ChildResult r = Run(row.args);
    EXPECT_EQ(r.status, row.status) << r.err;
    if (row.err.ends_with('*')) {
      EXPECT_EQ(r.err.rfind(row.err.substr(0, row.err.size() - 1), 0), 0u) << r.err;
      EXPECT_TRUE(r.err.ends_with(" bytes unread\n")) << r.err;
    } else {
      EXPECT_EQ(r.err, row.err);
    }
    if (!row.stored.empty()) {
      EXPECT_EQ(Read(got), row.stored);
    }
  }
  // A program that ends leaving some of it unread, once all of it is there: the test lets it
  // go on when it sees the terminal's echo of the last line, which comes as the line arrives.
  const std::string go = dir_ + "/go";
  const std::string program =
      "exec:while [ ! -e " + go + " ]; do sleep 0.05; done; read a; echo $a > " + got;
  testsupport::ChildOptions run;
  run.args = {"--exec-wait", kPlenty, "--line", program, "send", three};
  run.env = Env();
  run.timeout_s = 60;
  std::string out;
  run.on_out = [&](std::string_view text) {
    out += text;
    if (out.find("z\r\n") != std::string::npos && !std::filesystem::exists(go)) std::ofstream{go};
  };
  testsupport::ChildResult r = testsupport::RunChild(testsupport::HostProgram(), run);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.err, "mirravane: line failed after 6 bytes: " + program.substr(0, 5) + " " +
                       program.substr(5) +
                       ": the program ended (exit status 0) and left the last 4 bytes unread\n");
  EXPECT_EQ(Read(got), "x\n");
}

// A pipe whose writer pauses: what the plug-in has sent goes out, and the remote's answer is
// shown, while the host waits for more; a writer that waits for the answer to its last line
// gets it. Echo shown by the plug-in or not.
TEST_F(SendTest, APipeThatPausesGetsTheAnswerToItsLastLineMeanwhile) {
  const std::string answered = dir_ + "/answered";
  for (bool echo : {false, true}) {
    SCOPED_TRACE(echo ? "echo on" : "echo off");
    StoreSettings(0, echo ? 1 : 0);
    std::filesystem::remove(answered);
    testsupport::ChildOptions run;
    // The writer sends its second line only once the test saw the answer to the first (for at
    // most 20 s; then it says so instead).
    run.args = {"-c",
                "(echo first; i=0; while [ ! -e \"$1\" ] && [ $i -lt 400 ]; do sleep 0.05; "
                "i=$((i+1)); done; if [ -e \"$1\" ]; then echo second; else echo late; fi) | "
                "\"$0\" --line exec:cat send -",
                testsupport::HostProgram(), answered};
    run.env = Env();
    run.timeout_s = 60;
    std::string out;
    run.on_out = [&](std::string_view text) {
      out += text;
      if (out.find("first\r\n") != std::string::npos && !std::filesystem::exists(answered))
        std::ofstream{answered};
    };
    testsupport::ChildResult r = testsupport::RunChild("/bin/bash", run);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "mirravane: sent 13 bytes of standard input\n");
    EXPECT_NE(out.find("second\r\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("late"), std::string::npos) << "the answer did not come: " << out;
  }
}

// With the echo off, what an echoing remote sends back is taken as it comes: the upload goes at
// the line's speed, not at the pace of a buffer drained in steps. 2 MB would take minutes so.
TEST_F(SendTest, WithTheEchoOffAnEchoingRemoteDoesNotHoldTheUploadBack) {
  StoreSettings(0, 0);
  const std::string big = File("big.txt", std::string(2 << 20, 'e'));
  testsupport::ChildResult r = Run({"--line", "exec-raw:cat", "send", big});
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.size(), std::size_t{2 << 20}) << "all of the echo is written out";
}

}  // namespace
}  // namespace hosttest
