// exec_line_test.cpp - a real child program as the remote side, on its own pty.
//
// exec-raw: must pass every byte value through cat; exec: must give the program a terminal as
// a person's (echo, line editing, CR in as NL, NL out as CR NL) with a window size it can read.
// The line must end when the program does, with its exit status in the message (a simple
// command is the program, no shell around it); during an upload it must count what the program
// left unread. Closing the line must leave no process behind, even ones that ignore SIGHUP and
// SIGTERM, and must not wait out the grace time for those.
#include "line/line.h"
#include "line/process_groups.h"
#include "line_test_util.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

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

// A simple command is the program itself, the shell replaced: its end, by a signal or its own
// exit, is the line's. Shell syntax keeps the shell, which works as before.
TEST(ExecLine, ASimpleCommandIsTheProgramItself) {
  struct Case {
    const char* line;
    const char* output;  // starts with it
  };
  const Case cases[] = {
      {"exec-raw:ps -o comm= -p $$", "ps"},
      {"exec-raw:  ps -o comm= -p $$ </dev/null", "ps"},
      {"exec-raw:true; ps -o comm= -p $$", "sh"},
      {"exec-raw:ps -o comm= -p $$ | cat", "sh"},
      {"exec-raw:X=1 ps -o comm= -p $$", "sh"},
      {"exec-raw:echo $$ > /dev/null; ps -o comm= -p $$", "sh"},
      {"exec-raw:if true; then ps -o comm= -p $$; fi", "sh"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    auto line = OpenExec(c.line);
    ASSERT_TRUE(line);
    LineIo end;
    EXPECT_EQ(Text(ReadToEnd(*line, &end)).rfind(c.output, 0), 0u);
    EXPECT_EQ(end.status, LineStatus::kClosed);
  }
  // Ctrl-C on the program's terminal: the program's own way of ending is what the line says,
  // not that of a shell killed by the same signal while it waited.
  auto line = OpenExec("exec:sh -c 'trap \"exit 5\" INT; echo ready; read x'");
  ASSERT_TRUE(line);
  EXPECT_EQ(ReadTextLine(*line), "ready");
  ASSERT_TRUE(line->Write(Bytes("\x03")).ok());
  LineIo end;
  ReadToEnd(*line, &end);
  EXPECT_EQ(line->Explain(end),
            "exec: sh -c 'trap \"exit 5\" INT; echo ready; read x': the program ended (exit "
            "status 5)");
}

// Reads until the line ends, as the host does during an upload: a held terminal does not wake
// the line's descriptor when its program ends, so it is read in slices.
std::string ReadInSlices(Line& line, LineIo* end) {
  std::string got;
  std::byte buffer[4096];
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < until) {
    pollfd p{line.Fd(), POLLIN, 0};
    poll(&p, 1, 20);
    *end = line.Read(buffer);
    if (end->ended()) return got;
    got.append(reinterpret_cast<const char*>(buffer), end->count);
  }
  ADD_FAILURE() << line.Description() << " did not end";
  return got;
}

