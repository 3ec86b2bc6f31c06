// exec_line_test.cpp - a real child program as the remote side, on its own pty.
//
// The child's terminal must be raw (every byte value through cat), the line must end when the
// program does, with its exit status in the message, and closing the line must leave no
// process behind, even one that ignores the hangup.
#include "line/line.h"
#include "line_test_util.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>

namespace mirravane {
namespace {

using namespace mirravane::testing;
using ::testing::HasSubstr;

std::unique_ptr<Line> OpenExec(const std::string& command) {
  std::string error;
  auto wanted = ParseLineChoice("exec:" + command, {}, &error);
  EXPECT_TRUE(wanted.has_value()) << error;
  auto line = wanted ? OpenLine(*wanted, &error) : nullptr;
  EXPECT_TRUE(line) << error;
  return line;
}

std::string Text(const std::vector<std::byte>& bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

TEST(ExecLine, CatEchoesEveryByteValue) {
  auto line = OpenExec("cat");
  ASSERT_TRUE(line);
  EXPECT_EQ(line->Description(), "exec: cat");
  const auto data = AllByteValues(16);
  ASSERT_TRUE(line->Write(data).ok());
  EXPECT_EQ(ReadFromLine(*line, data.size()), data);
}

TEST(ExecLine, ProgramRunsOnItsOwnControllingTerminal) {
  auto line = OpenExec("test -t 0 && test -t 1 && test -t 2 && ps -o tty= -p $$");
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
      {"printf hello", "hello", "exec: printf hello: the program ended (exit status 0)"},
      {"printf 'a\\nb'; exit 3", "a\nb",
       "exec: printf 'a\\nb'; exit 3: the program ended (exit "
       "status 3)"},
      {"kill -9 $$", "", "exec: kill -9 $$: the program was killed by signal 9"},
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

TEST(ExecLine, ClosingReapsTheProgram) {
  const char* const commands[] = {
      "echo $$; exec cat",                                // leaves on the hangup
      "trap '' HUP; echo $$; while :; do sleep 1; done",  // needs the kill after the grace time
  };
  for (const char* command : commands) {
    SCOPED_TRACE(command);
    auto line = OpenExec(command);
    ASSERT_TRUE(line);
    std::string first;
    while (first.find('\n') == std::string::npos) {
      auto got = ReadFromLine(*line, 1);
      ASSERT_EQ(got.size(), 1u);
      first += Text(got);
    }
    pid_t pid = std::stoi(first);
    ASSERT_GT(pid, 1);
    ASSERT_EQ(kill(pid, 0), 0);
    line.reset();
    errno = 0;
    EXPECT_EQ(kill(pid, 0), -1) << "the program is still there (or a zombie)";
    EXPECT_EQ(errno, ESRCH);
  }
}

}  // namespace
}  // namespace mirravane
