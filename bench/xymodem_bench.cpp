// xymodem_bench.cpp - our XMODEM-1K and YMODEM-1K senders against lrzsz's sx -k and sb -k,
// each into the same receiver (lrzsz's rx -c, rb) over a raw pty pair.
//
// Ours runs in this process on the pty's master; lrzsz's sender runs as a child with the master
// as its standard input and output; the receiver is a child on the slave in both runs, so what
// the receiver costs (rb waits a second after EOT and before asking for the next file) is the
// same in both. Each case runs a few times; the median wall time and the sender's CPU time
// (getrusage of this process, wait4 of the child) are printed per KiB, and ours as a ratio of
// lrzsz's. The received file is compared with the sent one each time. It prints figures only.
//
// Usage: bench_xymodem [MiB] [runs]   (defaults 4 and 3)
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "xy_line.h"

namespace {

using xytest::FdLine;
using xytest::MemFiles;

pid_t SpawnOn(const std::vector<std::string>& argv, int fd, const std::string& dir) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    setsid();
    dup2(fd, 0);
    dup2(fd, 1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    if (chdir(dir.c_str()) != 0) _exit(126);
    execv(args[0], args.data());
    _exit(127);
  }
  return pid;
}

double Seconds(const timeval& tv) { return tv.tv_sec + tv.tv_usec / 1e6; }

struct Figures {
  double wall = 0, cpu = 0;
  bool right = false;
};

// One transfer of data named name: ours (sender empty) or lrzsz's sender argv.
Figures Run(bool ymodem, const std::string& data, const std::string& dir,
            const std::vector<std::string>& sender) {
  Figures f;
  int master, slave;
  if (!xytest::OpenRawPty(&master, &slave)) return f;
  std::filesystem::remove(dir + "/sent.bin");
  std::filesystem::remove(dir + "/out.bin");
  std::vector<std::string> receiver =
      ymodem ? std::vector<std::string>{"/usr/bin/rb", "-q", "-y"}
             : std::vector<std::string>{"/usr/bin/rx", "-q", "-y", "-c", "out.bin"};
  auto start = std::chrono::steady_clock::now();
  pid_t rx = SpawnOn(receiver, slave, dir);
  close(slave);
  if (sender.empty()) {
    rusage before, after;
    getrusage(RUSAGE_SELF, &before);
    MemFiles files;
    files.to_send.push_back({"sent.bin", data});
    XY_OPTIONS o;
    XyOptionsDefaults(&o, ymodem ? XY_YMODEM : XY_1K);
    XY_PROGRESS xp;
    FdLine line(master);
    ULONG rc = XySend(&line.io, &files.xf, &o, &xp);
    getrusage(RUSAGE_SELF, &after);
    f.cpu = Seconds(after.ru_utime) - Seconds(before.ru_utime) + Seconds(after.ru_stime) -
            Seconds(before.ru_stime);
    if (rc != XY_DONE) std::fprintf(stderr, "ours failed: %s\n", xp.szStatus);
  } else {
    pid_t tx = SpawnOn(sender, master, dir);
    int status;
    rusage usage{};
    wait4(tx, &status, 0, &usage);
    f.cpu = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
  }
  int status;
  waitpid(rx, &status, 0);
  f.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  close(master);
  std::string got = xytest::ReadFile(dir + (ymodem ? "/sent.bin" : "/out.bin"));
  f.right = ymodem ? got == data : got.substr(0, data.size()) == data;
  return f;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 4;
  int runs = argc > 2 ? std::atoi(argv[2]) : 3;
  if (mib == 0) mib = 1;
  if (runs < 1) runs = 1;
  char tmpl[] = "/tmp/bench-xymodem-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) return 1;
  std::string dir = tmpl;
  std::string data = xytest::RandomBytes(mib << 20, 42);
  std::string send_dir = dir + "/send";
  std::filesystem::create_directory(send_dir);
  xytest::WriteFile(send_dir + "/sent.bin", data);
  std::string recv_dir = dir + "/recv";
  std::filesystem::create_directory(recv_dir);
  double kib = static_cast<double>(data.size()) / 1024;

  std::printf("%zu MiB of random bytes, %d runs each, over a raw pty into lrzsz's receiver\n", mib,
              runs);
  std::printf("%-10s %-14s %8s %10s %12s %8s %8s\n", "protocol", "sender", "wall s", "KiB/s",
              "CPU us/KiB", "wall x", "CPU x");
  for (bool ymodem : {false, true}) {
    std::vector<std::string> lrzsz = {ymodem ? "/usr/bin/sb" : "/usr/bin/sx", "-q", "-k",
                                      send_dir + "/sent.bin"};
    double wall[2], cpu[2];
    for (int who = 0; who < 2; who++) {
      std::vector<double> walls, cpus;
      bool right = true;
      for (int r = 0; r < runs; r++) {
        Figures f = Run(ymodem, data, recv_dir, who == 0 ? std::vector<std::string>{} : lrzsz);
        walls.push_back(f.wall);
        cpus.push_back(f.cpu);
        right = right && f.right;
      }
      wall[who] = Median(walls);
      cpu[who] = Median(cpus);
      std::printf("%-10s %-14s %8.3f %10.0f %12.2f", ymodem ? "YMODEM-1K" : "XMODEM-1K",
                  who == 0 ? "mirravane" : (ymodem ? "lrzsz sb -k" : "lrzsz sx -k"), wall[who],
                  kib / wall[who], cpu[who] * 1e6 / kib);
      if (who == 1)
        std::printf(" %8.3f %8.3f", wall[0] / wall[1], cpu[1] > 0 ? cpu[0] / cpu[1] : 0.0);
      std::printf("%s\n", right ? "" : "  (received file differs!)");
    }
  }
  std::filesystem::remove_all(dir);
  return 0;
}
