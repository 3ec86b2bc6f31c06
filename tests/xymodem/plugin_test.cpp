// plugin_test.cpp - the built PIPXMODM and PIPYMODM modules through the socket's services:
// identity and the version rule, the settings block from the profile, sending and receiving
// through fopen/fread/fwrite/fclose with lrzsz on the line, Cancel in the transfer window
// sending the CAN sequence, and a YMODEM file that ends short never closed as whole.
#include <os2.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <thread>

#include "peer_fixture.h"
#include "plugin_host.h"
#include "xy_line.h"
#include "xy_ids.h"
#include "xy_parm.h"

namespace xytest {
namespace {

// Drives the two built plug-in modules through their exported calls, with the fixture as host, and
// checks results, logged service calls and stored settings. For a transfer, the far end of the
// line is either an lrzsz child started by RunPeer or the engine on a thread, and it is started
// before the plug-in's blocking call. Dialog tests first script the driver and then make the call
// that opens the dialog. Settings tests go through the profile, which pipInit reads. Tests wait
// for the child or join the thread before they look at what the other side got.
class XmodemPlugin : public PluginHostTest {
 public:
  XmodemPlugin() : PluginHostTest("pipxmodm") {}
};
class YmodemPlugin : public PluginHostTest {
 public:
  YmodemPlugin() : PluginHostTest("pipymodm") {}
};

// Eight CAN bytes, then eight backspaces.
const std::string kCancel = "\x18\x18\x18\x18\x18\x18\x18\x18\b\b\b\b\b\b\b\b";

// Runs a program of lrzsz on the other end of the line, in the test's folder.
void RunPeer(PluginHostTest& t, Child* child, const std::vector<std::string>& argv) {
  Spawn(child, argv, t.peer_fd_, t.dir_, t.Path("child.err"));
  close(t.peer_fd_);
  // The descriptor now belongs to the child alone; -1 keeps NewLine and TearDown from closing a
  // number that may since have been reused.
  t.peer_fd_ = -1;
}

// A cb below the full size stores just the front of the block, as a shorter layout would have left
// it.
void StoreBlock(const char* key, const XY_PARM& block, ULONG cb = sizeof(XY_PARM)) {
  ASSERT_TRUE(
      PrfWriteProfileData(HINI_USERPROFILE, XY_PRF_APPNAME, key, const_cast<XY_PARM*>(&block), cb));
}

TEST_F(XmodemPlugin, IdentityAndVersionRule) {
  PIP_PLUG plug{};
  ASSERT_EQ(pipIntro(&pps_, &plug), 0);
  EXPECT_STREQ(plug.PlugName, "XMODEM");
  EXPECT_STREQ(plug.PlugDescription, "XMODEM: checksum, CRC and 1K blocks");
  EXPECT_STREQ(plug.PlugCustomButton, "About");
  EXPECT_EQ(plug.PlugPipVersion, PIP_VERSION);
  // A copy with a lower version than the plug-in's: the three calls below must refuse with 1, and
  // pipIntro must leave the plug untouched.
  PIP_SOCKET old = pps_;
  old.PipVersion = 0x40;
  PIP_PLUG untouched{};
  EXPECT_EQ(pipIntro(&old, &untouched), 1);
  EXPECT_EQ(untouched.PlugName[0], '\0');
  EXPECT_EQ(pipInit(&old, &untouched), 1);
  EXPECT_EQ(pipReceive(&old, &untouched, const_cast<PSZ>("x"), nullptr), 1);
}

TEST_F(XmodemPlugin, SettingsBlockFromTheProfile) {
  struct Row {
    const char* what;
    XY_PARM block;
    ULONG cb;
    ULONG variant, retries;
  };
  // The first field is the block's size, the second its version, the third the variant and the
  // seventh the retries. A wrong variant is replaced alone and the stored 3 retries stay, while a
  // wrong size or version drops the whole block for the defaults, CRC and 10. The 12-byte block
  // holds just the first three ULONGs, so its variant counts and the retries come from the
  // defaults.
  const Row rows[] = {
      {"stored", {32, 1, XY_1K, 5, 3, 500, 3, FALSE}, 32, XY_1K, 3},
      {"a YMODEM variant is not XMODEM's",
       {32, 1, XY_YMODEM_G, 5, 3, 500, 3, FALSE},
       32,
       XY_CRC,
       3},
      {"retries held to their range",
       {32, 1, XY_CHECKSUM, 5, 3, 500, 500, FALSE},
       32,
       XY_CHECKSUM,
       XY_MAX_RETRIES},
      {"a block that does not know its size", {99, 1, XY_1K, 5, 3, 500, 3, FALSE}, 32, XY_CRC, 10},
      {"an unknown version", {32, 7, XY_1K, 5, 3, 500, 3, FALSE}, 32, XY_CRC, 10},
      {"an older, shorter block", {12, 1, XY_1K, 5, 3, 500, 3, FALSE}, 12, XY_1K, 10},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Stored before pipInit, which takes the settings over; each row starts with a fresh plug so
    // nothing remains from the row before.
    StoreBlock("XMODEM", row.block, row.cb);
    PIP_PLUG plug{};
    plug.hmPlugDll = hmod_;
    ASSERT_EQ(pipInit(&pps_, &plug), 0);
    const XY_PARM* pp = static_cast<const XY_PARM*>(plug.PlugPrivate);
    EXPECT_EQ(pp->variant, row.variant);
    EXPECT_EQ(pp->retries, row.retries);
    // log_ lasts for the whole test, so without this the count of one message would fail from the
    // second row on.
    log_.infos.clear();
    EXPECT_EQ(pipCustom(&pps_, &plug), 0);
    ASSERT_EQ(log_.infos.size(), 1u);
    EXPECT_NE(log_.infos[0].find(XyVariantName(row.variant)), std::string::npos) << log_.infos[0];
    EXPECT_EQ(pipCleanup(&pps_, &plug), 0);
  }
}

TEST_F(XmodemPlugin, SendsThroughTheSocketIntoRx) {
  std::string data = RandomBytes(3000, 11);
  WriteFile(Path("up load.bin"), data);
  Child rx;
  RunPeer(*this, &rx, {"/usr/bin/rx", "-q", "-y", "-c", "got.bin"});
  ASSERT_EQ(pipInit(&pps_, &ppp_), 0);
  std::string name = Os2Name(Path("up load.bin"));
  EXPECT_EQ(pipSend(&pps_, &ppp_, const_cast<PSZ>(name.c_str()), nullptr), 0)
      << log_.closed.szStatus;
  EXPECT_EQ(rx.Wait(30), 0);
  // rx cannot know the size, so it keeps the padding: 3000 bytes arrive as 3072.
  EXPECT_EQ(ReadFile(Path("got.bin")), XmodemPadded(data, false));
  EXPECT_EQ(log_.opens, std::vector<std::string>{"rb " + name});
  EXPECT_EQ(log_.tw_open, 1);
  EXPECT_EQ(log_.tw_close, 1);
  EXPECT_STREQ(log_.closed.szProtocol, "XMODEM-CRC");
  // The byte count leaves the padding out.
  EXPECT_EQ(log_.closed.ulBytes, 3000u);
  EXPECT_EQ(log_.closed.ulTotal, 3000u);
  // 3000 bytes are 23 full blocks of 128 (2944 bytes) and a last one with 56 bytes.
  EXPECT_EQ(log_.closed.ulBlocks, 24u);
  EXPECT_EQ(log_.closed.ulDirection, static_cast<ULONG>(PIP_XFER_SEND));
  EXPECT_TRUE(log_.errors.empty());
  // Progress once per block at least, never once per byte.
  EXPECT_GE(log_.updates.size(), 24u);
  EXPECT_LT(log_.updates.size(), 300u);
}

TEST_F(XmodemPlugin, ReceivesThroughTheSocketFromSx) {
  std::string data = RandomBytes(5000, 12);
  WriteFile(Path("down.bin"), data);
  Child sx;
  RunPeer(*this, &sx, {"/usr/bin/sx", "-q", "-k", "down.bin"});
  EXPECT_EQ(pipReceive(&pps_, &ppp_, const_cast<PSZ>("named here.bin"), nullptr), 0)
      << log_.closed.szStatus;  // without pipInit: the stored settings
  EXPECT_EQ(sx.Wait(30), 0);
  ASSERT_EQ(log_.received.size(), 1u);
  // XMODEM announces no size, so the host is told 0.
  EXPECT_EQ(log_.opens, std::vector<std::string>{"wb named here.bin 0"});
  EXPECT_TRUE(log_.received[0].closed);
  // The 5000 bytes reach the line padded to 5120, so this holds only if the plug-in cuts the 120
  // SUBs off the end.
  EXPECT_TRUE(log_.received[0].data == data);
  EXPECT_EQ(log_.closed.ulDirection, static_cast<ULONG>(PIP_XFER_RECEIVE));
}

// Also false when the stored block is shorter than XY_PARM, so a caller never compares fields that
// were not filled.
bool StoredBlock(const char* key, XY_PARM* out) {
  ULONG cb = sizeof *out;
  return PrfQueryProfileData(HINI_USERPROFILE, XY_PRF_APPNAME, key, out, &cb) && cb == sizeof *out;
}

TEST_F(XmodemPlugin, OptionsDialogStoresWhatIsChosenOnOk) {
  WithWindows();
  ASSERT_EQ(pipInit(&pps_, &ppp_), 0);
  // The whole script is given before pipSetup, because the dialog opens and ends inside that call.
  // The expected values are the defaults, as this test's profile holds no block yet.
  driver_->ExpectWindow("XMODEM Options");
  driver_->ExpectCheck(RAD_XY_CRC, 1);
  driver_->ExpectText(ENT_XY_START_WAIT, "60");
  driver_->ExpectText(ENT_XY_BLOCK_WAIT, "10");
  driver_->ExpectText(ENT_XY_CHAR_WAIT, "1000");
  driver_->ExpectText(ENT_XY_RETRIES, "10");
  driver_->ExpectCheck(CHK_XY_CUT_SUB, 1);
  driver_->Toggle(RAD_XY_1K);
  driver_->Clear(ENT_XY_RETRIES);
  driver_->Type(ENT_XY_RETRIES, "3");
  driver_->Clear(ENT_XY_START_WAIT);
  driver_->Type(ENT_XY_START_WAIT, "120");
  driver_->Toggle(CHK_XY_CUT_SUB);
  driver_->Press(DID_OK);
  ASSERT_EQ(pipSetup(&pps_, &ppp_), 0);
  XY_PARM stored;
  ASSERT_TRUE(StoredBlock("XMODEM", &stored));
  EXPECT_EQ(stored.variant, static_cast<ULONG>(XY_1K));
  EXPECT_EQ(stored.retries, 3u);
  EXPECT_EQ(stored.start_wait, 120u);
  EXPECT_EQ(stored.cut_sub, FALSE);
  // Compares every byte with the block the plug-in holds, so the new settings apply without
  // another pipInit.
  EXPECT_EQ(std::memcmp(&stored, ppp_.PlugPrivate, sizeof stored), 0) << "in force at once";

  // Cancel keeps what was there.
  driver_->ExpectWindow("XMODEM Options");
  driver_->Toggle(RAD_XY_CHECKSUM);
  driver_->Press(DID_CANCEL);
  // Cancel is no failure: pipSetup returns 0 here too, and the variant chosen before stays.
  ASSERT_EQ(pipSetup(&pps_, &ppp_), 0);
  EXPECT_EQ(static_cast<const XY_PARM*>(ppp_.PlugPrivate)->variant, static_cast<ULONG>(XY_1K));
}

TEST_F(XmodemPlugin, ReceiveAsksForTheNameWhenNoneIsGiven) {
  WithWindows();
  std::string data = RandomBytes(300, 15);
  WriteFile(Path("down.bin"), data);
  Child sx;
  RunPeer(*this, &sx, {"/usr/bin/sx", "-q", "down.bin"});
  driver_->ExpectWindow("XMODEM Receive");
  driver_->Type(ENT_XY_NAME, "asked for.bin");
  driver_->Press(DID_OK);
  // The null name is what brings up the dialog; without a window system the same call fails, as
  // ReceiveWithoutANameAndNobodyToAsk shows.
  EXPECT_EQ(pipReceive(&pps_, &ppp_, nullptr, nullptr), 0) << log_.closed.szStatus;
  EXPECT_EQ(sx.Wait(30), 0);
  EXPECT_EQ(log_.opens, std::vector<std::string>{"wb asked for.bin 0"});
  ASSERT_EQ(log_.received.size(), 1u);
  // 300 bytes take three blocks of 128, so 84 SUBs had to be cut.
  EXPECT_EQ(log_.received[0].data, data);
}

TEST_F(YmodemPlugin, OptionsDialogOffersYmodemG) {
  WithWindows();
  ASSERT_EQ(pipInit(&pps_, &ppp_), 0);
  driver_->ExpectWindow("YMODEM Options");
  driver_->ExpectCheck(RAD_XY_YMODEM, 1);
  driver_->Toggle(RAD_XY_YMODEM_G);
  driver_->Press(DID_OK);
  ASSERT_EQ(pipSetup(&pps_, &ppp_), 0);
  XY_PARM stored;
  ASSERT_TRUE(StoredBlock("YMODEM", &stored));
  EXPECT_EQ(stored.variant, static_cast<ULONG>(XY_YMODEM_G));
}

TEST_F(XmodemPlugin, ReceiveWithoutANameAndNobodyToAsk) {
  // No WithWindows here, so pps_.hab is 0 and the name cannot be asked for.
  EXPECT_EQ(pipReceive(&pps_, &ppp_, nullptr, nullptr), 1);
  ASSERT_EQ(log_.errors.size(), 1u);
  EXPECT_NE(log_.errors[0].find("no file name"), std::string::npos);
  // The refusal comes before the first byte goes out, so a waiting sender is never started.
  EXPECT_TRUE(log_.sent.empty());
}

// Cancel in the window, sending and receiving: the CAN sequence goes out, the other side (the
// engine on a thread) ends cancelled, and nothing is reported done or kept as whole.
TEST_F(XmodemPlugin, CancelInTheWindowSendsTheCanSequence) {
  for (bool sending : {true, false}) {
    SCOPED_TRACE(sending ? "sending" : "receiving");
    // The second round needs a line of its own, as the first may still hold bytes of the cancelled
    // transfer.
    NewLine();
    // Cancelling counts log_.updates, so a log kept from the first round would cancel the second
    // at its first update.
    log_ = HostLog{};
    cancel_after_ = 3;
    XY_OPTIONS o;
    XyOptionsDefaults(&o, XY_CRC);
    o.char_wait = 300;
    MemFiles peer_files;
    // 64 KB is 512 blocks of 128, far more than can pass before the fourth update cancels.
    peer_files.to_send.push_back({"x", RandomBytes(64 * 1024, 13), -1});
    ULONG peer_rc = 99;
    XY_PROGRESS peer_xp;
    // The engine blocks until its transfer ends, so it needs a thread beside the plug-in's call.
    // It writes to locals of this round by reference; they are read after the join.
    std::thread peer([&] {
      FdLine line(peer_fd_);
      peer_rc = sending ? XyReceive(&line.io, &peer_files.xf, &o, "x", &peer_xp)
                        : XySend(&line.io, &peer_files.xf, &o, &peer_xp);
    });
    std::string name = Os2Name(Path("big.bin"));
    WriteFile(Path("big.bin"), RandomBytes(64 * 1024, 14));
    ASSERT_EQ(pipInit(&pps_, &ppp_), 0);
    LONG rc = sending ? pipSend(&pps_, &ppp_, const_cast<PSZ>(name.c_str()), nullptr)
                      : pipReceive(&pps_, &ppp_, const_cast<PSZ>("in.bin"), nullptr);
    // Ends what this round's pipInit set up, before the next round calls pipInit on the same ppp_.
    pipCleanup(&pps_, &ppp_);
    peer.join();
    EXPECT_EQ(rc, 1);
    EXPECT_NE(log_.sent.find(kCancel), std::string::npos);
    EXPECT_EQ(peer_rc, XY_CANCELLED) << peer_xp.szStatus;
    EXPECT_STREQ(log_.closed.szStatus, "Cancelled");
    ASSERT_EQ(log_.errors.size(), 1u);
    EXPECT_EQ(log_.errors[0], "Cancelled");
    if (!sending) {
      ASSERT_EQ(log_.received.size(), 1u);
      EXPECT_FALSE(log_.received[0].closed) << "a file cut short is left to the host to drop";
    } else {
      ASSERT_EQ(peer_files.received.size(), 1u);
      // The peer did open a file and may hold some of its blocks, but must not count it as
      // complete.
      EXPECT_FALSE(peer_files.received[0].whole);
    }
  }
}

TEST_F(YmodemPlugin, Identity) {
  PIP_PLUG plug{};
  ASSERT_EQ(pipIntro(&pps_, &plug), 0);
  EXPECT_STREQ(plug.PlugName, "YMODEM");
  EXPECT_STREQ(plug.PlugDescription, "YMODEM batch, 1K blocks, and YMODEM-g");
}

TEST_F(YmodemPlugin, SendsABatchIntoRb) {
  const std::vector<std::pair<std::string, std::string>> batch = {
      {"first file.txt", "hello\r\nworld\n"},
      {"Ünïcode ✓.bin", RandomBytes(2049, 21)},
      {"empty", ""},
  };
  std::vector<std::string> names;
  // The sources lie in a folder of their own because rb writes into the test's folder under the
  // same names; side by side, the comparison below could pass on the source files themselves.
  std::filesystem::create_directory(Path("up"));
  for (const auto& [name, data] : batch) {
    WriteFile(Path("up/" + name), data);
    names.push_back(Os2Name(Path("up/" + name)));
  }
  std::vector<PSZ> list;
  // The list points into the strings of names, so names must not change until pipSend has
  // returned.
  for (std::string& n : names) list.push_back(n.data());
  // The null marks the end of the list.
  list.push_back(nullptr);
  Child rb;
  RunPeer(*this, &rb, {"/usr/bin/rb", "-q", "-y"});
  ASSERT_EQ(pipInit(&pps_, &ppp_), 0);
  EXPECT_EQ(pipSend(&pps_, &ppp_, list[0], list.data()), 0) << log_.closed.szStatus;
  EXPECT_EQ(rb.Wait(30), 0);
  for (const auto& [name, data] : batch) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ReadFile(Path(name)), data) << "binary: CR LF stays CR LF";
  }
  // The empty file counts as well.
  EXPECT_EQ(log_.closed.ulFiles, 3u);
  EXPECT_STREQ(log_.closed.szStatus, "Sent 3 files");
}

