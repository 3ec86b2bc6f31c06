// plugin_set_test.cpp - discovery, introduction and choice of plug-ins, in process, over a
// temporary plug-in folder of real modules: the ASCII plug-in, links and a copy of it, a
// module without pipCustom, one that refuses the interface version, and a good second one.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <os2.h>

#include "plugins/plugin_set.h"
#include "pipcall/session.h"

namespace mirravane {
namespace {

namespace fs = std::filesystem;

// Drives PluginSet inside the test process: Load takes the --pip list, the folder and a session's
// socket, Choose then settles the current plug-in, and Switch changes it by index. Modules are
// loaded no sooner than needed: Choose stops at the one it picks, and asking for plugins() brings
// in the rest. Files that yield no plug-in end up in problems() with a reason, apart from a second
// link to a module already loaded. Each test has its own temporary folder, so a module's path
// there is new to the process.
const std::string kAscii = std::string(MIRRAVANE_PLUGIN_DIR) + "/pipascii.so";
const std::string kTestPips = MIRRAVANE_TEST_PIP_DIR;

class PluginSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/mirravane-plugins-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    folder_ = name;
  }
  void TearDown() override { fs::remove_all(folder_); }

  // The folder most tests start from, as a user's plug-in folder might look.
  void FillFolder() {
    // The names matter, because modules are taken in name order: a-ascii.so claims PIPASCII first,
    // which makes b-copy.so the duplicate.
    fs::create_symlink(kAscii, folder_ + "/a-ascii.so");
    fs::copy_file(kAscii, folder_ + "/b-copy.so");
    fs::copy_file(kTestPips + "/badpip.so", folder_ + "/badpip.so");
    // Its pipIntro serves version 0x20 and returns 1 when the host offers 0x30.
    fs::copy_file(kTestPips + "/oldpip.so", folder_ + "/oldpip.so");
    fs::copy_file(kTestPips + "/probepip.so", folder_ + "/probepip.so");
    // A link to a link: both resolve to the file behind kAscii, whereas b-copy.so is a separate
    // file with the same module name.
    fs::create_symlink(folder_ + "/a-ascii.so", folder_ + "/z-link.so");
    // A directory with a module's suffix is reported, while README, lacking the suffix, is passed
    // over without a problem.
    fs::create_directory(folder_ + "/folder.so");
    std::ofstream(folder_ + "/README") << "not a plug-in\n";
  }

  void Load(PluginSet* set, const std::vector<std::string>& pip = {}) {
    Session introduction({}, nullptr);
    set->Load(pip, folder_, introduction.socket());
  }

  // Reading plugins() also loads what Choose left unloaded, so a test that checks for unloaded
  // modules must do so before calling this.
  std::vector<std::string> Names(const PluginSet& set) {
    std::vector<std::string> names;
    for (const auto& p : set.plugins())
      names.push_back(p->protocol_name() + "/" + p->module_name());
    return names;
  }

  std::vector<std::string> Problems(const PluginSet& set) {
    std::vector<std::string> out;
    for (const PluginProblem& p : set.problems()) out.push_back(p.file + ": " + p.reason);
    return out;
  }

  std::string folder_;
};

TEST_F(PluginSetTest, LoadsTheGoodOnesAndKeepsWhyTheOthersFailed) {
  FillFolder();
  PluginSet set;
  Load(&set);
  EXPECT_EQ(Names(set), (std::vector<std::string>{"ASCII/PIPASCII", "Probe/PIPPROBE"}));
  // file() gives the resolved path, not the link a-ascii.so through which the module was found.
  std::string ascii = fs::canonical(kAscii).string();
  EXPECT_EQ(set.plugins()[0]->file(), ascii);
  EXPECT_EQ(set.plugins()[0]->description(), "Upload of ASCII files");
  EXPECT_EQ(set.plugins()[0]->module_description(), "Plug in Ascii Upload Protocol");
  EXPECT_EQ(set.plugins()[1]->plug().PlugPipVersion, PIP_VERSION);
  // z-link.so is a-ascii.so by another name: counted once, and no fault.
  EXPECT_EQ(Problems(set),
            (std::vector<std::string>{
                folder_ + "/b-copy.so: module PIPASCII is already loaded from " + ascii,
                folder_ + "/badpip.so: no entry point pipCustom (ordinal 1)",
                folder_ + "/folder.so: not a regular file",
                folder_ + "/oldpip.so: refused the host's interface version 0x30 (pipIntro "
                          "returned 1)",
            }));
  EXPECT_EQ(set.folder(), folder_);
}

TEST_F(PluginSetTest, ChoosesWhatWasAskedForThenTheStoredChoiceThenAscii) {
  FillFolder();
  const std::string probe = folder_ + "/probepip.so";
  struct Row {
    std::vector<std::string> pip;
    std::string stored;
    std::string chosen;  // protocol name, or the error
  };
  // A name matches the protocol or the module name in either case, so "probe" and "PIPPROBE" pick
  // the same plug-in. An unknown stored name falls back to ASCII, but an unknown --pip is an
  // error, since the user asked for it. With {probe, "ascii"} both are available and the last
  // entry wins.
  const Row rows[] = {
      {{}, "", "ASCII"},
      {{}, "PIPPROBE", "Probe"},
      {{}, "probe", "Probe"},
      {{}, "PIPGONE", "ASCII"},  // a stored plug-in since removed is passed over
      {{"probe"}, "", "Probe"},
      {{"pipascii"}, "PIPPROBE", "ASCII"},
      {{probe}, "", "Probe"},
      {{probe, "ascii"}, "", "ASCII"},  // the last --pip decides
      {{"ascii", probe}, "", "Probe"},
      {{folder_ + "/z-link.so"}, "", "ASCII"},
      {{"zmodem"},
       "",
       "no plug-in named 'zmodem' (there are ASCII (PIPASCII), Probe (PIPPROBE); see mirravane "
       "plugins)"},
      {{kTestPips + "/badpip.so"},
       "",
       "plug-in " + kTestPips + "/badpip.so: no entry point pipCustom (ordinal 1)"},
      {{"/nonexistent/pip.so"}, "", "plug-in /nonexistent/pip.so: No such file or directory"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.chosen);
    // A new set for each row, so no earlier choice can pass for this row's result.
    PluginSet set;
    Load(&set, row.pip);
    std::string error;
    if (set.Choose(row.pip, row.stored, &error)) {
      ASSERT_NE(set.current(), nullptr);
      EXPECT_EQ(set.current()->protocol_name(), row.chosen);
    } else {
      // A failed choice leaves no current plug-in, not even the ASCII fallback.
      EXPECT_EQ(set.current(), nullptr);
      EXPECT_EQ(error, row.chosen);
    }
  }
}

