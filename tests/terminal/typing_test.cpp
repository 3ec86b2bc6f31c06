// typing_test.cpp - typing into a line that takes nothing, in tmux: the terminal goes on
// answering at once, says what it holds, refuses what has no room with a note, and sends
// everything it kept, in order, once the remote reads again.
#include <string>

#include "terminal_fixture.h"

namespace terminaltest {
namespace {

// Typed in pieces tmux takes in one command; numbered, so a lost or moved byte shows.
std::string Typed(std::size_t from, std::size_t count) {
  std::string s;
  for (std::size_t i = from; i < from + count; ++i) s += std::to_string(i) + "x";
  return s;
}

void TypeMuch(TmuxSession& tmux, std::size_t pieces) {
  for (std::size_t p = 0; p < pieces; ++p) tmux.Literal(Typed(p * 500, 500));
}

TEST_F(TerminalTest, WhatIsTypedWhileTheRemoteDoesNotReadIsHeldAndSentInOrderLater) {
  std::string remote = Script("remote.sh",
                              "while [ ! -e go ]; do sleep 0.05; done\n"
                              "exec cat > got\n");
  TmuxSession tmux(Command("--line exec-raw:" + remote), 80, 24);
  ASSERT_TRUE(tmux.WaitFor("Ctrl-A ? for help")) << tmux.Screen();
  // Pieces until the pty is full and the terminal holds some: far less than it can hold.
  auto held = [](const std::string& s) {
    return StatusLine(s).find("not taking input, ") != std::string::npos &&
           StatusLine(s).find(" bytes held") != std::string::npos;
  };
  std::string typed;
  for (std::size_t p = 0; p < 200 && !held(tmux.Screen()); ++p) {
    std::string piece = Typed(p * 500, 500);
    tmux.Literal(piece);
    typed += piece;
  }
  ASSERT_TRUE(tmux.WaitUntil(held)) << tmux.Screen();
  // Commands answer while the bytes wait.
  tmux.Keys({"C-a", "?"});
  ASSERT_TRUE(tmux.WaitFor("this help")) << tmux.Screen();
  tmux.Keys({"Escape"});
  ASSERT_TRUE(tmux.WaitUntil([](const std::string& s) {
    return s.find("this help") == std::string::npos;
  })) << tmux.Screen();
  Touch("go");
  ASSERT_TRUE(WaitForFile("got", typed))
      << "got " << Read("got").size() << " of " << typed.size() << " bytes, or not in order";
  EXPECT_TRUE(tmux.WaitUntil([](const std::string& s) {
    return StatusLine(s).find("bytes held") == std::string::npos;
  })) << tmux.Screen();
  tmux.Keys({"C-a", "q"});
  EXPECT_TRUE(tmux.WaitForInHistory("EXIT=0")) << tmux.ScreenWithHistory();
}

TEST_F(TerminalTest, AFullQueueRefusesKeysWithANoteAndQuitStillActsAtOnce) {
  TmuxSession tmux(Command("--line 'exec-raw:sleep 100'"), 80, 24);
  ASSERT_TRUE(tmux.WaitFor("Ctrl-A ? for help")) << tmux.Screen();
  TypeMuch(tmux, 60);  // ~200 KB: far more than the pty and the queue hold
  ASSERT_TRUE(tmux.WaitFor("not sent: the line takes nothing and 32768 bytes wait for it"))
      << tmux.Screen();
  // Before, each key waited a second for the line: a quit behind them came minutes later.
  tmux.Keys({"C-a", "q"});
  EXPECT_TRUE(tmux.WaitForInHistory("EXIT=0")) << tmux.ScreenWithHistory();
}

}  // namespace
}  // namespace terminaltest
