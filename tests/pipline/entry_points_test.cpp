// entry_points_test.cpp - the plug-in's identity, the version rule on each entry point, the
// custom button, and the calls it refuses.
#include <os2ext.h>

#include <cstring>
#include <fstream>
#include <string>

#include "pipline.h"
#include "sim_host.h"

namespace piplinetest {
namespace {

using EntryPoints = SimHostTest;

// The record is filled with 0x5A first, so a byte pipIntro leaves alone can be told from one it
// writes, a zero included.
TEST_F(EntryPoints, IdentityWritesExactlyItsTexts) {
  PIP_PLUG plug;
  std::memset(&plug, 0x5A, sizeof plug);
  ASSERT_EQ(e_.pipIntro(&pps_, &plug), 0);
  EXPECT_STREQ(plug.PlugName, "Line");
  EXPECT_STREQ(plug.PlugDescription, "Line upload paced by echo and prompt");
  EXPECT_LE(std::strlen(plug.PlugDescription), 64u);
  EXPECT_STREQ(plug.PlugCustomButton, "About");
  // Five bytes are compared: the four of the sequence and its terminator at index 4, which makes
  // index 5 the first byte behind the text.
  EXPECT_EQ(std::memcmp(plug.PlugAutoUpload, "\xFE\xFF\x4C\x55", 5), 0);
  EXPECT_EQ(plug.PlugType, 1);
  EXPECT_EQ(plug.PlugPipVersion, 0x30);
  // Nothing behind the texts' terminators, nor the download sequence, is written.
  EXPECT_EQ(static_cast<unsigned char>(plug.PlugName[5]), 0x5A);
  EXPECT_EQ(static_cast<unsigned char>(plug.PlugAutoUpload[5]), 0x5A);
  EXPECT_EQ(static_cast<unsigned char>(plug.PlugAutoDownload[0]), 0x5A);
}

// Each row runs one version through the entry points. The served ones share a 3 as their second
// hex digit from the right, so 0x130 passes while 0x2F and 0x40 do not.
TEST_F(EntryPoints, VersionRule) {
  struct Row {
    LONG version;
    bool served;
  };
  const Row rows[] = {{0x30, true},  {0x31, true},  {0x3F, true}, {0x130, true},
                      {0x2F, false}, {0x40, false}, {0, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << std::hex << row.version);
    // A copy takes the row's version, so the fixture's own socket record stays as it is for the
    // next row.
    PIP_SOCKET pps = pps_;
    pps.PipVersion = row.version;
    // Zeroed, so PlugPrivate starts null and a pointer found there after pipInit was put there by
    // that call.
    PIP_PLUG plug{};
    plug.hmPlugDll = hmod_;
    PIP_PLUG before = plug;
    LONG expected = row.served ? 0 : 1;
    EXPECT_EQ(e_.pipIntro(&pps, &plug), expected);
    if (!row.served) {
      EXPECT_EQ(std::memcmp(&plug, &before, sizeof plug), 0) << "left as it was";
    }
    EXPECT_EQ(e_.pipInit(&pps, &plug), expected);
    EXPECT_EQ(plug.PlugPrivate != nullptr, row.served);
    if (!row.served) {
      // The others refuse before they look at anything, a settings block included.
      plug.PlugPrivate = ppp_.PlugPrivate;
      EXPECT_EQ(e_.pipSetup(&pps, &plug), 1);
      EXPECT_EQ(e_.pipSend(&pps, &plug, const_cast<PSZ>("C:\\none"), nullptr), 1);
      // The block lent here still belongs to ppp_, and later rows lend it again, so a refused
      // cleanup must not free it.
      EXPECT_EQ(e_.pipCleanup(&pps, &plug), 1);
      EXPECT_EQ(plug.PlugPrivate, ppp_.PlugPrivate) << "not freed";
    } else {
      // A served row gives back the block its own pipInit made, and the pointer is cleared with
      // it.
      EXPECT_EQ(e_.pipCleanup(&pps, &plug), 0);
      EXPECT_EQ(plug.PlugPrivate, nullptr);
    }
  }
}

TEST_F(EntryPoints, AboutShowsTheSettingsInOneMessage) {
  parm().window = 3;
  std::strcpy(parm().prompt, "=> ");
  // The two flags are combined, so the one message must carry both the echo and the prompt
  // sentence.
  parm().wait = WAIT_ECHO | WAIT_PROMPT;
  ASSERT_EQ(e_.pipCustom(&pps_, &ppp_), 0);
  ASSERT_EQ(rec_.infos.size(), 1u);
  const std::string& text = rec_.infos[0];
  EXPECT_NE(text.find("Waits for the echo (3 unanswered) and verifies it."), std::string::npos)
      << text;
  EXPECT_NE(text.find("Waits for the prompt '=> '."), std::string::npos) << text;

  // Before pipInit it shows what the profile holds, whatever a pointer-less record says.
  e_.pipCleanup(&pps_, &ppp_);
  // Emptied so that the count of 1 below stands for the second call alone.
  rec_.infos.clear();
  ASSERT_EQ(e_.pipCustom(&pps_, &ppp_), 0);
  ASSERT_EQ(rec_.infos.size(), 1u);
  EXPECT_NE(rec_.infos[0].find("Lines end with CR"), std::string::npos);
}

TEST_F(EntryPoints, Refusals) {
  std::ofstream(FilePath()) << "x\n";
  CHAR name[CCHMAXPATH];
  ASSERT_EQ(Os2PathFromLinux(FilePath().c_str(), name, sizeof name), NO_ERROR);
  // The list holds a single name and is refused all the same, with or without a separate name
  // beside it.
  PSZ list[] = {name, nullptr};
  EXPECT_EQ(e_.pipReceive(&pps_, &ppp_, name, nullptr), 1) << "it only uploads";
  EXPECT_EQ(e_.pipSend(&pps_, &ppp_, name, list), 1) << "several files";
  EXPECT_EQ(e_.pipSend(&pps_, &ppp_, nullptr, list), 1);
  // The anchor block is put back after the two calls, because the cases further down must fail for
  // their own reasons and not for its absence.
  HAB hab = pps_.hab;
  pps_.hab = 0;
  EXPECT_EQ(e_.pipSend(&pps_, &ppp_, nullptr, nullptr), 1) << "no name and no anchor block";
  EXPECT_EQ(e_.pipSetup(&pps_, &ppp_), 1);
  pps_.hab = hab;
  EXPECT_TRUE(rec_.sent.empty());

  EXPECT_EQ(e_.pipSend(&pps_, &ppp_, const_cast<PSZ>("C:\\no\\such\\file"), nullptr), 1);
  EXPECT_TRUE(rec_.errors.empty()) << "the host reports a file it could not open";
  EXPECT_EQ(WinWindowFromID(HWND_DESKTOP, DLG_TRANSFER), NULLHANDLE);

  HMODULE module = ppp_.hmPlugDll;
  ppp_.hmPlugDll = 0;  // the test program, which has no dialog templates
  EXPECT_EQ(e_.pipSend(&pps_, &ppp_, name, nullptr), 1) << "no transfer window, no upload";
  EXPECT_EQ(e_.pipSetup(&pps_, &ppp_), 1) << "no options dialog";
  ppp_.hmPlugDll = module;
  EXPECT_TRUE(rec_.sent.empty());

  // The pointer is kept here and restored at the end, since the record is the fixture's and would
  // otherwise lose its settings block.
  void* block = ppp_.PlugPrivate;
  ppp_.PlugPrivate = nullptr;
  EXPECT_EQ(e_.pipSend(&pps_, &ppp_, name, nullptr), 1) << "no settings block";
  EXPECT_EQ(e_.pipSetup(&pps_, &ppp_), 1);
  EXPECT_EQ(e_.pipCleanup(&pps_, &ppp_), 1);
  ppp_.PlugPrivate = block;
}

}  // namespace
}  // namespace piplinetest