// During an upload the line holds the program's terminal: what the program left unread when
// it ended is still counted, what it printed before it ended still arrives, and nothing more
// is taken for a program that is gone.
TEST(ExecLine, AnUploadCountsWhatTheProgramLeftUnread) {
  auto line = OpenExec("exec:read x; echo \"got $x\"");
  ASSERT_TRUE(line);
  EXPECT_FALSE(line->CountsUnreadByPeer());
  line->EndWhenPeerLeaves();
  ASSERT_TRUE(line->CountsUnreadByPeer());
  ASSERT_TRUE(line->Write(Bytes("one\rtwo\rthree\r")).ok());
  LineIo end;
  const std::string out = ReadInSlices(*line, &end);
  EXPECT_EQ(end.status, LineStatus::kClosed);
  EXPECT_THAT(out, HasSubstr("got one\r\n"));
  EXPECT_EQ(line->Explain(end), "exec: read x; echo \"got $x\": the program ended (exit status 0)");
  EXPECT_TRUE(line->PeerExited());
  EXPECT_EQ(line->UnreadByPeer(), 10u) << "two and three, with their line ends";
  EXPECT_EQ(line->Write(Bytes("four\r")).status, LineStatus::kClosed);

  // A program that reads everything leaves nothing; one killed by a signal did not exit.
  line = OpenExec("exec-raw:head -c 5 >/dev/null; kill -9 $$");
  ASSERT_TRUE(line);
  line->EndWhenPeerLeaves();
  ASSERT_TRUE(line->Write(Bytes("12345")).ok());
  ReadInSlices(*line, &end);
  EXPECT_EQ(end.status, LineStatus::kClosed);
  EXPECT_EQ(line->UnreadByPeer(), 0u);
  EXPECT_FALSE(line->PeerExited());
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
    int pids;          // the lines of process ids it prints
    bool waits_grace;  // catches SIGTERM and stays: it has the grace time, then SIGKILL
  };
  const Case cases[] = {
      {"exec:echo $$; exec cat", 1, false},  // leaves on the hangup
      {"exec-raw:trap '' HUP; echo $$; while :; do sleep 1; done", 1, false},  // leaves on SIGTERM
      {"exec-raw:trap '' HUP; trap ':' TERM; echo $$; while :; do sleep 0.1; done", 1, true},
      // Deaf to both, with a child as deaf: SIGKILL at once, nothing to wait for.
      {"exec:trap '' HUP TERM; echo $$; sleep 1000 & echo $!; wait", 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    auto line = OpenExec(c.line);
    ASSERT_TRUE(line);
    std::vector<pid_t> pids;
    for (int i = 0; i < c.pids; ++i) pids.push_back(std::stoi(ReadTextLine(*line)));
    for (pid_t pid : pids) ASSERT_EQ(kill(pid, 0), 0);
    const auto start = std::chrono::steady_clock::now();
    line.reset();
    const auto took = std::chrono::steady_clock::now() - start;
    errno = 0;
    EXPECT_EQ(kill(pids[0], 0), -1) << "the program is still there (or a zombie)";
    EXPECT_EQ(errno, ESRCH);
    for (pid_t pid : pids) EXPECT_TRUE(GoneSoon(pid)) << "pid " << pid << " outlived the line";
    if (c.waits_grace) {
      EXPECT_GE(took, std::chrono::milliseconds(kProcessGraceMs));
    }
    EXPECT_LT(took, std::chrono::seconds(10));
  }
}

// A group whose members all ignore SIGHUP and SIGTERM is killed without waiting out
// the grace time (here far longer than anything else could take); one that catches SIGTERM and
// stays has all of it.
TEST(ProcessGroups, TheDeafAreKilledAtOnceAndTheCatchingGetTheGraceTime) {
  struct Case {
    const char* script;
    int grace_ms;
    bool waits_grace;
  };
  const Case cases[] = {
      {"trap '' HUP TERM; sleep 1000 & echo ready; wait", 60000, false},
      {"trap '' HUP INT; echo ready; exec sleep 1000", 60000, false},  // TERM ends it
      {"trap '' HUP; trap ':' TERM; echo ready; while :; do sleep 0.1; done", 400, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    int ready[2];
    ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      setpgid(0, 0);
      dup2(ready[1], STDOUT_FILENO);
      execl("/bin/sh", "sh", "-c", c.script, static_cast<char*>(nullptr));
      _exit(127);
    }
    setpgid(pid, pid);
    close(ready[1]);
    // Until the shell has set its traps, a signal would find it with the defaults.
    char said[6] = {};
    EXPECT_EQ(read(ready[0], said, 6), 6);
    close(ready[0]);
    ProcessGroup group{pid, false};
    const auto start = std::chrono::steady_clock::now();
    EndProcessGroups(&group, 1, c.grace_ms);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(ProcessGroupGone(&group));
    if (c.waits_grace) {
      EXPECT_GE(took, std::chrono::milliseconds(c.grace_ms));
    } else {
      EXPECT_LT(took, std::chrono::milliseconds(c.grace_ms / 2)) << "waited for the deaf";
    }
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
