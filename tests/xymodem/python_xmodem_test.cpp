// python_xmodem_test.cpp - the engine against a second XMODEM written by others: Debian's
// python3-xmodem, as receiver (checksum and CRC) and as sender (128-byte and 1K blocks).
//
// python3-xmodem's receiver keeps the padding as lrzsz's does, and takes no empty file (an EOT
// before the first block is an error to it, so it cancels); its 1K sender sends every block at
// 1024 bytes, and with a NAK it sends them with a sum, which our receiver takes as well.
#include "peer_fixture.h"

namespace xytest {
namespace {

using XyPython = PeerTest;

const std::string kPeer = std::string(MIRRAVANE_SOURCE_DIR) + "/tests/xymodem/xmodem_peer.py";

TEST_F(XyPython, SendIntoItsReceiver) {
  struct Row {
    ULONG variant;
    const char* crc;
  };
  const Row rows[] = {{XY_CHECKSUM, "0"}, {XY_CRC, "1"}, {XY_1K, "1"}};
  for (const Row& row : rows) {
    for (std::size_t size : kSizes) {
      if (size == 0) continue;
      SCOPED_TRACE(testing::Message() << XyVariantName(row.variant) << " " << size << " bytes");
      MemFiles files;
      files.to_send.push_back({"x.bin", RandomBytes(size, static_cast<unsigned>(size) + 3), -1});
      PeerRun run = SendTo({"/usr/bin/python3", kPeer, "recv", "xmodem", row.crc, "got.bin"}, files,
                           Options(row.variant));
      ASSERT_EQ(run.rc, XY_DONE) << Describe(run);
      EXPECT_EQ(run.child_status, 0) << run.child_err;
      EXPECT_EQ(ReadFile(Path("got.bin")),
                XmodemPadded(files.to_send[0].data, row.variant == XY_1K));
    }
  }
}

TEST_F(XyPython, ReceiveFromItsSender) {
  struct Row {
    ULONG variant;
    const char* mode;
  };
  const Row rows[] = {
      {XY_CHECKSUM, "xmodem"}, {XY_CRC, "xmodem"}, {XY_1K, "xmodem1k"}, {XY_CHECKSUM, "xmodem1k"}};
  for (const Row& row : rows) {
    for (std::size_t size : kSizes) {
      SCOPED_TRACE(testing::Message() << XyVariantName(row.variant) << " from " << row.mode << " "
                                      << size << " bytes");
      std::string data = RandomBytes(size, static_cast<unsigned>(size) + 5);
      WriteFile(Path("out.bin"), data);
      MemFiles files;
      PeerRun run = ReceiveFrom({"/usr/bin/python3", kPeer, "send", row.mode, "0", "out.bin"},
                                files, Options(row.variant));
      ASSERT_EQ(run.rc, XY_DONE) << Describe(run);
      EXPECT_EQ(run.child_status, 0) << run.child_err;
      ASSERT_EQ(files.received.size(), 1u);
      EXPECT_TRUE(files.received[0].whole);
      EXPECT_EQ(files.received[0].data, data);
    }
  }
}

}  // namespace
}  // namespace xytest
