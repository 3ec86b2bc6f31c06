// rfc2217_bench.cpp - what the telnet layer costs: 10 MiB each way over rfc2217: through
// ser2net, against tcp: straight to socat, both in front of a raw pty.
//
// Each run starts its server as a child on a free port, serving the slave of a fresh pty whose
// master this program reads and writes (the far end of the cable). Upload: the line writes
// the data in 64 KiB pieces while a thread reads the master and checks every byte; download:
// a thread writes the master while the line reads. The data holds every byte value, so 0xFF
// (escaped by telnet) comes once in 256. Figures: throughput, the client's CPU per MiB (the
// thread that drives the line, CLOCK_THREAD_CPUTIME_ID) and the server's (from /proc), and
// the client's rfc2217/tcp ratios against the goal of 1.10: against socat, and against
// ser2net's own raw TCP port, which isolates the telnet layer. Figures only; no pass or fail.
#include "line/line.h"
#include "line/unique_fd.h"
#include "machine_info.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using mirravane::UniqueFd;

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// utime + stime of a process, in seconds.
double ProcessCpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t paren = text.rfind(')');
  if (paren == std::string::npos) return 0;
  std::istringstream rest(text.substr(paren + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i)
    if (i == 14 || i == 15) ticks += std::stod(field);
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

int FreePort() {
  UniqueFd fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd.get(), reinterpret_cast<sockaddr*>(&addr), &len);
  return ntohs(addr.sin_port);
}

bool Listening(int port) {
  char want[8];
  snprintf(want, sizeof want, ":%04X", port);
  std::ifstream in("/proc/net/tcp");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string slot, local, remote, state;
    words >> slot >> local >> remote >> state;
    if (state == "0A" && local.ends_with(want)) return true;
  }
  return false;
}

struct Pty {
  Pty() {
    master.Reset(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    grantpt(master.get());
    unlockpt(master.get());
    char name[128];
    ptsname_r(master.get(), name, sizeof name);
    slave_name = name;
    slave.Reset(open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
    termios t{};
    tcgetattr(slave.get(), &t);
    cfmakeraw(&t);
    tcsetattr(slave.get(), TCSANOW, &t);
    tcgetattr(master.get(), &t);
    cfmakeraw(&t);
    tcsetattr(master.get(), TCSANOW, &t);
  }
  UniqueFd master, slave;
  std::string slave_name;
};

struct Server {
  pid_t pid = -1;
  int port = 0;
  std::string dir;
  ~Server() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    std::error_code ec;
    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
  }
};

// The three ways to the pty: tcp: to socat, tcp: to ser2net's raw accepter (the same server
// as the next, so the pair shows the telnet layer alone), rfc2217: to ser2net.
enum class Path { kSocat, kSer2netTcp, kSer2netRfc2217 };
const char* const kPathNames[] = {"tcp:socat", "tcp:ser2net", "rfc2217:ser2net"};

bool StartServer(Path path, const std::string& device, Server* s) {
  std::string pattern = (std::filesystem::temp_directory_path() / "rfc2217_bench.XXXXXX").string();
  if (!mkdtemp(pattern.data())) return false;
  s->dir = pattern;
  s->port = FreePort();
  std::vector<std::string> argv;
  if (path != Path::kSocat) {
    const std::string config = s->dir + "/ser2net.yaml";
    std::ofstream(config) << "connection: &bench\n  accepter: "
                          << (path == Path::kSer2netRfc2217 ? "telnet(rfc2217)," : "")
                          << "tcp,127.0.0.1," << s->port << "\n  connector: serialdev," << device
                          << ",115200n81,local\n";
    argv = {"/usr/sbin/ser2net", "-n", "-d", "-c", config};
  } else {
    argv = {"/usr/bin/socat", "TCP-LISTEN:" + std::to_string(s->port) + ",bind=127.0.0.1,reuseaddr",
            "FILE:" + device + ",raw,echo=0"};
  }
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  s->pid = fork();
  if (s->pid == 0) {
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    execv(args[0], args.data());
    _exit(127);
  }
  for (int i = 0; i < 2000 && !Listening(s->port); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return Listening(s->port);
}

// Every byte value (0xFF once in 256), or text (printable, lines of 64): no 0xFF at all.
std::vector<std::byte> Data(std::size_t size, bool text) {
  std::vector<std::byte> out(size);
  for (std::size_t i = 0; i < size; ++i)
    out[i] = text ? static_cast<std::byte>(i % 65 == 64 ? '\n' : ' ' + (i * 7) % 95)
                  : static_cast<std::byte>((i * 131) ^ (i >> 9));
  return out;
}

struct Figures {
  double seconds = 0, client_cpu = 0, server_cpu = 0;
  bool exact = false;
};

// Reads want.size() bytes from fd and compares them.
bool ReadAndCheck(int fd, const std::vector<std::byte>& want) {
  std::vector<std::byte> buffer(65536);
  std::size_t have = 0;
  bool same = true;
  while (have < want.size()) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 20000) <= 0) return false;
    ssize_t n = read(fd, buffer.data(), std::min(buffer.size(), want.size() - have));
    if (n <= 0) return false;
    same = same && std::memcmp(buffer.data(), want.data() + have, static_cast<std::size_t>(n)) == 0;
    have += static_cast<std::size_t>(n);
  }
  return same;
}

