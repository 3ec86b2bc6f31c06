// restore_test.cpp - what a fatal signal leaves behind: nothing that open lines changed.
//
// A child process opens a device line (a pty slave, with its lock file) and an exec line whose
// program ignores SIGHUP and SIGTERM, then dies of SIGTERM through a handler that does what
// mirravane's does: RestoreAllLines(), then the default action. Afterwards the device must
// have its settings back, the lock file must be gone and the program must be ended.
#include "line/line.h"
#include "line_test_util.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

namespace mirravane {
namespace {

using namespace mirravane::testing;

void OnFatalSignal(int sig) {
  RestoreAllLines();
  signal(sig, SIG_DFL);
  raise(sig);
}

// In the child: returns only by dying of SIGTERM; _exit(code) on any failure before.
[[noreturn]] void OpenLinesAndDie(const std::string& device, int report) {
  std::string error;
  auto wanted = ParseLineChoice(device, {9600, 8, Parity::kNone, 2, FlowControl::kNone}, &error);
  auto line = wanted ? OpenLine(*wanted, &error) : nullptr;
  if (!line) _exit(10);
  wanted = ParseLineChoice("exec:trap '' HUP TERM; echo $$; exec sleep 1000", {}, &error);
  auto program = wanted ? OpenLine(*wanted, &error) : nullptr;
  if (!program) _exit(11);
  std::string pid;
  while (!pid.ends_with('\n')) {
    std::byte b[1];
    if (!WaitReadable(program->Fd())) _exit(12);
    LineIo io = program->Read(b);
    if (io.ended()) _exit(13);
    if (io.count == 1) pid += static_cast<char>(b[0]);
  }
  if (write(report, pid.data(), pid.size()) != static_cast<ssize_t>(pid.size())) _exit(14);
  struct sigaction sa {};
  sa.sa_handler = OnFatalSignal;
  sigaction(SIGTERM, &sa, nullptr);
  raise(SIGTERM);
  _exit(15);
}

TEST(RestoreAllLines, FatalSignalLeavesNothingBehind) {
  TempDir locks;
  ScopedLockDir lock_dir(locks.path);
  CookedPty pty;
  int report[2];
  ASSERT_EQ(pipe2(report, O_CLOEXEC), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) OpenLinesAndDie(pty.name, report[1]);
  close(report[1]);
  std::string pid_text;
  char c;
  while (read(report[0], &c, 1) == 1) pid_text += c;
  close(report[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  ASSERT_FALSE(pid_text.empty());

  EXPECT_TRUE(GoneSoon(std::stoi(pid_text))) << "the remote program outlived mirravane";
  EXPECT_TRUE(std::filesystem::is_empty(locks.path)) << "the lock file was left";
  pty.ExpectOriginal();
}

}  // namespace
}  // namespace mirravane
