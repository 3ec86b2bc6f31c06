// transfer_test.cpp - the built modules against the real programs on the far side of a line:
// our ZMODEM send into lrzsz's rz and lrzsz's sz into our receive, the same for Kermit with
// gkermit on both sides, files of 0, 1, 1025 bytes and 1 MiB of random bytes under names with
// blanks, UTF-8 and shell signs, compared byte for byte; and Cancel in the middle of each.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ostream>
#include <filesystem>
#include <thread>

#include "fake_host.h"

namespace exttest {
namespace {

struct Sample {
  std::string name;
  std::size_t size;
};

const std::vector<Sample> kSamples = {
    {"empty file", 0},
    {"one byte é.txt", 1},
    {"kilo 1025;$(touch pwned).bin", 1025},
    {"Ünïcode mega.bin", 1 << 20},
};

// Kermit keeps a name as it is only when it is ASCII (see the UTF-8 case below).
const std::vector<Sample> kAsciiSamples = {
    {"empty file", 0},
    {"one byte.txt", 1},
    {"kilo 1025;$(touch pwned).bin", 1025},
    {"mega file.bin", 1 << 20},
};

class ExtTransfer : public ExtHostTest {
 protected:
  // Writes the samples into folder up/ of the test; their paths.
  std::vector<std::string> WriteSamples(const std::vector<Sample>& samples) {
    std::string up = dir_ + "/up";
    std::filesystem::create_directories(up);
    std::vector<std::string> paths;
    unsigned seed = 1;
    for (const auto& s : samples) {
      paths.push_back(up + "/" + s.name);
      WriteFile(paths.back(), RandomBytes(s.size, seed++));
    }
    return paths;
  }
  // Every sample arrived in dir under its name, byte for byte, and nothing else.
  void ExpectArrived(const std::vector<Sample>& samples, const std::string& dir) {
    std::vector<std::string> want;
    for (const auto& s : samples) want.push_back(s.name);
    std::sort(want.begin(), want.end());
    EXPECT_EQ(Names(dir), want);
    unsigned seed = 1;
    for (const auto& s : samples) {
      SCOPED_TRACE(s.name);
      std::string got = ReadFile(dir + "/" + s.name);
      EXPECT_EQ(got.size(), s.size);
      EXPECT_TRUE(got == RandomBytes(s.size, seed++)) << "the bytes differ";
    }
  }
  // The far side's exit status, the line read and dropped meanwhile as a terminal would.
  int WaitPeer() {
    for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);;) {
      Pump(true, 10);
      rx_.clear();
      int st = 0;
      pid_t r = waitpid(peer_.pid, &st, WNOHANG);
      if (r == peer_.pid) {
        peer_.pid = 0;
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
      }
      if (std::chrono::steady_clock::now() > end) return peer_.Wait();
    }
  }
  std::string Errors() const {
    std::string all;
    for (const auto& e : errors_) all += e + "\n";
    return all;
  }
  // No program of ours is left running: the only child is the far side, if it still runs.
  void ExpectNoProgramLeft() {
    for (int pid : ChildPids()) EXPECT_EQ(pid, peer_.pid) << "a program was left running";
  }
};

TEST_F(ExtTransfer, ZmodemSendsABatchIntoRz) {
  Load("pipzmodm");
  auto files = WriteSamples(kSamples);
  StartPeer({"rz", "-b"}, peer_dir_);
  EXPECT_EQ(Send(files), 0) << Errors();
  EXPECT_EQ(WaitPeer(), 0) << peer_.Errors();
  ExpectArrived(kSamples, peer_dir_);
  EXPECT_TRUE(errors_.empty()) << Errors();
  // The window saw each file by its name, the batch's count and the big file's size.
  EXPECT_EQ(win_.opens, 1);
  EXPECT_EQ(win_.closes, 1);
  EXPECT_EQ(win_.last.ulDirection, ULONG(PIP_XFER_SEND));
  EXPECT_STREQ(win_.last.szProtocol, "ZMODEM");
  EXPECT_EQ(win_.last.ulFiles, 4u);
  EXPECT_EQ(win_.last.ulFile, 4u);
  EXPECT_EQ(win_.most_total, 1u << 20);
  EXPECT_EQ(win_.files.size(), 4u);
  if (win_.files.size() == 4) {
    EXPECT_EQ(win_.files[3], files[3]);
  }
  EXPECT_STREQ(win_.last.szStatus, "4 files sent");
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/up/pwned"));
  ExpectNoProgramLeft();
}