bool Run(Path path, bool upload, const std::vector<std::byte>& data, Figures* f) {
  Pty pty;
  Server server;
  if (!StartServer(path, pty.slave_name, &server)) {
    std::fprintf(stderr, "bench_rfc2217: the server for %s did not start\n",
                 kPathNames[static_cast<int>(path)]);
    return false;
  }
  const bool rfc2217 = path == Path::kSer2netRfc2217;
  std::string error;
  auto choice = mirravane::ParseLineChoice(
      std::string(rfc2217 ? "rfc2217" : "tcp") + ":127.0.0.1:" + std::to_string(server.port), {},
      &error);
  auto line = choice ? mirravane::OpenLine(*choice, &error) : nullptr;
  if (!line) {
    std::fprintf(stderr, "bench_rfc2217: %s\n", error.c_str());
    return false;
  }
  const double server_before = ProcessCpuSeconds(server.pid);
  const double start = Now();
  const double cpu_before = ThreadCpuSeconds();
  std::atomic<bool> far_ok{false};
  if (upload) {
    std::thread far([&] { far_ok = ReadAndCheck(pty.master.get(), data); });
    for (std::size_t at = 0; at < data.size(); at += 65536) {
      auto piece = std::span(data).subspan(at, std::min<std::size_t>(65536, data.size() - at));
      if (!line->Write(piece).ok()) break;
    }
    f->client_cpu = ThreadCpuSeconds() - cpu_before;
    far.join();
    f->exact = far_ok;
  } else {
    std::thread far([&] {
      std::size_t done = 0;
      while (done < data.size()) {
        pollfd p{pty.master.get(), POLLOUT, 0};
        poll(&p, 1, 20000);
        ssize_t n = write(pty.master.get(), data.data() + done,
                          std::min<std::size_t>(65536, data.size() - done));
        if (n > 0)
          done += static_cast<std::size_t>(n);
        else if (n < 0 && errno != EAGAIN && errno != EINTR)
          break;
      }
    });
    std::vector<std::byte> buffer(65536);
    std::size_t have = 0;
    bool same = true;
    while (have < data.size()) {
      pollfd p{line->Fd(), POLLIN, 0};
      if (poll(&p, 1, 20000) <= 0) break;
      mirravane::LineIo io = line->Read(buffer);
      if (io.ended()) break;
      const std::size_t n = std::min(io.count, data.size() - have);
      same = same && std::memcmp(buffer.data(), data.data() + have, n) == 0;
      have += io.count;
    }
    f->client_cpu = ThreadCpuSeconds() - cpu_before;
    far.join();
    f->exact = same && have == data.size();
  }
  f->seconds = Now() - start;
  f->server_cpu = ProcessCpuSeconds(server.pid) - server_before;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t mib = 10;
  int rounds = 3;
  bool text = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--mib" && i + 1 < argc) {
      mib = std::stoul(argv[++i]);
    } else if (a == "--rounds" && i + 1 < argc) {
      rounds = std::stoi(argv[++i]);
    } else if (a == "--text") {
      text = true;
    } else {
      std::printf(
          "usage: bench_rfc2217 [--mib N] [--rounds N]\n"
          "  N MiB each way over rfc2217: (ser2net) and tcp: (socat), best of rounds\n");
      return a == "--help" || a == "-h" ? 0 : 2;
    }
  }
  mirravane::SetLineWarningSink(
      [](const std::string& text) { std::fprintf(stderr, "bench_rfc2217: %s\n", text.c_str()); });
  std::printf("%s\n", bench::MachineLines().c_str());
  std::printf("%zu MiB each way, %s; best of %d rounds by client CPU\n\n", mib,
              text ? "text without 0xFF" : "every byte value", rounds);
  const auto data = Data(mib << 20, text);
  std::printf("%-9s %-16s %8s %13s %13s %6s\n", "direction", "line:server", "MiB/s",
              "client ms/MiB", "server ms/MiB", "exact");
  double client[2][3] = {};
  for (bool upload : {true, false}) {
    for (Path path : {Path::kSocat, Path::kSer2netTcp, Path::kSer2netRfc2217}) {
      const char* name = kPathNames[static_cast<int>(path)];
      Figures best;
      best.client_cpu = 1e9;
      for (int r = 0; r < rounds; ++r) {
        std::fprintf(stderr, "%s %s round %d\n", upload ? "upload" : "download", name, r + 1);
        Figures f;
        if (!Run(path, upload, data, &f)) return 1;
        if (f.client_cpu < best.client_cpu) best = f;
      }
      const double m = static_cast<double>(mib);
      std::printf("%-9s %-16s %8.1f %13.2f %13.2f %6s\n", upload ? "upload" : "download", name,
                  m / best.seconds, best.client_cpu * 1000 / m, best.server_cpu * 1000 / m,
                  best.exact ? "yes" : "NO");
      client[upload][static_cast<int>(path)] = best.client_cpu;
    }
  }
  std::printf("\nclient CPU, rfc2217:ser2net over tcp:socat:   upload %5.2fx, download %5.2fx\n",
              client[1][2] / client[1][0], client[0][2] / client[0][0]);
  std::printf("client CPU, rfc2217:ser2net over tcp:ser2net: upload %5.2fx, download %5.2fx\n",
              client[1][2] / client[1][1], client[0][2] / client[0][1]);
  std::printf(
      "goal: at most 1.10x. Against socat the server's write sizes weigh in (ser2net\n"
      "sends far smaller pieces, so every line reads more often); against ser2net's\n"
      "raw port the server is the same and the ratio is the telnet layer's own.\n");
  return 0;
}
