// transfer_command_test.cpp - send and receive through the real mirravane with the transfer
// plug-ins, the other side being the real programs nobody here wrote (lrzsz's rb, sb, sx, rz,
// sz on exec-raw: lines): every file arrives byte for byte, a received one only in the download
// folder and never over an existing file, and the exit status says whether all came whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "own_home.h"

namespace hosttest {
namespace {

namespace fs = std::filesystem;

std::string RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(gen());
  return s;
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class TransferCommand : public OwnHome {
 protected:
  void SetUp() override {
    OwnHome::SetUp();
    if (!fs::exists("/usr/bin/sb") || !fs::exists("/usr/bin/sz"))
      GTEST_SKIP() << "lrzsz is not installed (scripts/install-deps test installs it)";
    a_ = RandomBytes(70000, 1);
    b_ = RandomBytes(1025, 2);
    File("a.bin", a_);
    File("b c.bin", b_);
    fs::create_directory(Work() + "/dl");
  }
  std::string a_, b_;
};

TEST_F(TransferCommand, YmodemSendsABatchAndReceivesOneIntoTheDownloadFolder) {
  fs::create_directory(Work() + "/far");
  testsupport::ChildResult sent =
      Run({"--pip", "YMODEM", "exec-raw:cd far && exec rb", "send", "a.bin", "b c.bin"});
  ASSERT_EQ(sent.status, 0) << sent.err;
  EXPECT_EQ(Slurp(Work() + "/far/a.bin"), a_);
  EXPECT_EQ(Slurp(Work() + "/far/b c.bin"), b_);
  EXPECT_NE(sent.err.find("sent 2 files"), std::string::npos) << sent.err;

  // The sender names the file ../escape: it lands in the download folder as "escape"; a name
  // taken gets the next free one.
  std::filesystem::copy_file(Work() + "/a.bin", Work() + "/dl/escape");
  fs::create_directories(Work() + "/src/sub");
  File("src/sub/escape", b_);
  testsupport::ChildResult got =
      Run({"--pip", "YMODEM", "--download-dir", "dl",
           "exec-raw:cd src/sub && exec sb -k ../sub/escape", "receive"});
  ASSERT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(Slurp(Work() + "/dl/escape"), a_) << "the file that was there stays";
  EXPECT_EQ(Slurp(Work() + "/dl/escape.1"), b_);
  EXPECT_FALSE(fs::exists(Work() + "/src/escape.1"));
}

TEST_F(TransferCommand, XmodemReceivesUnderTheNameGivenAndZmodemBothWays) {
  testsupport::ChildResult x = Run(
      {"--pip", "XMODEM", "--download-dir", "dl", "exec-raw:sx -k b\\ c.bin", "receive", "fw.bin"});
  ASSERT_EQ(x.status, 0) << x.err;
  // XMODEM pads the last block; the SUB bytes of the padding are cut.
  const std::string got = Slurp(Work() + "/dl/fw.bin");
  EXPECT_EQ(got.substr(0, b_.size()), b_);

  testsupport::ChildResult z =
      Run({"--pip", "ZMODEM", "--download-dir", "dl", "exec-raw:sz -b a.bin", "receive"});
  ASSERT_EQ(z.status, 0) << z.err;
  EXPECT_EQ(Slurp(Work() + "/dl/a.bin"), a_);

  fs::create_directory(Work() + "/far");
  testsupport::ChildResult zs =
      Run({"--pip", "ZMODEM", "exec-raw:cd far && exec rz -b", "send", "a.bin"});
  ASSERT_EQ(zs.status, 0) << zs.err;
  EXPECT_EQ(Slurp(Work() + "/far/a.bin"), a_);
}

TEST_F(TransferCommand, AnUploadPluginNeitherReceivesNorSendsABatch) {
  testsupport::ChildResult r = Run({"--pip", "ASCII", "exec-raw:cat", "receive"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("only sends files"), std::string::npos) << r.err;
  testsupport::ChildResult s = Run({"--pip", "ASCII", "exec-raw:cat", "send", "a.bin", "b c.bin"});
  EXPECT_EQ(s.status, 1);
  EXPECT_NE(s.err.find("sends one file at a time"), std::string::npos) << s.err;
  EXPECT_TRUE(fs::is_empty(Work() + "/dl"));
}

}  // namespace
}  // namespace hosttest
