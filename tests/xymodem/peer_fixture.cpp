// peer_fixture.cpp - the engine against a child program over a raw pty.
#include "peer_fixture.h"

#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>

namespace xytest {

// Runs the engine in this process against a child program on the other end of a line, and gathers
// how both sides ended into a PeerRun. SendTo and ReceiveFrom follow the same steps: open the
// line, spawn the child on its far end, run the engine on the near end, wait for the child, then
// read its stderr. OpenLine chooses between pty and socketpair by socket_line_, so a test sets
// that before the call.
const std::size_t kSizes[8] = {0, 1, 127, 128, 129, 1023, 1024, 1025};

void PeerTest::SetUp() {
  char tmpl[] = "/tmp/xymodem-test-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  dir_ = tmpl;
}

void PeerTest::TearDown() { std::filesystem::remove_all(dir_); }

XY_OPTIONS PeerTest::Options(ULONG variant) const {
  XY_OPTIONS o;
  XyOptionsDefaults(&o, variant);
  o.start_wait = 30000;
  o.block_wait = 5000;
  o.char_wait = 300;
  return o;
}

bool PeerTest::OpenLine(int* ours, int* theirs) const {
  if (!socket_line_) return OpenRawPty(ours, theirs);
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return false;
  *ours = fds[0];
  *theirs = fds[1];
  return true;
}

PeerRun PeerTest::SendTo(const std::vector<std::string>& argv, MemFiles& files,
                         const XY_OPTIONS& o) {
  PeerRun run;
  int master = -1, slave = -1;
  EXPECT_TRUE(OpenLine(&master, &slave));
  Child child;
  Spawn(&child, argv, slave, dir_, Path("child.err"));
  // While this copy stayed open, the child's exit would not end the line, and the engine could
  // notice a dead peer only by its timeouts.
  close(slave);
  {
    FdLine line(master);
    run.rc = XySend(&line.io, &files.xf, &o, &run.xp);
  }
  run.child_status = child.Wait(30);
  // Closed after the wait, so that a child still finishing does not lose its line.
  close(master);
  run.child_err = ReadFile(Path("child.err"));
  return run;
}

PeerRun PeerTest::ReceiveFrom(const std::vector<std::string>& argv, MemFiles& files,
                              const XY_OPTIONS& o, const char* xmodem_name) {
  PeerRun run;
  int master = -1, slave = -1;
  EXPECT_TRUE(OpenLine(&master, &slave));
  Child child;
  Spawn(&child, argv, slave, dir_, Path("child.err"));
  close(slave);
  {
    FdLine line(master);
    run.rc = XyReceive(&line.io, &files.xf, &o, xmodem_name, &run.xp);
  }
  run.child_status = child.Wait(30);
  close(master);
  run.child_err = ReadFile(Path("child.err"));
  return run;
}

std::string Describe(const PeerRun& run) {
  return std::string(run.xp.szStatus) + " (file " + std::to_string(run.xp.ulFile) + " '" +
         run.xp.szFile + "', block " + std::to_string(run.xp.ulBlocks) + ", " +
         std::to_string(run.xp.ulRetries) + " retries, " + std::to_string(run.xp.ulErrors) +
         " errors; child " + std::to_string(run.child_status) + ")\n" + run.child_err;
}

std::string XmodemPadded(const std::string& data, bool one_k) {
  std::string out;
  std::size_t at = 0;
  while (at < data.size()) {
    std::size_t left = data.size() - at;
    // With one_k, 1025 bytes become a 1024 block and a 128 block holding 1 byte and 127 SUBs, 1152
    // in all; 129 bytes already take a whole 1024 block. Empty data gives no block.
    std::size_t block = one_k && left > 128 ? 1024 : 128;
    std::size_t n = std::min(left, block);
    out += data.substr(at, n);
    out.append(block - n, '\x1A');
    at += n;
  }
  return out;
}

}  // namespace xytest
