// send_settings_test.cpp - what `mirravane send` tells about the settings and the file it
// sends, through the real program, a real profile file and the built-in echoing device.
//
// send --set changes one run and nothing stored; a plug-in that came from the stored choice
// is named; a profile that cannot be read stops the upload; the file is named as the user
// wrote it and its own bytes are counted.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "child_run.h"
#include "message_text.h"
#include "own_home.h"
#include "plugins/plugin_choice.h"

namespace hosttest {
namespace {

class SendSettingsTest : public OwnHome {
 protected:
  // The plug-in Ctrl-A p would have kept, stored as the terminal stores it.
  void StoreChoice(const std::string& module) {
    setenv("USER_INI", ini_.c_str(), 1);
    std::string error;
    ASSERT_TRUE(mirravane::StorePluginChoice(module, &error)) << error;
    unsetenv("USER_INI");
  }
  static std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }
};

// --set makes its change for this upload only: the device gets it, one line says so, and the
// profile file is byte for byte as before, or still not there.
TEST_F(SendSettingsTest, SetChangesThisRunOnlyAndStoresNothing) {
  File("h.txt", "hello\n");
  struct Row {
    const char* what;
    bool stored_first;  // a profile exists before the upload
  };
  for (const Row row : {Row{"no profile yet", false}, Row{"a stored profile", true}}) {
    SCOPED_TRACE(row.what);
    std::filesystem::remove(ini_);
    if (row.stored_first) {
      ASSERT_EQ(Run({"--pip", "Line", "setup", "--set", "Send before the file=AB"}).status, 0);
    }
    const bool existed = ProfileExists();
    const std::string before = Profile();

    testsupport::ChildResult r = Run({"--pip", "Line", "send", "--set", "Send before the file=XY",
                                      "--set", "Line ending=LF", "h.txt"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "XYhello\n") << "the echo of what the device got";
    EXPECT_EQ(FirstLine(r.err),
              "mirravane: for this run, not stored: Send before the file=XY, Line ending=LF");
    EXPECT_EQ(testsupport::Lines(r.err), 2) << r.err;
    ExpectTerminalSafeLines(r.err);
    EXPECT_EQ(ProfileExists(), existed);
    EXPECT_EQ(Profile(), before);

    // The next run has the stored settings again.
    r = Run({"--pip", "Line", "send", "h.txt"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, std::string(row.stored_first ? "AB" : "") + "hello\r\n");
  }
}

// A --set the dialog cannot make ends the command before anything is sent or stored.
TEST_F(SendSettingsTest, ASetTheDialogRefusesSendsNothing) {
  File("h.txt", "hello\n");
  ASSERT_EQ(Run({"setup", "--set", "Delay=3"}).status, 0);
  const std::string before = Profile();
  struct Row {
    std::vector<std::string> args;
    std::string err;  // the start of the one message
  };
  const Row rows[] = {
      {{"send", "--set", "Speed=9", "h.txt"},
       "mirravane: --set \"Speed=9\": PIPASCII has no control"},
      {{"send", "--set", "Delay=abc", "h.txt"},
       "mirravane: --set \"Delay=abc\": the field refused 'a'"},
      {{"--pip", "Line", "send", "--set", "Unanswered characters=0", "h.txt"},
       "mirravane: --set: Unanswered characters must be"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args[row.args.size() - 2]);
    testsupport::ChildResult r = Run(row.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind(row.err, 0), 0u) << r.err;
    EXPECT_EQ(r.out, "") << "nothing was sent";
    ExpectTerminalSafeLines(r.err);
    EXPECT_EQ(Profile(), before);
  }
}

// The plug-in the terminal's Ctrl-A p kept is named on the first line, since nothing on the
// command line shows it; a plug-in named by the command line or the configuration file is not.
TEST_F(SendSettingsTest, APluginFromTheStoredChoiceIsNamedFirst) {
  File("h.txt", "hi\n");
  const std::string named =
      "mirravane: using Line (PIPLINE), the plug-in last chosen in the terminal";
  struct Row {
    const char* what;
    const char* stored;  // module kept in the profile, or ""
    std::vector<std::string> args;
    std::string config;
    bool says;
  };
  const Row rows[] = {
      {"the stored choice", "PIPLINE", {"send", "h.txt"}, "", true},
      {"--pip over it", "PIPLINE", {"--pip", "Line", "send", "h.txt"}, "", false},
      {"the file's plugin over it",
       "PIPLINE",
       {"send", "h.txt"},
       "[default]\nplugin = Line\n",
       false},
      {"nothing stored", "", {"send", "h.txt"}, "", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::filesystem::remove(ini_);
    if (*row.stored != '\0') StoreChoice(row.stored);
    std::ofstream(config_, std::ios::trunc) << row.config;
    testsupport::ChildResult r = Run(row.args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(FirstLine(r.err) == named, row.says) << r.err;
    EXPECT_EQ(r.err.find("last chosen") != std::string::npos, row.says) << r.err;
  }
}

// A profile that exists but cannot be read may hold the settings meant for this upload:
// send refuses, naming the file and why, instead of sending with the defaults.
TEST_F(SendSettingsTest, AProfileThatCannotBeReadStopsTheUpload) {
  File("h.txt", "hello\n");
  struct Row {
    const char* what;
    std::string why;
  };
  const Row rows[] = {
      {"garbage", " cannot be read as a profile (line 1); nothing sent\n"},
      {"a folder", " is a folder, not a profile file; nothing sent\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::filesystem::remove_all(ini_);
    if (std::string(row.what) == "a folder")
      std::filesystem::create_directory(ini_);
    else
      std::ofstream(ini_) << "Delay = 5\n[no closing bracket\n";
    for (const char* pip : {"ASCII", "Line"}) {
      testsupport::ChildResult r = Run({"--pip", pip, "send", "h.txt"});
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(Unwrapped(r.err), "mirravane: the user profile " + ini_ + row.why);
      EXPECT_EQ(r.out, "") << "nothing was sent";
      ExpectTerminalSafeLines(r.err);
    }
  }
}

// The file is named as the user gave it, also when it was chosen in the file dialog (whose
// answer comes in the platform's form), and the count is of the file's bytes; what the
// plug-in sent besides is said beside it.
TEST_F(SendSettingsTest, TheFileIsNamedAsTheUserWroteItAndItsBytesCounted) {
  File("ut/p3.py", "print(1)\n");
  File("crlf.txt", "ab\r\ncd\r\n");
  const std::string outside = dir_ + "/elsewhere.txt";
  std::ofstream(outside) << "x\n";
  const std::string script = File("pick.txt",
                                  "expect-window \"File to send\"\n"
                                  "set \"Name\" \"ut/p3.py\"\npress-default\n");
  const std::string pick_outside = File("outside.txt",
                                        "expect-window \"File to send\"\n"
                                        "set \"Name\" \"" +
                                            outside + "\"\npress-default\n");
  struct Row {
    std::vector<std::string> args;
    std::string last;  // the last line of stderr
  };
  const Row rows[] = {
      {{"send", "ut/p3.py"}, "mirravane: sent 9 bytes of ut/p3.py"},
      {{"send", "--script", "pick.txt"}, "mirravane: sent 9 bytes of ut/p3.py"},
      {{"send", "--script", "outside.txt"}, "mirravane: sent 2 bytes of " + outside},
      {{"--pip", "Line", "send", "--set", "Send before the file=abcdef", "ut/p3.py"},
       "mirravane: sent 9 bytes of ut/p3.py (15 bytes on the line)"},
      {{"send", "crlf.txt"}, "mirravane: sent 8 bytes of crlf.txt (6 bytes on the line)"},
      {{"--binary", "send", "crlf.txt"}, "mirravane: sent 8 bytes of crlf.txt"},
      {{"send", "ut/nothing.py"},
       "mirravane: cannot open ut/nothing.py: No such file or directory"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args[row.args.size() - 1]);
    testsupport::ChildResult r = Run(row.args);
    std::string err = r.err;
    if (!err.empty() && err.back() == '\n') err.pop_back();
    EXPECT_EQ(err.substr(err.rfind('\n') + 1), row.last) << r.err;
    EXPECT_EQ(r.err.find(":\\"), std::string::npos) << "no platform name: " << r.err;
  }
}

}  // namespace
}  // namespace hosttest
