// xy_line.h - the engine's line and files for tests and benchmarks: XY_IO over a descriptor
// (a pty master, a socketpair end), XY_FILES over files held in memory, and other programs
// (lrzsz, python3-xmodem) run as children on a raw pty slave.
//
// Reads are buffered, so the engine's byte-at-a-time get costs a read() per burst, not per
// byte. A child gets the slave as standard input and output and its own working folder; every
// wait for it is bounded and a child that outlives its time is killed.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "xyproto.h"

namespace xytest {

struct FdLine {
  explicit FdLine(int fd);
  FdLine(const FdLine&) = delete;
  FdLine& operator=(const FdLine&) = delete;

  int fd;
  unsigned char buf[8192];
  std::size_t have = 0, pos = 0;
  // Called on every progress report; false stops the transfer. Default: go on.
  std::function<bool(const XY_PROGRESS&)> on_progress;
  std::size_t reports = 0;
  bool keep_sent = false;
  std::string sent;  // what the engine put on the line, with keep_sent
  XY_IO io;
};

struct MemFile {
  std::string name;
  std::string data;
  long size = -2;  // announced: -2 the data's own size, -1 unknown
};

struct MemFiles {
  MemFiles();
  MemFiles(const MemFiles&) = delete;
  MemFiles& operator=(const MemFiles&) = delete;

  std::vector<MemFile> to_send;
  std::size_t next = 0, read_pos = 0;
  // Receiving: each file created, with what came and whether it was finished as whole.
  struct Received {
    XY_FILE_INFO info;
    std::string data;
    bool finished = false, whole = false;
  };
  std::vector<Received> received;
  std::vector<bool> sent_whole;  // sending: finish's verdict per file
  ULONG create_result = XY_CREATE_OK;
  XY_FILES xf;
};

// A raw pty pair; false when none could be made.
bool OpenRawPty(int* master, int* slave);

struct Child {
  pid_t pid = -1;
  // Waits up to timeout_s for the end; the exit status, 128 + signal, or -1 (killed).
  int Wait(int timeout_s = 120);
  ~Child();
};

// Runs argv[0] (a full path) with fd as standard input and output, stderr into err_log, in dir.
void Spawn(Child* child, const std::vector<std::string>& argv, int fd, const std::string& dir,
           const std::string& err_log);

std::string RandomBytes(std::size_t n, unsigned seed);
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& data);

}  // namespace xytest
