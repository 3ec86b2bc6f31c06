// telnet_servers.h - real port servers for the telnet line tests: ser2net and pyserial's
// RFC 2217 server, each in front of a pty that stands for the serial device.
//
// The test holds the pty's master (the far end of the cable); the server opens its slave as
// its device, sets its termios as asked, and `stty -F` on the slave shows what it set. Each
// server runs as a child with its own config in a temporary folder, on a free port, and is
// waited for by looking for its listening socket in /proc/net (a probing connection would
// open the device). Children are stopped by their own pid.
#pragma once

#include "line_test_util.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace mirravane::testing {

// A port nobody listens on now (bound once by us to find it).
inline int FreePort() {
  UniqueFd fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  socklen_t len = sizeof addr;
  EXPECT_EQ(getsockname(fd.get(), reinterpret_cast<sockaddr*>(&addr), &len), 0);
  return ntohs(addr.sin_port);
}

// Whether something listens on the TCP port (IPv4 or IPv6), as /proc/net tells.
inline bool Listening(int port) {
  char want[8];
  snprintf(want, sizeof want, ":%04X", port);
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream in(table);
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream words(line);
      std::string slot, local, remote, state;
      words >> slot >> local >> remote >> state;
      if (state == "0A" && local.size() > 5 && local.ends_with(want)) return true;
    }
  }
  return false;
}

inline bool WaitUntil(const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHangGuardMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// The number of threads of a process, from /proc; 0 when it is gone.
inline int ThreadsOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.starts_with("Threads:")) return std::stoi(line.substr(8));
  return 0;
}

// `stty -F path -a`, for what the server set on its device.
inline std::string SttyOf(const std::string& path) {
  std::string command = "stty -F " + path + " -a 2>&1";
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
    pclose(p);
  }
  return out;
}

inline bool HasWord(const std::string& text, const std::string& word) {
  std::istringstream words(text);
  std::string w;
  while (words >> w)
    if (w == word || w == word + ";") return true;
  return false;
}

// A raw pty whose slave a server serves; the test reads and writes the master.
struct ServedPty {
  ServedPty() {
    master.Reset(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    EXPECT_TRUE(master.valid());
    EXPECT_EQ(grantpt(master.get()), 0);
    EXPECT_EQ(unlockpt(master.get()), 0);
    char buffer[128];
    EXPECT_EQ(ptsname_r(master.get(), buffer, sizeof buffer), 0);
    slave_name = buffer;
    // Raw before the server opens it, so nothing it sends is cooked on the way.
    UniqueFd slave(open(buffer, O_RDWR | O_NOCTTY | O_CLOEXEC));
    termios t{};
    EXPECT_EQ(tcgetattr(slave.get(), &t), 0);
    cfmakeraw(&t);
    EXPECT_EQ(tcsetattr(slave.get(), TCSANOW, &t), 0);
    keep_open = std::move(slave);  // so the master never sees a hangup between servers
  }
  UniqueFd master, keep_open;
  std::string slave_name;
};

// A child process with its output in a log file; stopped (SIGTERM, then SIGKILL) and reaped.
class ServerProcess {
 public:
  ServerProcess(std::vector<std::string> argv, const std::string& log) {
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (fd >= 0) {
        dup2(fd, 1);
        dup2(fd, 2);
      }
      execv(args[0], args.data());
      _exit(127);
    }
    EXPECT_GT(pid_, 0);
  }
  ~ServerProcess() { Stop(); }
  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    if (!GoneSoon(pid_)) kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

// ser2net with one connection on a free port: `telnet(rfc2217)` or plain `telnet`.
struct Ser2net {
  Ser2net(const std::string& device, bool rfc2217) : port(FreePort()) {
    const std::string config = dir.path + "/ser2net.yaml";
    WriteFile(config, "connection: &test\n  accepter: " +
                          std::string(rfc2217 ? "telnet(rfc2217)" : "telnet") + ",tcp,127.0.0.1," +
                          std::to_string(port) + "\n  connector: serialdev," + device +
                          ",9600n81,local\n");
    process.emplace(std::vector<std::string>{"/usr/sbin/ser2net", "-n", "-d", "-c", config},
                    dir.path + "/ser2net.log");
    EXPECT_TRUE(WaitUntil([&] { return Listening(port); })) << ReadFile(dir.path + "/ser2net.log");
  }
  std::string Line(const char* kind = "rfc2217") const {
    return std::string(kind) + ":127.0.0.1:" + std::to_string(port);
  }
  TempDir dir;
  int port;
  std::optional<ServerProcess> process;
};

// pyserial's example RFC 2217 server (one client at a time), run by the system's python.
// A pty has no modem lines: the server's DTR/RTS writes and CTS/DSR/RI/CD reads fail there
// (ENOTTY) and it drops the client, so those few calls are stubbed before the script runs;
// its RFC 2217 handling and its termios settings of the pty are its own.
struct PyserialServer {
  static constexpr const char* kScript = "/usr/share/doc/python3-serial/examples/rfc2217_server.py";
  static constexpr const char* kShim =
      "import sys, runpy, serial.serialposix as p\n"
      "p.Serial._update_dtr_state = lambda self: None\n"
      "p.Serial._update_rts_state = lambda self: None\n"
      "for name in ('cts', 'dsr', 'ri', 'cd'): setattr(p.Serial, name, property(lambda s: False))\n"
      "sys.argv = sys.argv[1:]\n"
      "runpy.run_path(sys.argv[0], run_name='__main__')\n";
  explicit PyserialServer(const std::string& device) : port(FreePort()) {
    process.emplace(std::vector<std::string>{"/usr/bin/python3", "-c", kShim, kScript, "-p",
                                             std::to_string(port), device},
                    dir.path + "/pyserial.log");
    EXPECT_TRUE(WaitUntil([&] { return Listening(port); })) << ReadFile(dir.path + "/pyserial.log");
  }
  std::string Line() const { return "rfc2217:127.0.0.1:" + std::to_string(port); }
  TempDir dir;
  int port;
  std::optional<ServerProcess> process;
};

}  // namespace mirravane::testing
