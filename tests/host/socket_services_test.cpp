// socket_services_test.cpp - the services a receiving or transferring plug-in calls, through
// the socket as a plug-in calls them: received files, bytes put back, the line's speed and
// framing, the transfer window and the line's handle; and the name a sender gives reduced.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <os2ext.h>

#include "line/line.h"
#include "line/pty_pair.h"
#include "pipcall/received_name.h"
#include "pipcall/session.h"

namespace mirravane {
namespace {

namespace fs = std::filesystem;

// Reads in binary mode so the tests compare exact bytes. A file that cannot be opened gives an
// empty string rather than a failure, so a missing file shows up as a mismatch with the expected
// content.
std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A session whose download folder is a fresh folder of the test's own.
class ReceivedFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::current_path() / ("downloads-" + std::to_string(counter_++));
    fs::create_directories(folder_);
    std::string error;
    ASSERT_TRUE(session_.SetFolders(folder_, folder_, &error)) << error;
  }
  // Goes through the socket's fopen, as a plug-in would. Size 0 announces no size, so the limit on
  // an announced size does not apply.
  FILE* Open(const char* name, LONG size = 0) { return pps().fopen(name, "wb", size); }
  // The item size is 1, so the returned item count is also the number of bytes taken. The tests
  // rely on that to see short writes.
  LONG Write(FILE* f, const std::string& bytes) {
    return pps().fwrite(const_cast<char*>(bytes.data()), 1, static_cast<ULONG>(bytes.size()), f);
  }
  PIP_SOCKET& pps() { return session_.socket(); }
  // What a received file whose name is taken does, and whether a partial one stays.
  void Receive(ExistingFile existing, bool keep_partial) {
    // Changes a copy of the current policy and hands it back whole, so the fields not named here,
    // such as the disk reserve, keep their values.
    ReceivePolicy policy = session_.received_files().policy();
    policy.existing = existing;
    policy.keep_partial = keep_partial;
    session_.received_files().set_policy(std::move(policy));
  }
  // The names in the folder, hidden ones included.
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder_)) names.push_back(e.path().filename());
    // A directory iterator gives entries in no fixed order; sorting lets a test compare the whole
    // list.
    std::sort(names.begin(), names.end());
    return names;
  }

  // Static because googletest builds a new fixture object for each test; a plain member would
  // start at 0 again and give every test the same folder.
  static inline int counter_ = 0;
  fs::path folder_;
  Session session_{{}, nullptr};
};

TEST_F(ReceivedFilesTest, LandOnlyInTheFolderUnderPlainNamesAndNeverOverAFile) {
  for (const char* name : {"../../escape.txt", "/etc/escape.txt", "a\\b\\escape.txt"}) {
    SCOPED_TRACE(name);
    FILE* f = Open(name);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(Write(f, "data"), 4);
    EXPECT_EQ(pps().fclose(f), 0);
  }
  // Each landed here, as escape.txt, then the next free numbered names.
  EXPECT_EQ(Names(), (std::vector<std::string>{"escape.txt", "escape.txt.1", "escape.txt.2"}));
  // This is where "../../escape.txt" would end up if it were resolved against the download folder.
  EXPECT_FALSE(fs::exists(folder_.parent_path().parent_path() / "escape.txt"));
  EXPECT_EQ(Slurp(folder_ / "escape.txt.2"), "data");
}

TEST_F(ReceivedFilesTest, WhileOpenOnlyAHiddenNameExistsAndWhatStaysOpenIsRemoved) {
  FILE* f = Open("report.bin");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(Write(f, "partial"), 7);
  std::vector<std::string> names = Names();
  ASSERT_EQ(names.size(), 1u);
  // Only the front of the temporary name is checked; what follows the last dot is left open.
  EXPECT_TRUE(names[0].starts_with(".report.bin.")) << names[0];
  session_.received_files().DiscardOpen();  // the plug-in returned without fclose
  EXPECT_TRUE(Names().empty());
  // The discarded file is gone from the disk but keeps its entry in the list, marked as not whole,
  // so a caller can still tell that a transfer was cut short.
  ASSERT_EQ(session_.received_files().files().size(), 1u);
  EXPECT_FALSE(session_.received_files().files()[0].whole);
}

