// terminal_plugins_test.cpp - the terminal's plug-ins, over the built ASCII and line upload
// modules: which sequence starts which upload, and that every pipInit has its pipCleanup.
//
// A plug-in that runs has its settings block in PlugPrivate (both modules keep it there from
// pipInit to pipCleanup), which is how the test sees which ones run.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "plugins/plugin_set.h"
#include "pipcall/session.h"
#include "terminal/terminal_plugins.h"

namespace mirravane {
namespace {

std::span<const std::uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

class TerminalPluginsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/mirravane-tplug-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    setenv("USER_INI", (dir_ + "/user.ini").c_str(), 1);
    // The two upload plug-ins alone, whatever else the plug-in folder holds.
    const std::string folder = dir_ + "/plugins";
    std::filesystem::create_directory(folder);
    for (const char* module : {"pipascii.so", "pipline.so"})
      std::filesystem::create_symlink(std::string(MIRRAVANE_PLUGIN_DIR) + "/" + module,
                                      folder + "/" + module);
    set_.Load({}, folder, session_.socket());
    std::string error;
    ASSERT_TRUE(set_.Choose({"ASCII"}, "", &error)) << error;
    ASSERT_EQ(set_.plugins().size(), 2u);
    line_ = set_.Find("Line") == set_.plugins()[0].get() ? 0 : 1;
    ascii_ = 1 - line_;
  }
  void TearDown() override {
    unsetenv("USER_INI");
    std::filesystem::remove_all(dir_);
  }
  bool Runs(std::size_t i) { return set_.plugins()[i]->plug().PlugPrivate != nullptr; }

  std::string dir_;
  Session session_{{}, nullptr};
  PluginSet set_;
  std::size_t ascii_ = 0, line_ = 1;
};

TEST_F(TerminalPluginsTest, EachSequenceNamesItsPlugin) {
  TerminalPlugins plugins(&set_, *set_.current(), session_.socket());
  EXPECT_EQ(plugins.current(), ascii_);
  struct Case {
    const char* name;
    std::string bytes;
    std::optional<std::size_t> plugin;
  } cases[] = {
      {"ASCII's", "ready\xFE\xFFUP", ascii_},
      {"the line upload's", "\xFE\xFFLU\r\n", line_},
      {"neither", "\xFE\xFFXY", std::nullopt},
      {"both at once: the current one's", "\xFE\xFFLU\xFE\xFFUP", ascii_},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plugins.ResetMatchers();
    EXPECT_EQ(plugins.Feed(Bytes(c.bytes)), c.plugin);
  }
  // Split over reads, and forgotten by a reset in between.
  plugins.ResetMatchers();
  EXPECT_EQ(plugins.Feed(Bytes("\xFE\xFF")), std::nullopt);
  EXPECT_EQ(plugins.Feed(Bytes("L")), std::nullopt);
  EXPECT_EQ(plugins.Feed(Bytes("U")), line_);
  EXPECT_EQ(plugins.Feed(Bytes("\xFE\xFFU")), std::nullopt);
  plugins.ResetMatchers();
  EXPECT_EQ(plugins.Feed(Bytes("P")), std::nullopt);
}

TEST_F(TerminalPluginsTest, EveryStartHasItsEndAndASwitchMovesTheSetsChoice) {
  {
    TerminalPlugins plugins(&set_, *set_.current(), session_.socket());
    ASSERT_TRUE(plugins.Start(plugins.current()));
    EXPECT_TRUE(Runs(ascii_));
    EXPECT_FALSE(Runs(line_)) << "started only when used";
    ASSERT_TRUE(plugins.Start(line_));  // the remote's sequence asked for it
    EXPECT_TRUE(Runs(line_));
    plugins.EndOthers();  // after that upload
    EXPECT_FALSE(Runs(line_));
    EXPECT_TRUE(Runs(ascii_));

    std::string error;
    ASSERT_TRUE(plugins.Switch(line_, &error)) << error;
    EXPECT_EQ(plugins.current(), line_);
    EXPECT_EQ(set_.current(), set_.plugins()[line_].get());
    EXPECT_FALSE(Runs(ascii_)) << "the old one ended";
    EXPECT_TRUE(Runs(line_)) << "the new one started";
    EXPECT_EQ(plugins.Current().protocol_name(), "Line");
    EXPECT_FALSE(plugins.Switch(7, &error));
    EXPECT_EQ(plugins.current(), line_);
  }
  EXPECT_FALSE(Runs(ascii_));
  EXPECT_FALSE(Runs(line_)) << "ended with the terminal";
}

// Without a set (a host that has one plug-in) the terminal has just that one.
TEST_F(TerminalPluginsTest, OnePluginWithoutASet) {
  Plugin& ascii = *set_.plugins()[ascii_];
  TerminalPlugins plugins(nullptr, ascii, session_.socket());
  EXPECT_EQ(plugins.size(), 1u);
  EXPECT_EQ(&plugins.Current(), &ascii);
  EXPECT_EQ(plugins.Feed(Bytes("\xFE\xFFLU")), std::nullopt);
  EXPECT_EQ(plugins.Feed(Bytes("\xFE\xFFUP")), 0u);
}

}  // namespace
}  // namespace mirravane