// Given alone, on a line of 9600 baud: each write to the line is about 100 ms of it at most.
TEST_F(ExtTransfer, ZmodemSendsOneFileGivenAlone) {
  pps_.ulBaud = 9600;
  Load("pipzmodm");
  auto files = WriteSamples({kSamples[2]});
  StartPeer({"rz", "-b"}, peer_dir_);
  EXPECT_EQ(Send(files, false), 0) << Errors();
  EXPECT_EQ(WaitPeer(), 0) << peer_.Errors();
  ExpectArrived({kSamples[2]}, peer_dir_);
  EXPECT_LE(largest_write_, 96u);
}

// A pty is a line too: the far side's programs see a terminal and set it as they need. (An sz
// on a pty flushes its closing "OO" before it is read, so the ZMODEM receive there ends only
// when our rz stops waiting for it, some 30 s later; the files are whole before.)
TEST_F(ExtTransfer, BothProtocolsBothWaysOverAPty) {
  struct Row {
    const char* module;
    bool send;
    std::vector<std::string> peer;
  };
  const Row rows[] = {
      {"pipzmodm", true, {"rz", "-b"}},
      {"pipzmodm", false, {"sz", "-b", "FILES"}},
      {"pipkermt", true, {"gkermit", "-i", "-P", "-r"}},
      {"pipkermt", false, {"gkermit", "-i", "-P", "-s", "FILES"}},
  };
  const std::vector<Sample> samples = {kAsciiSamples[1], kAsciiSamples[3]};
  auto files = WriteSamples(samples);
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << row.module << (row.send ? " send" : " receive"));
    if (hmod_ != 0) {
      e_.pipCleanup(&pps_, &ppp_);
      DosFreeModule(hmod_);
      hmod_ = 0;
    }
    std::filesystem::remove_all(peer_dir_);
    std::filesystem::create_directory(peer_dir_);
    std::filesystem::remove_all(down_);
    std::filesystem::create_directory(down_);
    Load(row.module);
    std::vector<std::string> argv;
    for (const auto& a : row.peer)
      if (a == "FILES")
        argv.insert(argv.end(), files.begin(), files.end());
      else
        argv.push_back(a);
    StartPeer(argv, row.send ? peer_dir_ : dir_ + "/up", true);
    errors_.clear();
    EXPECT_EQ(row.send ? Send(files) : Receive(), 0) << Errors();
    EXPECT_EQ(WaitPeer(), 0) << peer_.Errors();
    ExpectArrived(samples, row.send ? peer_dir_ : down_);
  }
}

TEST_F(ExtTransfer, ZmodemReceivesABatchFromSz) {
  Load("pipzmodm");
  auto files = WriteSamples(kSamples);
  std::vector<std::string> argv = {"sz", "-b"};
  argv.insert(argv.end(), files.begin(), files.end());
  StartPeer(argv, dir_ + "/up");
  EXPECT_EQ(Receive(), 0) << Errors();
  EXPECT_EQ(WaitPeer(), 0) << peer_.Errors();
  ExpectArrived(kSamples, down_);
  EXPECT_TRUE(errors_.empty()) << Errors();
  EXPECT_EQ(win_.last.ulDirection, ULONG(PIP_XFER_RECEIVE));
  EXPECT_EQ(win_.last.ulFile, 4u);
  EXPECT_EQ(win_.most_total, 1u << 20);
  EXPECT_STREQ(win_.last.szStatus, "4 files received");
  EXPECT_TRUE(Names(tmp_).empty()) << "the private folder stays";
  ExpectNoProgramLeft();
}

TEST_F(ExtTransfer, KermitSendsABatchIntoGkermit) {
  Load("pipkermt");
  auto files = WriteSamples(kAsciiSamples);
  StartPeer({"gkermit", "-X", "-i", "-P", "-r"}, peer_dir_);
  EXPECT_EQ(Send(files), 0) << Errors();
  EXPECT_EQ(WaitPeer(), 0) << peer_.Errors();
  ExpectArrived(kAsciiSamples, peer_dir_);
  EXPECT_TRUE(errors_.empty()) << Errors();
  EXPECT_EQ(win_.opens, 1);
  EXPECT_EQ(win_.closes, 1);
  EXPECT_STREQ(win_.last.szStatus, "4 files sent");
  ExpectNoProgramLeft();
}