// A --pip PATH comes before the folder, so it overrides the folder's module of the same name.
TEST_F(PluginSetTest, APathGivenOverridesTheFoldersModuleOfTheSameName) {
  const std::string probe = kTestPips + "/probepip.so";
  fs::copy_file(probe, folder_ + "/probepip.so");
  // Beside the folder, not in it, so only the --pip path leads to this copy; TearDown does not
  // reach it, hence the removal at the end.
  const std::string mine = folder_ + "-mine.so";
  fs::copy_file(probe, mine);
  PluginSet set;
  Load(&set, {mine});
  std::string error;
  EXPECT_TRUE(set.Choose({mine}, "", &error)) << error;
  EXPECT_EQ(set.current()->file(), mine);
  EXPECT_EQ(Problems(set), std::vector<std::string>{folder_ +
                                                    "/probepip.so: module PIPPROBE is "
                                                    "already loaded from " +
                                                    mine});
  fs::remove(mine);
}

TEST_F(PluginSetTest, SwitchesBetweenThePluginsLoaded) {
  FillFolder();
  PluginSet set;
  Load(&set);
  std::string error;
  ASSERT_TRUE(set.Choose({}, "", &error));
  EXPECT_EQ(set.current_index(), 0u);
  EXPECT_TRUE(set.Switch(1));
  EXPECT_EQ(set.current()->module_name(), "PIPPROBE");
  // The folder yields two good plug-ins, at indexes 0 and 1, so 2 is the first index out of range;
  // the refused switch must keep the current one.
  EXPECT_FALSE(set.Switch(2));
  EXPECT_EQ(set.current()->module_name(), "PIPPROBE");
}

// A batch command loads its own plug-in only; the listing then finds the rest as if they had
// all been loaded at once.
TEST_F(PluginSetTest, AChoiceByNameLoadsNoModuleAfterTheOneChosen) {
  FillFolder();
  const std::string probe = fs::canonical(folder_ + "/probepip.so").string();
  // DosQueryModuleHandle finds a module only if it is already loaded and does not load it, so
  // asking leaves the state under test unchanged.
  auto loaded = [](const std::string& file) {
    HMODULE hmod = 0;
    return DosQueryModuleHandle(file.c_str(), &hmod) == NO_ERROR;
  };
  PluginSet set;
  Load(&set);
  std::string error;
  ASSERT_TRUE(set.Choose({}, "", &error)) << error;
  EXPECT_EQ(set.current()->module_name(), "PIPASCII");
  // ASCII comes first in name order, so the choice is settled before probepip.so is reached. This
  // check has to precede Names, which loads it.
  EXPECT_FALSE(loaded(probe));
  EXPECT_EQ(Names(set), (std::vector<std::string>{"ASCII/PIPASCII", "Probe/PIPPROBE"}));
  EXPECT_TRUE(loaded(probe));
  // The same four as after a full load: b-copy.so, badpip.so, folder.so and oldpip.so.
  EXPECT_EQ(Problems(set).size(), 4u);
  // Loading the rest must not move the choice already made.
  EXPECT_EQ(set.current()->module_name(), "PIPASCII");
}

TEST_F(PluginSetTest, AFolderThatIsNotThereIsAProblemNotAFailure) {
  struct Row {
    std::string folder;
    std::string problem;
  };
  const Row rows[] = {
      {folder_ + "/missing", folder_ + "/missing: No such file or directory"},
      {"relative/plugins", "relative/plugins: the plug-in folder is not an absolute path"},
      {"", "the plug-in folder: the plug-in folder is not an absolute path"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.folder);
    PluginSet set;
    Session introduction({}, nullptr);
    // The plug-in comes by path, so one is available whatever the folder is. The Load helper is
    // not used because it passes folder_.
    set.Load({kAscii}, row.folder, introduction.socket());
    EXPECT_EQ(Names(set), std::vector<std::string>{"ASCII/PIPASCII"});
    EXPECT_EQ(Problems(set), std::vector<std::string>{row.problem});
    std::string error;
    EXPECT_TRUE(set.Choose({}, "", &error)) << error;
  }
  // With no --pip and no folder nothing can be loaded; now Choose fails, and its error carries the
  // folder's problem as the cause.
  PluginSet none;
  Session introduction({}, nullptr);
  none.Load({}, folder_ + "/missing", introduction.socket());
  std::string error;
  EXPECT_FALSE(none.Choose({}, "", &error));
  EXPECT_EQ(error,
            "no plug-in could be loaded: " + folder_ + "/missing: No such file or directory");
}

}  // namespace
}  // namespace mirravane
