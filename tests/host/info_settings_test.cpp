// info_settings_test.cpp - `mirravane info` shows the plug-in's settings in the words
// `setup --set` takes, with the file that keeps them, through the real program and a real
// profile file.
//
// The strongest check is the round trip: every "Label = value" line info prints, given back
// to setup as --set "Label=value" over a fresh profile, must make info print the same lines.
// Reading the settings opens the plug-in's options dialog unseen and cancels it: the profile
// file must stay byte for byte as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "child_run.h"
#include "own_home.h"

namespace hosttest {
namespace {

// The settings lines of info's output, as "Label=value" for --set.
std::vector<std::string> SettingsOf(const std::string& info) {
  std::vector<std::string> out;
  std::size_t at = info.find("\nsettings       ");
  if (at == std::string::npos) return out;
  ++at;
  while (at < info.size()) {
    std::size_t end = info.find('\n', at);
    if (end == std::string::npos) end = info.size();
    std::string line = info.substr(at + 15, end - at - 15);
    std::size_t eq = line.find(" = ");
    if (eq == std::string::npos) break;
    out.push_back(line.substr(0, eq) + "=" + line.substr(eq + 3));
    at = end + 1;
    if (info.compare(at, 15, std::string(15, ' ')) != 0) break;
  }
  return out;
}

class InfoSettingsTest : public OwnHome {};

TEST_F(InfoSettingsTest, EachPluginsSettingsReadBackAsSetTakesThem) {
  struct Row {
    const char* pip;
    std::vector<std::string> sets;
    std::vector<std::string> lines;  // in info's output
  };
  const Row rows[] = {
      {"ASCII",
       {"Delay=37", "Show Echo=off"},
       {"settings       Show Echo = off\n", "  Delay = 037\n"}},
      {"Line",
       {"Pause after each line=37", "Line ending=CR LF", "Wait for prompt=on", "Prompt=>>> ",
        "Send before the file=\\x05", "When a wait runs out=Go on"},
       {"settings       Pause after each character = 0\n", "  Pause after each line = 37\n",
        "  Line ending = CR LF\n", "  Wait for prompt = on\n", "  Prompt = >>> \n",
        "  Send before the file = \\x05\n", "  When a wait runs out = Go on\n",
        "  Show echo = on\n"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.pip);
    std::filesystem::remove(ini_);
    std::vector<std::string> args = {"--pip", row.pip, "setup"};
    for (const std::string& s : row.sets) args.insert(args.end(), {"--set", s});
    testsupport::ChildResult setup = Run(args);
    ASSERT_EQ(setup.status, 0) << setup.err;

    const std::string stored = Profile();
    testsupport::ChildResult info = Run({"--pip", row.pip, "info"});
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(info.err, "");
    EXPECT_EQ(Profile(), stored) << "info changed the profile file";
    EXPECT_NE(info.out.find("\nuser profile   " + ini_ + "\n"), std::string::npos) << info.out;
    for (const std::string& line : row.lines)
      EXPECT_NE(info.out.find(line), std::string::npos) << line << "in:\n" << info.out;
    ExpectTerminalSafeLines(info.out);

    // What info says is what setup takes: stored again from nothing, it reads the same.
    const std::vector<std::string> shown = SettingsOf(info.out);
    EXPECT_GE(shown.size(), row.sets.size());
    std::filesystem::remove(ini_);
    args = {"--pip", row.pip, "setup"};
    for (const std::string& s : shown) args.insert(args.end(), {"--set", s});
    setup = Run(args);
    ASSERT_EQ(setup.status, 0) << setup.err;
    EXPECT_EQ(SettingsOf(Run({"--pip", row.pip, "info"}).out), shown);
  }
}

// Nothing stored yet: the defaults are shown, with the file they would be kept in, and info
// makes no file.
TEST_F(InfoSettingsTest, WithoutAProfileTheDefaultsAreShownAndNoFileIsMade) {
  for (const char* pip : {"ASCII", "Line"}) {
    SCOPED_TRACE(pip);
    testsupport::ChildResult info = Run({"--pip", pip, "info"});
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("\nuser profile   " + ini_ + " (not made yet)\n"), std::string::npos)
        << info.out;
    EXPECT_FALSE(SettingsOf(info.out).empty()) << info.out;
    EXPECT_FALSE(ProfileExists());
  }
}

// A plug-in whose options dialog never shows says so in the settings' place; info still
// succeeds, since its identity was shown.
TEST_F(InfoSettingsTest, APluginWithoutAnOptionsDialogSaysSo) {
  testsupport::ChildResult info = Run(
      {"--pip", std::string(MIRRAVANE_TEST_PIP_DIR) + "/probepip.so", "--pip", "Probe", "info"});
  EXPECT_EQ(info.status, 0) << info.err;
  EXPECT_NE(info.out.find("\nsettings       not shown: the plug-in showed no options dialog\n"),
            std::string::npos)
      << info.out;
  ExpectTerminalSafeLines(info.out);
}

// Values no person would type stay inside their line: escaped, and cut at 80 columns.
TEST_F(InfoSettingsTest, LongAndOddValuesKeepEveryLineWithin80Columns) {
  testsupport::ChildResult setup = Run({"--pip", "Line", "setup", "--set",
                                        "Send before the file=" + std::string(60, 'y') + "\\r",
                                        "--set", "Prompt=\xc3\xa9t\xc3\xa9 > "});
  ASSERT_EQ(setup.status, 0) << setup.err;
  testsupport::ChildResult info = Run({"--pip", "Line", "info"});
  EXPECT_EQ(info.status, 0) << info.err;
  ExpectTerminalSafeLines(info.out);
  EXPECT_NE(info.out.find("  Send before the file = yyyyyyyy"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("...\n"), std::string::npos) << "the cut is marked\n" << info.out;
  EXPECT_NE(info.out.find("  Prompt = \xc3\xa9t\xc3\xa9 > \n"), std::string::npos) << info.out;
}

}  // namespace
}  // namespace hosttest
