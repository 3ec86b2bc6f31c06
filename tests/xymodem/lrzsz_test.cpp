// lrzsz_test.cpp - the engine against lrzsz, written by others: rx and rb take what it sends,
// sx and sb send what it receives, for each variant and the sizes around each block size.
//
// lrzsz's senders run on a raw pty. Its receivers, and sb in YMODEM-g, run on a socketpair:
// they write their last answer and then flush the tty as they exit, which on a pty may throw
// that answer away before it is read (see PeerTest::socket_line_).
//
// lrzsz's rx keeps the SUB padding of XMODEM's last block (the protocol carries no size), so
// what it writes is compared with the padded data; our receiver cuts the padding, and the
// random data never ends in SUB. YMODEM carries the size, so both sides keep it exactly.
#include <sys/stat.h>

#include "peer_fixture.h"

namespace xytest {
namespace {

using XyLrzsz = PeerTest;

struct XRow {
  ULONG variant;
  std::vector<std::string> rx_args;  // how rx asks
  std::vector<std::string> sx_args;  // how sx sends
  bool one_k;
};

const XRow kXRows[] = {
    {XY_CHECKSUM, {}, {}, false},
    {XY_CRC, {"-c"}, {}, false},
    {XY_1K, {"-c"}, {"-k"}, true},
};

TEST_F(XyLrzsz, XmodemSendIntoRx) {
  for (const XRow& row : kXRows) {
    for (std::size_t size : kSizes) {
      SCOPED_TRACE(testing::Message() << XyVariantName(row.variant) << " " << size << " bytes");
      MemFiles files;
      files.to_send.push_back({"x.bin", RandomBytes(size, static_cast<unsigned>(size)), -1});
      std::vector<std::string> argv = {"/usr/bin/rx", "-q", "-y"};
      argv.insert(argv.end(), row.rx_args.begin(), row.rx_args.end());
      argv.push_back("got.bin");
      socket_line_ = true;
      PeerRun run = SendTo(argv, files, Options(row.variant));
      ASSERT_EQ(run.rc, XY_DONE) << Describe(run);
      EXPECT_EQ(run.child_status, 0) << run.child_err;
      EXPECT_EQ(ReadFile(Path("got.bin")), XmodemPadded(files.to_send[0].data, row.one_k));
      EXPECT_EQ(files.sent_whole, std::vector<bool>{true});
      EXPECT_STREQ(run.xp.szProtocol, XyVariantName(row.variant));
    }
  }
}

TEST_F(XyLrzsz, XmodemReceiveFromSx) {
  for (const XRow& row : kXRows) {
    for (std::size_t size : kSizes) {
      SCOPED_TRACE(testing::Message() << XyVariantName(row.variant) << " " << size << " bytes");
      std::string data = RandomBytes(size, static_cast<unsigned>(size) + 7);
      WriteFile(Path("out.bin"), data);
      MemFiles files;
      std::vector<std::string> argv = {"/usr/bin/sx", "-q"};
      argv.insert(argv.end(), row.sx_args.begin(), row.sx_args.end());
      argv.push_back("out.bin");
      PeerRun run = ReceiveFrom(argv, files, Options(row.variant));
      ASSERT_EQ(run.rc, XY_DONE) << Describe(run);
      EXPECT_EQ(run.child_status, 0) << run.child_err;
      ASSERT_EQ(files.received.size(), 1u);
      EXPECT_STREQ(files.received[0].info.szName, "in.bin");
      EXPECT_TRUE(files.received[0].whole);
      EXPECT_EQ(files.received[0].data, data);
    }
  }
}

TEST_F(XyLrzsz, OneMebibyteEachWay) {
  std::string data = RandomBytes(1 << 20, 1234);
  {
    MemFiles files;
    files.to_send.push_back({"big.bin", data, -1});
    socket_line_ = true;
    PeerRun run = SendTo({"/usr/bin/rx", "-q", "-y", "-c", "big.out"}, files, Options(XY_1K));
    ASSERT_EQ(run.rc, XY_DONE) << Describe(run);
    EXPECT_TRUE(ReadFile(Path("big.out")) == data) << "XMODEM-1K into rx";
  }
  {
    WriteFile(Path("big.in"), data);
    MemFiles files;
    socket_line_ = false;
    PeerRun run = ReceiveFrom({"/usr/bin/sx", "-q", "-k", "big.in"}, files, Options(XY_1K));
    ASSERT_EQ(run.rc, XY_DONE) << Describe(run);
    ASSERT_EQ(files.received.size(), 1u);
    EXPECT_TRUE(files.received[0].data == data) << "XMODEM-1K from sx";
  }
  {
    MemFiles files;
    files.to_send.push_back({"big ymodem.bin", data});
    socket_line_ = true;
    PeerRun run =
        SendTo({"/usr/bin/rb", getenv("XYV") ? "-vvv" : "-q", "-y"}, files, Options(XY_YMODEM));
    ASSERT_EQ(run.rc, XY_DONE) << Describe(run);
    EXPECT_TRUE(ReadFile(Path("big ymodem.bin")) == data) << "YMODEM into rb";
  }
}

// A batch of every size, with names of blanks and UTF-8.
std::vector<MemFile> Batch() {
  std::vector<MemFile> batch;
  for (std::size_t size : kSizes)
    batch.push_back({"file " + std::to_string(size) + ".bin",
                     RandomBytes(size, static_cast<unsigned>(size) + 99)});
  batch.push_back({"Grüße – 日本.txt", "UTF-8 in the name\n"});
  return batch;
}

TEST_F(XyLrzsz, YmodemBatchIntoRb) {
  MemFiles files;
  files.to_send = Batch();
  socket_line_ = true;
  PeerRun run = SendTo({"/usr/bin/rb", "-q", "-y"}, files, Options(XY_YMODEM));
  ASSERT_EQ(run.rc, XY_DONE) << Describe(run);
  EXPECT_EQ(run.child_status, 0) << run.child_err;
  for (const MemFile& f : files.to_send) {
    SCOPED_TRACE(f.name);
    EXPECT_EQ(ReadFile(Path(f.name)), f.data);
  }
  EXPECT_EQ(files.sent_whole.size(), files.to_send.size());
}

struct YRow {
  ULONG variant;
  std::vector<std::string> sb_args;
};

TEST_F(XyLrzsz, YmodemBatchFromSb) {
  const YRow rows[] = {{XY_YMODEM, {}}, {XY_YMODEM, {"-k"}}, {XY_YMODEM_G, {"-k"}}};
  for (const YRow& row : rows) {
    SCOPED_TRACE(testing::Message()
                 << XyVariantName(row.variant) << " sb" << (row.sb_args.empty() ? "" : " -k"));
    std::vector<MemFile> batch = Batch();
    std::vector<std::string> argv = {"/usr/bin/sb", getenv("XYV") ? "-vvvv" : "-q"};
    argv.insert(argv.end(), row.sb_args.begin(), row.sb_args.end());
    for (const MemFile& f : batch) {
      WriteFile(Path(f.name), f.data);
      argv.push_back(f.name);
    }
    MemFiles files;
    socket_line_ = row.variant == XY_YMODEM_G;
    PeerRun run = ReceiveFrom(argv, files, Options(row.variant));
    ASSERT_EQ(run.rc, XY_DONE) << Describe(run);
    EXPECT_EQ(run.child_status, 0) << run.child_err;
    ASSERT_EQ(files.received.size(), batch.size());
    for (std::size_t i = 0; i < batch.size(); i++) {
      SCOPED_TRACE(batch[i].name);
      EXPECT_STREQ(files.received[i].info.szName, batch[i].name.c_str());
      EXPECT_EQ(files.received[i].info.size, static_cast<LONG>(batch[i].data.size()));
      EXPECT_TRUE(files.received[i].whole);
      EXPECT_EQ(files.received[i].data, batch[i].data);
    }
    EXPECT_STREQ(run.xp.szProtocol, XyVariantName(row.variant));
  }
}

}  // namespace
}  // namespace xytest
