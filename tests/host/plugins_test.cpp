// plugins_test.cpp - the real program over a plug-in folder of its test's own
// (MIRRAVANE_PLUGIN_DIR): `mirravane plugins`, --pip NAME, the choice kept in the profile and
// the configuration file's plugin key.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "host_process.h"
#include "plugins/plugin_choice.h"

namespace hosttest {
namespace {

namespace fs = std::filesystem;

// Starts the built program as a child process and compares its status and output with exact text.
// SetUp makes a folder of plug-ins and names a private profile, and env_ carries both to the
// children. Store writes the same profile from the test process, so the next child reads the
// choice; InfoName runs info and cuts the protocol name out of its report.
class PluginsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/mirravane-pips-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir_ = name;
    folder_ = dir_ + "/plugins";
    fs::create_directory(folder_);
    // Resolved because the listing shows where the link leads, while the copied probepip.so is
    // shown at its path in the folder.
    ascii_ = fs::canonical(std::string(MIRRAVANE_PLUGIN_DIR) + "/pipascii.so").string();
    fs::create_symlink(ascii_, folder_ + "/pipascii.so");
    for (const char* pip : {"probepip.so", "badpip.so"})
      fs::copy_file(std::string(MIRRAVANE_TEST_PIP_DIR) + "/" + pip, folder_ + "/" + pip);
    env_ = {"MIRRAVANE_PLUGIN_DIR=" + folder_, "USER_INI=" + dir_ + "/user.ini"};
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Keeps module as the choice in this test's profile, as the terminal's Ctrl-A p does.
  void Store(const char* module) {
    // The profile calls in this process find the file through USER_INI; it is unset only after the
    // choice is read back, so both calls use the same file.
    setenv("USER_INI", (dir_ + "/user.ini").c_str(), 1);
    std::string error;
    EXPECT_TRUE(mirravane::StorePluginChoice(module, &error)) << error;
    EXPECT_EQ(mirravane::StoredPluginChoice(), module);
    unsetenv("USER_INI");
  }

  // The protocol name `mirravane info` reports.
  std::string InfoName(const std::vector<std::string>& args, std::vector<std::string> env = {}) {
    env.insert(env.end(), env_.begin(), env_.end());
    Result r = RunHost(args, env);
    EXPECT_EQ(r.status, 0) << r.err;
    std::size_t at = r.out.find("\nname           ");
    // Without this, adding 16 to npos would wrap to 15 and cut out unrelated text.
    if (at == std::string::npos) return "(no name)";
    // 16 is the length of the label searched for: the line feed, name and 11 spaces.
    at += 16;
    return r.out.substr(at, r.out.find('\n', at) - at);
  }

  std::string dir_, folder_, ascii_;
  std::vector<std::string> env_;
};

TEST_F(PluginsTest, ListsEveryPluginThenThoseThatFailed) {
  const std::string outside = std::string(MIRRAVANE_TEST_PIP_DIR) + "/oldpip.so";
  // The command succeeds even though the plug-in asked for refuses; the reason is given twice,
  // under the failures and as why none is in use.
  Result r = RunHost({"--pip", outside, "plugins"}, env_);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "plug-in folder: " + folder_ +
                       "\n"
                       "  ASCII  PIPASCII  Upload of ASCII files\n"
                       "         " +
                       ascii_ +
                       "\n"
                       "  Probe  PIPPROBE  Probe plug-in of the host's tests\n"
                       "         " +
                       folder_ +
                       "/probepip.so\n"
                       "not loaded:\n"
                       "  " +
                       outside +
                       ": refused the host's interface version 0x30 (pipIntro "
                       "returned 1)\n"
                       "  " +
                       folder_ +
                       "/badpip.so: no entry point pipCustom (ordinal 1)\n"
                       "None is in use: plug-in " +
                       outside +
                       ": refused the host's interface "
                       "version 0x30 (pipIntro returned 1)\n");
  Result plain = RunHost({"plugins"}, env_);
  // Starting at size - 2 skips the final line feed: in "a\nb\n", of 4 bytes, the search from 2
  // finds the one at 1, and the last line starts at 2.
  EXPECT_EQ(plain.out.substr(plain.out.rfind('\n', plain.out.size() - 2) + 1),
            "The plug-in in use is marked *; --pip NAME or Ctrl-A p picks another.\n");
  EXPECT_NE(plain.out.find("\n* ASCII  PIPASCII  Upload of ASCII files\n"), std::string::npos);
}

TEST_F(PluginsTest, PipNameThenTheConfigurationThenTheStoredChoiceThenAscii) {
  EXPECT_EQ(InfoName({"info"}), "ASCII");
  for (const char* name : {"probe", "PIPPROBE", "Probe"})
    EXPECT_EQ(InfoName({"--pip", name, "info"}), "Probe");
  Store("PIPPROBE");
  EXPECT_EQ(InfoName({"info"}), "Probe");
  EXPECT_EQ(InfoName({"--pip", "ascii", "info"}), "ASCII");
  // The stored choice is now ASCII, so Probe below can come only from the configuration's default
  // section.
  Store("PIPASCII");
  std::ofstream(dir_ + "/config") << "[default]\nplugin = probe\n[board]\nplugin = ascii\n";
  const std::string config = "MIRRAVANE_CONFIG=" + dir_ + "/config";
  EXPECT_EQ(InfoName({"info"}, {config}), "Probe");
  EXPECT_EQ(InfoName({"board", "info"}, {config}), "ASCII");
  EXPECT_EQ(InfoName({"board", "--pip", "probe", "info"}, {config}), "Probe");
}

TEST_F(PluginsTest, ABrokenFolderIsNeverFatalButAPluginAskedForIs) {
  // Only badpip.so is left, so no plug-in can load: the listing still succeeds, while info, which
  // needs one, exits with 1.
  fs::remove(folder_ + "/pipascii.so");
  fs::remove(folder_ + "/probepip.so");
  Result listed = RunHost({"plugins"}, env_);
  EXPECT_EQ(listed.status, 0) << listed.err;
  EXPECT_NE(listed.out.find("no plug-ins could be loaded\nnot loaded:\n  " + folder_ +
                            "/badpip.so: no entry point pipCustom (ordinal 1)\n"),
            std::string::npos)
      << listed.out;
  Result r = RunHost({"info"}, env_);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "mirravane: no plug-in could be loaded: " + folder_ +
                       "/badpip.so: no entry point pipCustom (ordinal 1)\n");
  // A plug-in given by path works with the folder broken.
  Result given = RunHost({"--pip", ascii_, "info"}, env_);
  EXPECT_EQ(given.status, 0) << given.err;
}

}  // namespace
}  // namespace hosttest