TEST_F(YmodemPlugin, ReceivesABatchFromSb) {
  const std::vector<std::pair<std::string, std::string>> batch = {
      {"a b.txt", "some text\n"}, {"日本.bin", RandomBytes(4000, 22)}};
  std::vector<std::string> argv = {"/usr/bin/sb", "-q"};
  for (const auto& [name, data] : batch) {
    WriteFile(Path(name), data);
    argv.push_back(name);
  }
  Child sb;
  RunPeer(*this, &sb, argv);
  ASSERT_EQ(pipInit(&pps_, &ppp_), 0);
  // No name is needed: YMODEM sends each file's name and size ahead of its data, and the checks
  // below compare both with what the host was given.
  EXPECT_EQ(pipReceive(&pps_, &ppp_, nullptr, nullptr), 0) << log_.closed.szStatus;
  EXPECT_EQ(sb.Wait(30), 0);
  ASSERT_EQ(log_.received.size(), batch.size());
  for (std::size_t i = 0; i < batch.size(); i++) {
    SCOPED_TRACE(batch[i].first);
    EXPECT_EQ(log_.received[i].name, batch[i].first);
    EXPECT_EQ(log_.received[i].announced, static_cast<long>(batch[i].second.size()));
    EXPECT_TRUE(log_.received[i].closed);
    EXPECT_EQ(log_.received[i].data, batch[i].second);
  }
}

