// peer_fixture.h - runs the engine on a raw pty's master against another program (lrzsz,
// python3-xmodem) on its slave, in a working folder of the test's own.
//
// The engine's times are shortened for tests (a damaged block is drained in 300 ms, not a
// second) but stay far above what a busy machine needs; no result depends on timing.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "xy_line.h"

namespace xytest {

struct PeerRun {
  ULONG rc = 99;
  XY_PROGRESS xp{};
  int child_status = -1;
  std::string child_err;
};

class PeerTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  XY_OPTIONS Options(ULONG variant) const;
  // The engine sends files to argv (run in dir_), or receives from it.
  PeerRun SendTo(const std::vector<std::string>& argv, MemFiles& files, const XY_OPTIONS& o);
  PeerRun ReceiveFrom(const std::vector<std::string>& argv, MemFiles& files, const XY_OPTIONS& o,
                      const char* xmodem_name = "in.bin");
  bool OpenLine(int* ours, int* theirs) const;
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  std::string dir_;
  // The child's line is one end of a socketpair instead of a pty slave. lrzsz drains and then
  // flushes its tty as it exits (TCIOFLUSH); on a serial line the drain waits until the last
  // bytes are out, but a pty's drain does not wait for the master to read them, so the flush
  // may throw them away. A YMODEM-g sender exits right after its last block.
  bool socket_line_ = false;
};

// How a run ended, for a failure's message.
std::string Describe(const PeerRun& run);

// The sizes every variant moves: around one block of each size, and nothing.
extern const std::size_t kSizes[8];

// What an XMODEM sender puts in a file of n bytes: SUB up to whole blocks (1K blocks with a
// tail of up to 128 bytes in a 128-byte block).
std::string XmodemPadded(const std::string& data, bool one_k);

}  // namespace xytest
