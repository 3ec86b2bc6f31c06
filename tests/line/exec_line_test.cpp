// exec_line_test.cpp - a real child program as the remote side, on its own pty.
//
// exec-raw: must pass every byte value through cat; exec: must give the program a terminal as
// a person's (echo, line editing, CR in as NL, NL out as CR NL) with a window size it can read.
// The line must end when the program does, with its exit status in the message, and closing
// the line must leave no process behind, even ones that ignore SIGHUP and SIGTERM.
#include "line/line.h"
#include "line/process_groups.h"
#include "line_test_util.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <thread>

namespace mirravane {
namespace {

using namespace mirravane::testing;
using ::testing::HasSubstr;

// line is "exec:COMMAND" or "exec-raw:COMMAND".
std::unique_ptr<Line> OpenExec(const std::string& text) {
  std::string error;
  auto wanted = ParseLineChoice(text, {}, &error);
  EXPECT_TRUE(wanted.has_value()) << error;
  auto line = wanted ? OpenLine(*wanted, &error) : nullptr;
  EXPECT_TRUE(line) << error;
  return line;
}

std::string Text(const std::vector<std::byte>& bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

TEST(ExecLine, CatEchoesEveryByteValue) {
  auto line = OpenExec("exec-raw:cat");
  ASSERT_TRUE(line);
  EXPECT_EQ(line->Description(), "exec-raw: cat");
  const auto data = AllByteValues(16);
  ASSERT_TRUE(line->Write(data).ok());
  EXPECT_EQ(ReadFromLine(*line, data.size()), data);
}

TEST(ExecLine, ProgramRunsOnItsOwnControllingTerminal) {
  auto line = OpenExec("exec:test -t 0 && test -t 1 && test -t 2 && ps -o tty= -p $$");
  ASSERT_TRUE(line);
  LineIo end;
  std::string out = Text(ReadToEnd(*line, &end));
  EXPECT_THAT(out, HasSubstr("pts/"));
}

TEST(ExecLine, ProgramThatEndsEndsTheLine) {
  struct Case {
    const char* command;
    const char* output;
    const char* explained;
  };
  const Case cases[] = {
      {"exec-raw:printf hello", "hello",
       "exec-raw: printf hello: the program ended (exit status 0)"},
      {"exec-raw:printf 'a\\nb'; exit 3", "a\nb",
       "exec-raw: printf 'a\\nb'; exit 3: the program ended (exit status 3)"},
      {"exec:printf 'a\\nb'; exit 3", "a\r\nb",
       "exec: printf 'a\\nb'; exit 3: the program ended (exit status 3)"},
      {"exec:kill -9 $$", "", "exec: kill -9 $$: the program was killed by signal 9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    auto line = OpenExec(c.command);
    ASSERT_TRUE(line);
    LineIo end;
    EXPECT_EQ(Text(ReadToEnd(*line, &end)), c.output);
    EXPECT_EQ(end.status, LineStatus::kClosed);
    EXPECT_EQ(line->Explain(end), c.explained);
  }
}

// Reads one line of text the program printed, without its CR LF.
std::string ReadTextLine(Line& line) {
  std::string text;
  while (!text.ends_with('\n')) {
    auto got = ReadFromLine(line, 1);
    if (got.size() != 1) break;
    text += Text(got);
  }
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

TEST(ExecLine, TerminalAsAPersonHasIt) {
  auto line = OpenExec("exec:stty size; exec cat");
  ASSERT_TRUE(line);
  EXPECT_EQ(line->Description(), "exec: stty size; exec cat");
  EXPECT_EQ(ReadTextLine(*line), "24 80");
  // Enter is CR: the terminal echoes it as CR NL, hands cat a NL, and cat's NL goes out as
  // CR NL. A typed backspace (DEL) erases one whole character before cat sees the line.
  ASSERT_TRUE(line->Write(Bytes("h\xc3\xa9llo!\x7f\r")).ok());
  const std::string want = "h\xc3\xa9llo!\b \b\r\nh\xc3\xa9llo\r\n";
  EXPECT_EQ(Text(ReadFromLine(*line, want.size())), want);
}

TEST(ExecLine, WindowSizeReachesTheProgram) {
  auto line = OpenExec("exec:stty size; read answer; stty size");
  ASSERT_TRUE(line);
  EXPECT_EQ(ReadTextLine(*line), "24 80");
  line->SetWindowSize(30, 100);
  ASSERT_TRUE(line->Write(Bytes("\r")).ok());
  EXPECT_EQ(ReadTextLine(*line), "");  // the echo of Enter
  EXPECT_EQ(ReadTextLine(*line), "30 100");
}

TEST(ExecLine, ClosingEndsTheProgramAndItsGroup) {
  struct Case {
    const char* line;
    bool needs_kill;  // ignores what comes before SIGKILL
  };
  const Case cases[] = {
      {"exec:echo $$; exec cat", false},                                    // leaves on the hangup
      {"exec-raw:trap '' HUP; echo $$; while :; do sleep 1; done", false},  // leaves on SIGTERM
      {"exec:trap '' HUP TERM; echo $$; sleep 1000 & echo $!; wait", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    auto line = OpenExec(c.line);
    ASSERT_TRUE(line);
    std::vector<pid_t> pids;
    pids.push_back(std::stoi(ReadTextLine(*line)));
    if (c.needs_kill) pids.push_back(std::stoi(ReadTextLine(*line)));
    for (pid_t pid : pids) ASSERT_EQ(kill(pid, 0), 0);
    const auto start = std::chrono::steady_clock::now();
    line.reset();
    const auto took = std::chrono::steady_clock::now() - start;
    errno = 0;
    EXPECT_EQ(kill(pids[0], 0), -1) << "the program is still there (or a zombie)";
    EXPECT_EQ(errno, ESRCH);
    for (pid_t pid : pids) EXPECT_TRUE(GoneSoon(pid)) << "pid " << pid << " outlived the line";
    if (c.needs_kill) {
      EXPECT_GE(took, std::chrono::milliseconds(kProcessGraceMs));
    }
    EXPECT_LT(took, std::chrono::seconds(10));
  }
}

TEST(ExecLine, RestoreAllLinesEndsTheProgram) {
  auto line = OpenExec("exec:trap '' HUP TERM; echo $$; sleep 1000 & echo $!; wait");
  ASSERT_TRUE(line);
  const pid_t shell = std::stoi(ReadTextLine(*line));
  const pid_t child = std::stoi(ReadTextLine(*line));
  RestoreAllLines();
  EXPECT_TRUE(GoneSoon(shell));
  EXPECT_TRUE(GoneSoon(child));
  LineIo end;
  ReadToEnd(*line, &end);
  EXPECT_EQ(end.status, LineStatus::kClosed);
  line.reset();  // finds nothing left to end
}

}  // namespace
}  // namespace mirravane