// A sender that announces more than it sends: the file is reported and left open, the next
// file of the batch still comes whole, and pipReceive fails.
TEST_F(YmodemPlugin, AFileShortOfItsSizeIsNotKept) {
  XY_OPTIONS o;
  XyOptionsDefaults(&o, XY_YMODEM);
  MemFiles peer_files;
  // The last field makes the sender announce 4000 bytes for data of 1500.
  peer_files.to_send.push_back({"short.bin", RandomBytes(1500, 31), 4000});
  peer_files.to_send.push_back({"whole.bin", RandomBytes(700, 32)});
  ULONG peer_rc = 99;
  XY_PROGRESS peer_xp;
  std::thread peer([&] {
    FdLine line(peer_fd_);
    peer_rc = XySend(&line.io, &peer_files.xf, &o, &peer_xp);
  });
  ASSERT_EQ(pipInit(&pps_, &ppp_), 0);
  // One short file is enough to fail the whole call, even though the batch runs on to its end.
  EXPECT_EQ(pipReceive(&pps_, &ppp_, nullptr, nullptr), 1);
  peer.join();
  ASSERT_EQ(log_.received.size(), 2u);
  // Left open, so the host drops it; the second file below must still be closed and complete.
  EXPECT_FALSE(log_.received[0].closed);
  EXPECT_TRUE(log_.received[1].closed);
  EXPECT_EQ(log_.received[1].data, peer_files.to_send[1].data);
  ASSERT_EQ(log_.errors.size(), 1u);
  // Two 1K blocks came (1500 bytes and their padding, which the receiver cannot tell apart).
  EXPECT_EQ(log_.errors[0], "short.bin: Not whole: 2048 of 4000 bytes came");
}

}  // namespace
}  // namespace xytest