TEST_F(ReceivedFilesTest, WhatTheUserAskedForAnExistingFileOrAPartialOne) {
  std::ofstream(folder_ / "old.txt") << "kept";
  Receive(ExistingFile::kSkip, false);
  // Cleared first, since a successful call need not reset errno; the EEXIST below must come from
  // this fopen.
  errno = 0;
  EXPECT_EQ(Open("old.txt"), nullptr);
  EXPECT_EQ(errno, EEXIST);

  Receive(ExistingFile::kOverwrite, false);
  FILE* f = Open("old.txt");
  ASSERT_NE(f, nullptr);
  Write(f, "new");
  EXPECT_EQ(pps().fclose(f), 0);
  EXPECT_EQ(Slurp(folder_ / "old.txt"), "new");

  // With partial files kept, the unfinished bytes move to the final name plus ".part", and the
  // final name itself stays unused.
  Receive(ExistingFile::kNewName, true);
  f = Open("cut.txt");
  Write(f, "half");
  session_.received_files().DiscardOpen();
  EXPECT_EQ(Slurp(folder_ / "cut.txt.part"), "half");
  EXPECT_FALSE(fs::exists(folder_ / "cut.txt"));
}

TEST_F(ReceivedFilesTest, NoFileGrowsPastItsAnnouncedSizeOrAnnouncesMoreThanTheDiskHolds) {
  FILE* f = Open("ten.bin", 10);
  ASSERT_NE(f, nullptr);
  errno = 0;
  // A write across the limit is cut, not refused: of 25 bytes the first 10 are taken, errno tells
  // why, and the file still closes as a success with 10 bytes.
  EXPECT_EQ(Write(f, std::string(25, 'x')), 10);
  EXPECT_EQ(errno, EFBIG);
  EXPECT_EQ(pps().fclose(f), 0);
  EXPECT_EQ(fs::file_size(folder_ / "ten.bin"), 10u);

  // A disk with less free than the reserve: nothing announced fits, and a file of unknown
  // size gets no byte.
  ReceivePolicy full = session_.received_files().policy();
  // About 9.2e18 bytes, more than a real disk has free, so the reserve can never be met. The
  // refusal then comes at fopen when a size is announced, and at the first fwrite when none is.
  full.reserve_bytes = UINT64_MAX / 2;
  session_.received_files().set_policy(full);
  errno = 0;
  EXPECT_EQ(Open("announced.bin", 1000), nullptr);
  EXPECT_EQ(errno, ENOSPC);
  f = Open("endless.bin");
  ASSERT_NE(f, nullptr);
  errno = 0;
  EXPECT_EQ(Write(f, "x"), 0);
  EXPECT_EQ(errno, ENOSPC);
}

TEST_F(ReceivedFilesTest, ModesOtherThanReadOrWriteAreRefused) {
  for (const char* mode : {"a", "w+", "r+", "wbx", "x"}) {
    SCOPED_TRACE(mode);
    errno = 0;
    EXPECT_EQ(pps().fopen("f", mode, 0), nullptr);
    EXPECT_EQ(errno, EINVAL);
  }
  std::ofstream(folder_ / "in.txt") << "a\r\nb";
  CHAR name[CCHMAXPATH];
  // Reading takes a full path in the plug-in's OS/2 form, so the Linux path is converted first.
  // Writing, by contrast, takes a bare name that lands in the download folder.
  ASSERT_EQ(Os2PathFromLinux((folder_ / "in.txt").c_str(), name, sizeof name), NO_ERROR);
  FILE* in = pps().fopen(name, "rb", 0);
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(pps().fwrite(const_cast<char*>("x"), 1, 1, in), 0) << "a read stream takes nothing";
  char buf[8] = {};
  // Eight bytes are asked for and four come back, the whole file: 'a', CR, LF, 'b'.
  EXPECT_EQ(pps().fread(buf, 1, sizeof buf, in), 4) << "rb reads byte for byte";
  EXPECT_EQ(std::string(buf, 4), "a\r\nb");
  pps().fclose(in);
}

