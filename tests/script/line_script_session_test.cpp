// line_script_session_test.cpp - the batch side of a script over real exec: lines: a large
// send into a remote that echoes all of it, what arrives shown byte for byte and logged once,
// print() on a line of its own, the end of the remote program, the stop descriptor, and what a
// line without modem lines or break answers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "line/unique_fd.h"
#include "script/line_script_session.h"
#include "script/script_engine.h"

namespace mirravane {
namespace {

using ::testing::HasSubstr;

constexpr int kHangGuardMs = 20000;

std::unique_ptr<Line> Open(const std::string& text) {
  std::string error;
  auto choice = ParseLineChoice(text, {}, &error);
  EXPECT_TRUE(choice) << error;
  auto line = choice ? OpenLine(*choice, &error) : nullptr;
  EXPECT_TRUE(line) << error;
  return line;
}

// A file in the test's own folder, open for writing, and its text read back.
class OutputFile {
 public:
  explicit OutputFile(const std::string& name) {
    const auto folder = std::filesystem::current_path() / "line-script-session-test";
    std::filesystem::create_directories(folder);
    path_ = (folder / name).string();
    fd_ = UniqueFd(open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  }
  int fd() const { return fd_.get(); }
  std::string Text() const {
    std::ifstream in(path_, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  std::string path_;
  UniqueFd fd_;
};

// Polls until want bytes came or the line ended.
std::string ReceiveAtLeast(ScriptSession& session, std::size_t want, bool* ended = nullptr) {
  std::string got;
  const std::int64_t until = session.NowMs() + kHangGuardMs;
  while (got.size() < want && session.NowMs() < until) {
    ScriptReceived r = session.PollReceived(100);
    got += r.bytes;
    if (r.ended) {
      if (ended != nullptr) *ended = true;
      break;
    }
  }
  return got;
}

TEST(LineScriptSession, LargeSendIntoAnEchoingRemoteArrivesWhole) {
  // cat echoes every byte back; neither side reads while it writes, so 1 MiB would fill both
  // directions of the pty if the send did not read meanwhile.
  auto line = Open("exec-raw:cat");
  ASSERT_TRUE(line);
  OutputFile shown("shown");
  std::size_t logged = 0;
  LineScriptOptions options;
  options.output_fd = shown.fd();
  options.print_fd = -1;
  options.received = [&](std::span<const std::uint8_t> bytes) { logged += bytes.size(); };
  int passes = 0;
  options.after_pass = [&] { ++passes; };
  LineScriptSession session(*line, options);
  std::string data(1 << 20, '\0');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 7) ^ (i >> 8));
  std::string error;
  ASSERT_TRUE(session.Send(data, &error)) << error;
  const std::string got = ReceiveAtLeast(session, data.size());
  EXPECT_TRUE(got == data) << "received " << got.size() << " of " << data.size() << " bytes";
  EXPECT_EQ(logged, data.size());
  EXPECT_TRUE(shown.Text() == data);
  EXPECT_GE(passes, 256) << "every piece of the send and every wait is a pass";
}

TEST(LineScriptSession, PrintStartsALineOfItsOwn) {
  auto line = Open("exec-raw:printf 'login: '; cat");
  ASSERT_TRUE(line);
  OutputFile shown("same");
  LineScriptOptions options;
  options.output_fd = shown.fd();
  options.print_fd = shown.fd();
  LineScriptSession session(*line, options);
  const ScriptOutcome out = RunScriptText(
      "t.lua", "expect('login: ', 20000) print('seen the prompt') send('x\\n') expect('x\\n')", {},
      session);
  EXPECT_EQ(out.end, ScriptOutcome::End::kFinished) << out.message;
  EXPECT_EQ(shown.Text(), "login: \nseen the prompt\nx\n");
}

TEST(LineScriptSession, RemoteThatEndsEndsTheLineForTheScript) {
  auto line = Open("exec-raw:printf bye; exit 3");
  ASSERT_TRUE(line);
  OutputFile shown("shown");
  LineScriptOptions options;
  options.output_fd = shown.fd();
  LineScriptSession session(*line, options);
  const ScriptOutcome out = RunScriptText("t.lua",
                                          "local i, why, words = expect('never', 20000)\n"
                                          "assert(why == 'closed', why)\n"
                                          "log(words)\n"
                                          "send('more')",
                                          {}, session);
  EXPECT_EQ(out.end, ScriptOutcome::End::kFailed);
  EXPECT_EQ(out.message,
            "t.lua:4: exec-raw: printf bye; exit 3: the program ended (exit status 3)");
  EXPECT_EQ(shown.Text(), "bye");
}

TEST(LineScriptSession, FloodingRemoteCannotHoldAWaitPastItsLimit) {
  // yes sends without end: every read finds more, so only the bounded reads let the time limit
  // come; the newest bytes are still matched.
  auto line = Open("exec-raw:yes flood");
  ASSERT_TRUE(line);
  OutputFile shown("shown");
  LineScriptOptions options;
  options.output_fd = shown.fd();
  LineScriptSession session(*line, options);
  const ScriptOutcome out = RunScriptText("t.lua",
                                          "assert(select(2, expect('never', 300)) == 'timeout')\n"
                                          "assert(expect('flood\\n', 20000))\n"
                                          "sleep(100)",
                                          {}, session);
  EXPECT_EQ(out.end, ScriptOutcome::End::kFinished) << out.message;
  EXPECT_THAT(shown.Text(), ::testing::StartsWith("flood\nflood\n")) << "what arrived is shown";
}

TEST(LineScriptSession, StopDescriptorEndsTheWaitAtOnce) {
  auto line = Open("exec-raw:cat");
  ASSERT_TRUE(line);
  int stop[2];
  ASSERT_EQ(pipe2(stop, O_CLOEXEC), 0);
  UniqueFd stop_read(stop[0]), stop_write(stop[1]);
  LineScriptOptions options;
  options.output_fd = -1;
  options.stop_fd = stop_read.get();
  LineScriptSession session(*line, options);
  EXPECT_FALSE(session.StopRequested());
  ASSERT_EQ(write(stop_write.get(), "x", 1), 1);
  EXPECT_TRUE(session.StopRequested());
  // A whole day's wait returns: the engine's stop comes through.
  const ScriptOutcome out = RunScriptText("t.lua", "expect('never', 86400000)", {}, session);
  EXPECT_EQ(out.end, ScriptOutcome::End::kStopped);
  const std::int64_t before = session.NowMs();
  session.PollReceived(kHangGuardMs);
  EXPECT_LT(session.NowMs() - before, kHangGuardMs) << "the poll waited out its time";
}

TEST(LineScriptSession, WhatTheLineCannotDoIsSaid) {
  auto line = Open("exec:cat");
  ASSERT_TRUE(line);
  LineScriptOptions options;
  options.output_fd = -1;
  LineScriptSession session(*line, options);
  struct Case {
    const char* script;
    const char* message;
  };
  const Case cases[] = {
      {"send_break()", "t.lua:1: exec: cat: has no break"},
      {"dtr(true)", "t.lua:1: exec: cat: DTR exists only on a serial device"},
      {"speed(9600)", "t.lua:1: exec: cat: speed and framing apply only to a serial device"},
      {"speed('fast')", "t.lua:1: unknown serial setting 'fast'"},
      {"upload('a.txt')", "t.lua:1: upload is not available here"},
      {"receive()", "t.lua:1: no receiving plug-in is available here"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    const ScriptOutcome out = RunScriptText("t.lua", c.script, {}, session);
    EXPECT_EQ(out.end, ScriptOutcome::End::kFailed);
    EXPECT_THAT(out.message, ::testing::StartsWith(c.message)) << out.message;
  }
}

}  // namespace
}  // namespace mirravane
