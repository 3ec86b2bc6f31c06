// transfer_script_share_test.cpp - what the terminal wires to its own line, as a person meets it
// in tmux at 80 x 24: a Lua script picked with Ctrl-A g, a YMODEM receive with Ctrl-A r from a
// real `sb`, and a --share client (socat) that sees what the device sends and types into it.
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <random>

#include "terminal_fixture.h"

namespace terminaltest {
namespace {

TEST_F(TerminalTest, CtrlAGRunsAScriptOnTheLineAndSaysHowItEnded) {
#ifndef MIRRAVANE_HAVE_LUA
  GTEST_SKIP() << "this build has no Lua: no scripts";
#endif
  std::ofstream(dir_ + "/t.lua") << "sendline('echo hi-$((1+1))')\n"
                                    "local i, m = expect('hi%-(%d)', 5000)\n"
                                    "print('script matched ' .. m[1])\n"
                                    "exit(3)\n";
  TmuxSession tmux(Command("exec:sh"), 80, 24);
  ASSERT_TRUE(tmux.WaitFor("Ctrl-A ? for help")) << tmux.Screen();
  tmux.Keys({"C-a", "g"});
  ASSERT_TRUE(tmux.WaitFor("Script to run")) << tmux.Screen();
  ASSERT_TRUE(tmux.WaitFor("t.lua")) << "the dialog lists the folder's scripts:\n" << tmux.Screen();
  tmux.Keys({"Down", "Enter"});
  ASSERT_TRUE(tmux.WaitFor("script matched 2")) << tmux.Screen();
  ASSERT_TRUE(tmux.WaitFor("the script ended with exit status 3")) << tmux.Screen();
  tmux.Keys({"C-a", "q"});
  ASSERT_TRUE(tmux.WaitForInHistory("EXIT=0")) << tmux.ScreenWithHistory();
}

TEST_F(TerminalTest, CtrlARReceivesWithYmodemIntoTheDownloadFolder) {
  if (!std::filesystem::exists("/usr/bin/sb")) GTEST_SKIP() << "lrzsz is not installed";
  std::string bytes(200000, '\0');
  std::mt19937 gen(7);
  for (char& c : bytes) c = static_cast<char>(gen());
  std::ofstream(dir_ + "/fw.bin", std::ios::binary) << bytes;
  std::filesystem::create_directory(dir_ + "/dl");
  TmuxSession tmux(Command("--pip YMODEM --download-dir dl exec:sh"), 80, 24);
  ASSERT_TRUE(tmux.WaitFor("Ctrl-A ? for help")) << tmux.Screen();
  tmux.Literal("sb -k fw.bin");
  tmux.Keys({"Enter"});
  tmux.Keys({"C-a", "r"});
  ASSERT_TRUE(tmux.WaitFor("received dl/fw.bin, 200000 bytes", std::chrono::seconds(30)))
      << tmux.Screen();
  EXPECT_EQ(Read("dl/fw.bin"), bytes);
  tmux.Keys({"C-a", "q"});
  ASSERT_TRUE(tmux.WaitForInHistory("EXIT=0")) << tmux.ScreenWithHistory();
}

TEST_F(TerminalTest, AShareClientSeesTheDeviceAndTypesIntoIt) {
  const std::string socket = dir_ + "/s.sock";
  TmuxSession tmux(Command("--share unix:" + socket + " exec:sh"), 80, 24);
  ASSERT_TRUE(tmux.WaitFor("share 0 clients")) << tmux.Screen();
  struct stat st {};
  ASSERT_EQ(stat(socket.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The client types a command and keeps reading until its answer came or 10 s passed.
  const std::string client =
      "(printf 'echo from-client-$((2+3))\\r'; sleep 10) | "
      "timeout 10 socat - UNIX-CONNECT:" +
      socket + " > " + dir_ + "/client.out &";
  ASSERT_EQ(std::system(client.c_str()), 0);
  ASSERT_TRUE(tmux.WaitFor("from-client-5")) << "the device ran what the client typed:\n"
                                             << tmux.Screen();
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (Read("client.out").find("from-client-5") == std::string::npos &&
         std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_NE(Read("client.out").find("from-client-5"), std::string::npos)
      << "the client saw the answer:\n"
      << Read("client.out");
  tmux.Keys({"C-a", "q"});
  ASSERT_TRUE(tmux.WaitForInHistory("EXIT=0")) << tmux.ScreenWithHistory();
  EXPECT_FALSE(std::filesystem::exists(socket)) << "the socket is removed on quitting";
}

}  // namespace
}  // namespace terminaltest
