// entry_points_test.cpp - the modules' identities, the one-line reasons of a transfer that
// cannot start or fails, file names that hold shell signs going to a user's command as one
// word each, and the options dialog through the headless driver and the real profile file.
#include <cstring>
#include <filesystem>

#include <os2ext.h>

#include "fake_host.h"
#include "pipexternal.h"

namespace exttest {
namespace {

using ExtEntryPoints = ExtHostTest;

TEST_F(ExtEntryPoints, EachModuleSaysWhichProtocolItIs) {
  struct Row {
    const char* module;
    const char* name;
    std::string upload, download;
  };
  const Row rows[] = {
      {"pipzmodm", "ZMODEM",
       "**\x18"
       "B01",
       "**\x18"
       "B00"},
      {"pipkermt", "KERMIT", "", ""},
      {"pipextrn", "EXTERNAL", "", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.module);
    if (hmod_ != 0) {
      e_.pipCleanup(&pps_, &ppp_);
      DosFreeModule(hmod_);
      hmod_ = 0;
    }
    Load(row.module);
    EXPECT_STREQ(ppp_.PlugName, row.name);
    EXPECT_EQ(ppp_.PlugAutoUpload, row.upload);
    EXPECT_EQ(ppp_.PlugAutoDownload, row.download);
    EXPECT_EQ(ppp_.PlugPipVersion, PIP_VERSION);
    const OS2MODULETABLE* table = Os2QueryModuleTable(hmod_);
    ASSERT_NE(table, nullptr);
    EXPECT_STREQ(ppp_.PlugDescription, table->description);
  }
}

// A program that cannot run or fails is told in one line that says why.
TEST_F(ExtEntryPoints, AFailureIsToldInOneLine) {
  struct Row {
    const char* module;
    std::string command;
    std::string error;
  };
  const Row rows[] = {
      {"pipzmodm", "/nonexistent/sz",
       "ZMODEM: /nonexistent/sz: no such program (Debian package lrzsz)"},
      {"pipkermt", "no-gkermit-here",
       "KERMIT: no-gkermit-here: no such program (Debian package "
       "gkermit)"},
      {"pipextrn", "no-such-program-here %s", "EXTERNAL: no-such-program-here: no such program"},
      {"pipextrn", "false", "EXTERNAL: false ended with status 1"},
      {"pipextrn", "sh -c 'echo the far side said no >&2; exit 3'",
       "EXTERNAL: sh ended with status 3: the far side said no"},
      {"pipextrn", "sh -c 'kill -9 $$'", "EXTERNAL: sh was ended by signal 9"},
      {"pipextrn", "", "EXTERNAL: no send command is set (see the options)"},
      {"pipextrn", "cat 'open", "EXTERNAL: a ' quote is not closed"},
  };
  std::string file = dir_ + "/up.bin";
  WriteFile(file, "x");
  for (const auto& row : rows) {
    SCOPED_TRACE(row.command);
    if (hmod_ != 0) {
      e_.pipCleanup(&pps_, &ppp_);
      DosFreeModule(hmod_);
      hmod_ = 0;
    }
    Load(row.module);
    std::snprintf(parm().sendCommand, sizeof parm().sendCommand, "%s", row.command.c_str());
    errors_.clear();
    EXPECT_NE(Send({file}), 0);
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_EQ(errors_[0], row.error);
    EXPECT_LE(errors_[0].size(), 79u);
  }
}

TEST_F(ExtEntryPoints, AFileThatIsNotThereIsNamed) {
  Load("pipzmodm");
  EXPECT_NE(Send({dir_ + "/missing.bin"}), 0);
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_NE(errors_[0].find("missing.bin: No such file or directory"), std::string::npos)
      << errors_[0];
  EXPECT_EQ(win_.opens, 0);
}

// A name with ; $(...) and backquotes is one word of the command: nothing of it runs.
TEST_F(ExtEntryPoints, FileNamesWithShellSignsAreOneWordEach) {
  Load("pipextrn");
  std::string up = dir_ + "/up";
  std::filesystem::create_directory(up);
  std::string name = up + "/a;touch pwned;$(touch pwned2)`touch pwned3` b.txt";
  WriteFile(name, "the bytes");
  std::snprintf(parm().sendCommand, sizeof parm().sendCommand, "cp %%s '%s/copied'", dir_.c_str());
  EXPECT_EQ(Send({name}), 0) << (errors_.empty() ? "" : errors_[0]);
  EXPECT_EQ(ReadFile(dir_ + "/copied"), "the bytes");
  for (const auto& d : {dir_, up, std::filesystem::current_path().string()})
    for (const char* p : {"pwned", "pwned2", "pwned3"})
      EXPECT_FALSE(std::filesystem::exists(d + "/" + p)) << d << "/" << p;

  // Receiving, %s is the host's name for the file, in the program's private folder.
  std::string source = dir_ + "/source.bin";
  WriteFile(source, "received bytes");
  std::snprintf(parm().receiveCommand, sizeof parm().receiveCommand, "cp '%s' %%s", source.c_str());
  CHAR host_name[] = "C:\\x;$(touch pwned4).bin";
  EXPECT_EQ(Receive(host_name), 0) << (errors_.empty() ? "" : errors_[0]);
  EXPECT_EQ(ReadFile(down_ + "/x;$(touch pwned4).bin"), "received bytes");
  EXPECT_EQ(Names(down_).size(), 1u);
  EXPECT_TRUE(Names(tmp_).empty());
}

// A receiving program that fails keeps nothing, even what it wrote before it failed.
TEST_F(ExtEntryPoints, AFailedReceiveKeepsNothing) {
  Load("pipextrn");
  std::snprintf(parm().receiveCommand, sizeof parm().receiveCommand,
                "sh -c 'echo part > half.bin; echo the line broke >&2; exit 2'");
  EXPECT_NE(Receive(), 0);
  EXPECT_TRUE(Names(down_).empty());
  EXPECT_TRUE(Names(tmp_).empty());
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_EQ(errors_[0], "EXTERNAL: sh ended with status 2: the line broke");
}

TEST_F(ExtEntryPoints, TheOptionsDialogStoresTheNameAndCommands) {
  Load("pipextrn");
  driver_->ExpectWindow("EXTERNAL Options");
  driver_->ExpectText(ENT_NAME, "EXTERNAL");
  driver_->ExpectText(ENT_SEND, "");
  // A quote left open is refused and named; the dialog stays.
  driver_->Type(ENT_SEND, "sx -k 'x");
  driver_->Press(DID_OK);
  driver_->ExpectWindow("Options");
  driver_->Press(DID_OK);
  driver_->ExpectWindow("EXTERNAL Options");
  driver_->Clear(ENT_SEND);
  driver_->Type(ENT_SEND, "sx -k %s");
  driver_->Type(ENT_RECEIVE, "rx %s");
  driver_->Clear(ENT_NAME);
  driver_->Type(ENT_NAME, "XMODEM-1K");
  driver_->Press(DID_OK);
  EXPECT_EQ(e_.pipSetup(&pps_, &ppp_), 0);
  EXPECT_STREQ(parm().name, "XMODEM-1K");
  EXPECT_STREQ(parm().sendCommand, "sx -k %s");
  EXPECT_STREQ(parm().receiveCommand, "rx %s");

  // The stored block: a new load goes by the new name.
  e_.pipCleanup(&pps_, &ppp_);
  DosFreeModule(hmod_);
  hmod_ = 0;
  Load("pipextrn");
  EXPECT_STREQ(ppp_.PlugName, "XMODEM-1K");
  EXPECT_STREQ(parm().sendCommand, "sx -k %s");
}

TEST_F(ExtEntryPoints, TheZmodemDialogShowsWhatIsAlwaysGiven) {
  Load("pipzmodm");
  driver_->ExpectWindow("ZMODEM Options");
  driver_->ExpectText(ENT_SEND, "sz");
  driver_->ExpectText(TXT_SEND_FIXED, "Always given: -b -vv");
  driver_->ExpectText(ENT_RECEIVE, "rz");
  driver_->ExpectText(TXT_RECEIVE_FIXED, "Always given: -b -vv --restricted -E");
  driver_->Type(ENT_SEND, " -e");
  driver_->Press(DID_CANCEL);
  EXPECT_EQ(e_.pipSetup(&pps_, &ppp_), 0);
  EXPECT_STREQ(parm().sendCommand, "sz"); /* Cancel took nothing */
}

TEST_F(ExtEntryPoints, AboutShowsTheCommandsAndWhereTheProgramsAre) {
  Load("pipkermt");
  EXPECT_EQ(e_.pipCustom(&pps_, &ppp_), 0);
  ASSERT_EQ(infos_.size(), 1u);
  EXPECT_NE(infos_[0].find("Sends with: gkermit -X -i -P -s FILES"), std::string::npos)
      << infos_[0];
  EXPECT_NE(infos_[0].find("Receives with: gkermit -X -i -r"), std::string::npos) << infos_[0];
  EXPECT_NE(infos_[0].find("/gkermit"), std::string::npos) << infos_[0];
}

}  // namespace
}  // namespace exttest
