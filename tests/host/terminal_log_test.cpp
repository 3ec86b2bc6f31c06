// terminal_log_test.cpp - the interactive terminal (tmux) logging into a FIFO whose reader
// sleeps while the remote talks without end (NUL bytes, which cost the screen nothing): the log
// stops with its one line on the status line, and Ctrl-A q or SIGTERM still end the program at
// once.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>

#include "tmux_session.h"

namespace hosttest {
namespace {

using terminaltest::TmuxSession;

class TerminalLogReader : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/mirravane-tlog-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    fifo_ = dir_ + "/log.fifo";
    ASSERT_EQ(mkfifo(fifo_.c_str(), 0600), 0);
  }
  void TearDown() override {
    for (const char* name : {"/reader", "/pid"}) {
      int pid = 0;
      std::ifstream(dir_ + name) >> pid;
      if (pid > 0) kill(pid, SIGKILL);
    }
    std::filesystem::remove_all(dir_);
  }

  // A reader that sleeps holds the FIFO open before the program opens it; the program's pid and
  // status are left for the test, and the shell then waits.
  std::string Command() const {
    const std::string program = std::string(MIRRAVANE_BIN_DIR) + "/mirravane";
    return "cd " + dir_ + " && exec 4<>" + fifo_ +
           " && { sleep 60 <&4 >/dev/null 2>&1 & echo $! > " + dir_ +
           "/reader; } && exec 4<&- && USER_INI=" + dir_ + "/user.ini HOME=" + dir_ +
           " MIRRAVANE_LOCK_DIR=" + dir_ + " sh -c 'echo $$ > " + dir_ +
           "/pid; exec \"$0\" \"$@\"' " + program + " --log " + fifo_ +
           " --line 'exec-raw:cat /dev/zero'; echo EXIT=$?; sleep 30";
  }
  int Pid() const {
    int pid = 0;
    std::ifstream(dir_ + "/pid") >> pid;
    return pid;
  }

  std::string dir_, fifo_;
};

TEST_F(TerminalLogReader, ALogNobodyReadsStopsAndQuitOrSigtermStillEndAtOnce) {
  for (bool by_signal : {false, true}) {
    SCOPED_TRACE(by_signal ? "SIGTERM" : "Ctrl-A q");
    std::filesystem::remove(dir_ + "/pid");
    TmuxSession tmux(Command());
    ASSERT_TRUE(tmux.WaitFor("its reader fell more than 1 MiB behind", std::chrono::seconds(30)))
        << tmux.Screen();
    if (by_signal) {
      ASSERT_GT(Pid(), 0);
      kill(Pid(), SIGTERM);
    } else {
      tmux.Keys({"C-a", "q"});
    }
    EXPECT_TRUE(tmux.WaitForInHistory(by_signal ? "EXIT=143" : "EXIT=1", std::chrono::seconds(10)))
        << tmux.ScreenWithHistory();
    int reader = 0;
    std::ifstream(dir_ + "/reader") >> reader;
    if (reader > 0) kill(reader, SIGKILL);
    std::filesystem::remove(dir_ + "/reader");
  }
}

}  // namespace
}  // namespace hosttest