// gkermit cuts a name at its first byte past ASCII when told to send names as they are, so a
// batch with such a name goes in Kermit's common form: the name changes, the rest of it and
// the bytes arrive.
TEST_F(ExtTransfer, KermitSendsAUtf8NameInCommonForm) {
  Load("pipkermt");
  auto files = WriteSamples({{"Ünïcode é.bin", 1025}});
  StartPeer({"gkermit", "-X", "-i", "-r"}, peer_dir_);
  EXPECT_EQ(Send(files), 0) << Errors();
  EXPECT_EQ(WaitPeer(), 0) << peer_.Errors();
  auto names = Names(peer_dir_);
  ASSERT_EQ(names.size(), 1u);
  EXPECT_NE(names[0].find(".bin"), std::string::npos) << names[0];
  EXPECT_TRUE(ReadFile(peer_dir_ + "/" + names[0]) == RandomBytes(1025, 1));
}

TEST_F(ExtTransfer, KermitReceivesABatchFromGkermit) {
  Load("pipkermt");
  auto files = WriteSamples(kAsciiSamples);
  std::vector<std::string> argv = {"gkermit", "-X", "-i", "-P", "-s"};
  argv.insert(argv.end(), files.begin(), files.end());
  StartPeer(argv, dir_ + "/up");
  EXPECT_EQ(Receive(), 0) << Errors();
  EXPECT_EQ(WaitPeer(), 0) << peer_.Errors();
  ExpectArrived(kAsciiSamples, down_);
  EXPECT_TRUE(errors_.empty()) << Errors();
  EXPECT_STREQ(win_.last.szStatus, "4 files received");
  EXPECT_TRUE(Names(tmp_).empty()) << "the private folder stays";
  ExpectNoProgramLeft();
}

// Cancel once half a MiB has crossed the line of an 8 MiB file: the program is stopped, the
// far side is told (it ends, and not well), no file is kept, and the reason is one line.
struct CancelRow {
  const char* module;
  bool send;
  std::vector<std::string> peer;  // the far side; "FILE" stands for the big file
};

void PrintTo(const CancelRow& row, std::ostream* os) {
  *os << row.module << (row.send ? " sending" : " receiving");
}

class ExtCancel : public ExtTransfer, public testing::WithParamInterface<CancelRow> {};

TEST_P(ExtCancel, InTheMiddleStopsBothSidesAndKeepsNothing) {
  const CancelRow& row = GetParam();
  std::string big = dir_ + "/big.bin";
  WriteFile(big, RandomBytes(8 << 20, 7));
  Load(row.module);
  std::vector<std::string> argv = row.peer;
  for (auto& a : argv)
    if (a == "FILE") a = big;
  StartPeer(argv, peer_dir_);
  cancel_when_ = [](const ExtHostTest& h) { return h.line_in_ + h.line_out_ > (512u << 10); };
  LONG rc = row.send ? Send({big}) : Receive();
  EXPECT_NE(rc, 0);
  EXPECT_TRUE(win_.cancelled);
  ExpectNoProgramLeft();
  EXPECT_NE(WaitPeer(), 0) << "the far side ended well: " << peer_.Errors();
  EXPECT_TRUE(Names(down_).empty());
  EXPECT_TRUE(Names(tmp_).empty()) << "the private folder stays";
  ASSERT_EQ(errors_.size(), 1u) << Errors();
  EXPECT_NE(errors_[0].find("cancelled"), std::string::npos) << errors_[0];
  EXPECT_LE(errors_[0].size(), 79u);
  EXPECT_STREQ(win_.last.szStatus, "the transfer was cancelled");
  EXPECT_EQ(win_.closes, 1);
}

INSTANTIATE_TEST_SUITE_P(
    FarSides, ExtCancel,
    testing::Values(CancelRow{"pipzmodm", false, {"sz", "-b", "FILE"}},
                    CancelRow{"pipzmodm", true, {"rz", "-b"}},
                    CancelRow{"pipkermt", false, {"gkermit", "-X", "-i", "-s", "FILE"}},
                    CancelRow{"pipkermt", true, {"gkermit", "-X", "-i", "-r"}}),
    [](const testing::TestParamInfo<CancelRow>& info) {
      return std::string(info.param.module + 3) + (info.param.send ? "Send" : "Receive");
    });

}  // namespace
}  // namespace exttest