TEST(SocketServices, UngetPutsBytesInFrontOfWhatTheLineDelivers) {
  Session session({}, nullptr);
  const std::uint8_t first[] = {'c', 'd'};
  session.received().Push(first);
  char back[] = "ab";
  session.socket().ioSerUngetData(back, 2);
  std::string got;
  // 256 lies outside the byte range 0 to 255 and means that no character is there, so it ends the
  // loop without being mistaken for data.
  for (LONG c = session.socket().ioSerGetChar(); c != 256; c = session.socket().ioSerGetChar())
    got += static_cast<char>(c);
  EXPECT_EQ(got, "abcd");
}

TEST(SocketServices, TheLineHandleAndItsSpeedAndFraming) {
  // A pty's slave opened as a serial device has termios, as a USB adapter has.
  PtyPair pair;
  std::string error;
  ASSERT_TRUE(OpenPtyPair(&pair, PtyMode::kRaw, &error)) << error;
  LineChoice device;
  device.kind = LineKind::kDevice;
  device.path = pair.slave_name;
  std::unique_ptr<Line> line = OpenLine(device, &error);
  ASSERT_NE(line, nullptr) << error;
  Session session({}, line.get());
  PIP_SOCKET& pps = session.socket();
  ASSERT_NE(pps.hfComDevice, 0u);

  PIP_SERPARM parm{};
  // The caller fills in the block's size and the line's handle before the call; the outcome comes
  // back in rc.
  parm.cb = sizeof parm;
  parm.hf = pps.hfComDevice;
  pps.ioSerQueryParm(&parm);
  EXPECT_EQ(parm.rc, PIP_SERPARM_DONE);
  EXPECT_EQ(parm.ulBaud, 115200u);
  EXPECT_EQ(parm.bDataBits, 8);
  EXPECT_EQ(parm.bParity, PIP_PARITY_NONE);

  // The block still holds what the query returned, so only speed, stop bits and flow control
  // change, while 8 data bits and no parity carry over into the "8N2" below.
  parm.ulBaud = 19200;  // what a pty takes (some refuse 7 data bits)
  parm.bStopBits = 2;
  parm.bFlow = PIP_FLOW_RTSCTS;
  pps.ioSerSetParm(&parm);
  EXPECT_EQ(parm.rc, PIP_SERPARM_DONE);
  // Asks the line itself rather than the block, which shows that the settings reached the device.
  // The socket's own ulBaud must follow too.
  EXPECT_EQ(FormatSerialSettings(line->Settings()), "19200 8N2 rtscts");
  EXPECT_EQ(pps.ulBaud, 19200u);

  parm.ulBaud = 12345;  // no such speed
  pps.ioSerSetParm(&parm);
  EXPECT_EQ(parm.rc, PIP_SERPARM_REFUSED);

  const HFILE old = pps.hfComDevice;
  // Even the same line set again gets a new handle, so a plug-in holding the old one is told so
  // through rc.
  session.set_line(line.get());  // the terminal's reconnect: a new handle
  EXPECT_NE(pps.hfComDevice, old);
  parm.hf = old;
  pps.ioSerQueryParm(&parm);
  EXPECT_EQ(parm.rc, PIP_SERPARM_BADHANDLE);
  session.set_line(nullptr);
  EXPECT_EQ(pps.hfComDevice, 0u);
}

TEST(SocketServices, ALineWithoutSpeedSaysSo) {
  std::string error;
  LineChoice sim;
  std::unique_ptr<Line> line = OpenLine(sim, &error);
  ASSERT_NE(line, nullptr) << error;
  Session session({}, line.get());
  PIP_SERPARM parm{};
  parm.cb = sizeof parm;
  parm.hf = session.socket().hfComDevice;
  session.socket().ioSerQueryParm(&parm);
  EXPECT_EQ(parm.rc, PIP_SERPARM_NONE);
  session.socket().ioSerSetParm(&parm);
  EXPECT_EQ(parm.rc, PIP_SERPARM_NONE);
}

TEST(SocketServices, TheTransferWindowGoesOnUntilCancelOrAStop) {
  int cancel_after = 2;
  std::string last_file;
  SessionServices services;
  // The counter starts at 2: the first update lowers it to 1 and goes on, the second lowers it to
  // 0 and returns false, which is the cancel. The close passes no transfer block, hence the null
  // check.
  services.transfer_window = [&](ULONG action, const PIP_XFER* x) {
    if (x != nullptr) last_file = x->szFile;
    return action != PIP_TW_UPDATE || --cancel_after > 0;
  };
  Session session(std::move(services), nullptr);
  PIP_SOCKET& pps = session.socket();
  PIP_XFER x{};
  x.cb = sizeof x;
  std::strcpy(x.szFile, "fw.bin");
  EXPECT_NE(pps.dlgTransferWin(PIP_TW_OPEN, &x), nullptr);
  EXPECT_NE(pps.dlgTransferWin(PIP_TW_UPDATE, &x), nullptr);
  EXPECT_EQ(pps.dlgTransferWin(PIP_TW_UPDATE, &x), nullptr) << "the front end's Cancel";
  EXPECT_TRUE(session.cancelled());
  EXPECT_EQ(pps.dlgTransferWin(PIP_TW_CLOSE, nullptr), nullptr);
  EXPECT_EQ(last_file, "fw.bin");

  Session quiet({}, nullptr);  // nobody shows it: the transfer goes on, until a stop
  EXPECT_NE(quiet.socket().dlgTransferWin(PIP_TW_UPDATE, &x), nullptr);
  quiet.RequestCancel();
  EXPECT_EQ(quiet.socket().dlgTransferWin(PIP_TW_UPDATE, &x), nullptr);
}

TEST(ReceivedName, ASendersNameBecomesOnePlainName) {
  struct Row {
    std::string sender, reduced;
  };
  // Only the part after the last slash or backslash counts, and leading dots and blanks go; if
  // nothing is left, the name is "received". Control characters and invalid UTF-8 bytes each
  // become '_', while valid UTF-8 such as the accented e stays. The long name is cut to 200 bytes
  // with its last extension kept: 197 + 3.
  const Row rows[] = {
      {"report.txt", "report.txt"},
      {"../../.bashrc", "bashrc"},
      {"/etc/passwd", "passwd"},
      {"dir\\sub\\f.c", "f.c"},
      {"..", "received"},
      {"", "received"},
      {"a\x1b[31mb\nc", "a_[31mb_c"},
      {"\xff\xfe.bin", "__.bin"},
      {"caf\xc3\xa9 menu.txt", "caf\xc3\xa9 menu.txt"},
      {"\xe2\x80\xaetxt.exe", "_txt.exe"},  // a bidi override
      {"  . hidden ", "hidden"},
      {std::string(300, 'x') + ".tar.gz", std::string(197, 'x') + ".gz"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.sender);
    EXPECT_EQ(ReduceReceivedName(row.sender), row.reduced);
  }
  // Number 0 stands for the name itself; higher numbers go after the extension, as in the
  // escape.txt.1 above.
  EXPECT_EQ(NumberedName("a.txt", 0), "a.txt");
  EXPECT_EQ(NumberedName("a.txt", 3), "a.txt.3");
}

}  // namespace
}  // namespace mirravane
