// script_engine_test.cpp - a script's whole run against a session the test plays: its exit
// status, its errors named by file and line, the user's stop in every kind of wait and in a
// busy loop of its own, its arguments, and each session function's call.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "fake_script_session.h"

namespace mirravane {
namespace {

using testing::FakeScriptSession;
using ::testing::HasSubstr;
using testing::Joined;
using ::testing::StartsWith;
using End = ScriptOutcome::End;

// A script sets its status by returning a value or by calling exit(): nothing or true gives 0,
// false gives 1, and a small integer gives itself. An integer as large as 300, a string or a
// fraction such as 2.5 is no status, so the run counts as failed with status 1.
TEST(ScriptEngine, ExitStatusIsTheScripts) {
  struct Case {
    const char* script;
    End end;
    int status;
  };
  // The row with exit(7) goes into an endless loop after its pcall, so an exit that merely raised
  // a catchable error would hang the test rather than fail it.
  const Case cases[] = {
      {"local x = 1", End::kFinished, 0},
      {"return 3", End::kFinished, 3},
      {"return true", End::kFinished, 0},
      {"return false", End::kFinished, 1},
      {"exit(4) print('after')", End::kExited, 4},
      {"exit()", End::kExited, 0},
      {"exit(false)", End::kExited, 1},
      {"os.exit(5)", End::kExited, 5},
      // exit() caught by pcall still ends the script, at once.
      {"pcall(exit, 6) print('after')", End::kExited, 6},
      {"local ok = pcall(function() exit(7) end) while true do end", End::kExited, 7},
      {"return 300", End::kFailed, 1},
      {"return 'done'", End::kFailed, 1},
      {"exit(2.5)", End::kFailed, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    // A fresh session for each row keeps one script's printed lines out of the next row's check.
    FakeScriptSession session;
    const ScriptOutcome out = RunScriptText("t.lua", c.script, {}, session);
    EXPECT_EQ(out.end, c.end) << out.message;
    EXPECT_EQ(out.status, c.status);
    // Catches a script that ran on past its exit(): the print('after') rows would leave a line
    // here.
    EXPECT_THAT(session.printed, ::testing::IsEmpty());
  }
}

// Each failure ends the run with status 1 and a message that starts with the chunk name and line,
// even where Lua itself adds no position: error('plain', 0) asks for none, and a table or number
// gets none.
TEST(ScriptEngine, ErrorsNameFileAndLine) {
  struct Case {
    const char* script;
    const char* message;
  };
  const Case cases[] = {
      {"local a = 1\nerror('boom')", "t.lua:2: boom"},
      {"\n\nassert(false, 'no prompt')", "t.lua:3: no prompt"},
      {"error('plain', 0)", "t.lua:1: plain"},
      {"error({})", "t.lua:1: error object is a table value"},
      {"error(42)", "t.lua:1: 42"},
      {"error(setmetatable({}, {__tostring = function() return 'mine' end}))", "t.lua:1: mine"},
      {"local function f()\n  error('theirs', 2)\nend\n\nf()", "t.lua:5: theirs"},
      {"\nsendd('x')", "t.lua:2: attempt to call a nil value (global 'sendd')"},
      {"send({})", "t.lua:1: bad argument #1 to 'send' (string expected, got table)"},
      {"dtr('yes')", "t.lua:1: bad argument #1 to 'dtr' (true or false expected, got string)"},
      {"send_break()", "t.lua:1: pty /dev/pts/9: has no break"},
      {"x = = 1", "t.lua:1: unexpected symbol near '='"},
      {"receive()", "t.lua:1: no receiving plug-in is available here"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    FakeScriptSession session;
    const ScriptOutcome out = RunScriptText("t.lua", c.script, {}, session);
    EXPECT_EQ(out.end, End::kFailed);
    EXPECT_EQ(out.status, 1);
    // The whole message is compared, so a position added twice would fail here as well as a
    // missing one.
    EXPECT_EQ(out.message, c.message);
  }
}

TEST(ScriptEngine, SendOnAnEndedLineStopsTheScriptWithTheLinesWords) {
  FakeScriptSession session;
  session.send_fails = true;
  const ScriptOutcome out = RunScriptText("t.lua", "\n\nsendline('ls')\nprint('no')", {}, session);
  EXPECT_EQ(out.end, End::kFailed);
  EXPECT_EQ(out.message, "t.lua:3: exec: sh: the program ended (exit status 0)");
  EXPECT_THAT(session.printed, ::testing::IsEmpty());
}

TEST(ScriptEngine, FileIsReadAndNamed) {
  const std::filesystem::path folder = std::filesystem::current_path() / "script-engine-test";
  std::filesystem::create_directories(folder);
  const std::string path = (folder / "hello.lua").string();
  std::ofstream(path) << "print(args[0] == ..., #args)\nlocal x = nil + 1\n";
  FakeScriptSession session;
  ScriptOutcome out = RunScriptFile(path, {}, session);
  EXPECT_EQ(out.end, End::kFailed);
  EXPECT_THAT(out.message, HasSubstr("hello.lua:2: attempt to perform arithmetic on a nil value"));

  out = RunScriptFile((folder / "missing.lua").string(), {}, session);
  EXPECT_EQ(out.end, End::kFailed);
  EXPECT_THAT(out.message, StartsWith("cannot open "));
  EXPECT_THAT(out.message, HasSubstr("missing.lua"));

  // A precompiled chunk is refused: a corrupt one could crash the interpreter.
  const std::string compiled = (folder / "compiled.lua").string();
  // The escape byte followed by "Lua" is the signature by which Lua's loader tells a precompiled
  // chunk from source text.
  std::ofstream(compiled) << "\x1bLua\x54";
  out = RunScriptFile(compiled, {}, session);
  EXPECT_EQ(out.end, End::kFailed);
  EXPECT_THAT(out.message, HasSubstr("binary chunk"));
}

// The fake reports a stop either by looks or by polls. With stop_after_checks at 3 the first three
// looks say no and the fourth says yes; with 0 the very first look says yes. Loops that never poll
// can only be stopped by looks.
TEST(ScriptEngine, UserStopEndsEveryWaitAndBusyLoop) {
  struct Case {
    const char* what;
    const char* script;
    int stop_after_checks;
    int stop_after_polls;
  };
  // Two rows need a stop stronger than an ordinary error: the outer loop would swallow an error
  // caught by pcall and start again, and the coroutine row spins outside the main Lua thread, yet
  // the whole script has to end.
  const Case cases[] = {
      {"in an expect without limit", "expect('never', math.huge) print('no')", -1, 3},
      {"in a long expect", "expect('never', 3600000) print('no')", -1, 5},
      {"in a sleep", "sleep(3600000) print('no')", -1, 2},
      {"in a busy loop", "while true do end", 3, -1},
      {"in a loop that catches every error",
       "while true do pcall(function() while true do end end) end", 3, -1},
      {"in a coroutine", "coroutine.wrap(function() while true do end end)()", 3, -1},
      {"in a loop of sends", "while true do send('y') end", 50, -1},
      {"before the script starts", "print('no')", 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeScriptSession session;
    session.stop_after_checks = c.stop_after_checks;
    session.stop_after_polls = c.stop_after_polls;
    const ScriptOutcome out = RunScriptText("t.lua", c.script, {}, session);
    EXPECT_EQ(out.end, End::kStopped) << out.message;
    EXPECT_EQ(out.status, 130);
    EXPECT_THAT(session.printed, ::testing::IsEmpty());
    // Once stopped, the script does nothing more on the line.
    if (c.stop_after_checks > 0) {
      // Each send adds one byte, so with a limit of 50 at most 50 bytes may go out: there has to
      // be at least one look per send.
      EXPECT_LE(session.sent.size(), static_cast<std::size_t>(c.stop_after_checks));
    }
    // The fake clock starts at 1000 and a quiet poll moves it by its timeout, so an hour's wait
    // that ran out would reach 3601000.
    EXPECT_LT(session.now, 1000 + 3600000) << "no wait ran to its end";
  }
}

// args[0] holds the script's name and is not counted by #args, while the dots carry only the
// arguments. The parentheses in (...) cut the list to its first value.
TEST(ScriptEngine, ArgumentsComeAsArgsAndDots) {
  FakeScriptSession session;
  const ScriptOutcome out =
      RunScriptText("t.lua", "print(args[0], #args, args[1], args[2], select('#', ...), (...))",
                    {"user", "two words"}, session);
  EXPECT_EQ(out.end, End::kFinished) << out.message;
  EXPECT_EQ(Joined(session.printed), "t.lua\t2\tuser\ttwo words\t2\tuser");

  // More arguments than the interpreter's stack holds at first.
  session.printed.clear();
  const std::vector<std::string> many(500, "f.txt");
  // The two counts and the last element together show that none of the 500 arguments was lost, in
  // the table or in the dots.
  const ScriptOutcome all =
      RunScriptText("t.lua", "print(#args, select('#', ...), args[500])", many, session);
  EXPECT_EQ(all.end, End::kFinished) << all.message;
  EXPECT_EQ(Joined(session.printed), "500\t500\tf.txt");
}

TEST(ScriptEngine, SessionFunctionsReachTheSession) {
  FakeScriptSession session;
  const ScriptOutcome out = RunScriptText("t.lua",
                                          "send('a\\0b', 1, '\\xff')\n"
                                          "sendline('ls -l')\n"
                                          "dtr(false) rts(true) dtr(1) rts(0)\n"
                                          "speed(9600) speed('115200 8N1')\n"
                                          "print(upload('f.txt'), upload('g', 'Line'))\n"
                                          "log('step', 2) log('two\\nlines')\n"
                                          "print('a', nil, true, 1.5) print('x\\ny')\n",
                                          {}, session);
  EXPECT_EQ(out.end, End::kFinished) << out.message;
  // The length is given because the text holds a zero byte, where a plain C string would end: 5
  // bytes from send, then 6 from sendline, which ends its line with a carriage return.
  EXPECT_EQ(session.sent, std::string("a\0b1\xff"
                                      "ls -l\r",
                                      11));
  // dtr(1) and rts(0) show that 0 means off, although Lua itself treats 0 as true. The space after
  // "upload f.txt" is the fake's separator before a protocol the script left out.
  EXPECT_THAT(session.calls,
              ::testing::ElementsAre("dtr off", "rts on", "dtr on", "rts off", "speed 9600",
                                     "speed 115200 8N1", "upload f.txt ", "upload g Line"));
  // Several values are joined by tabs into one entry, and a newline inside a value starts another;
  // print follows the same rule.
  EXPECT_EQ(Joined(session.logged), "step\t2|two|lines");
  EXPECT_EQ(Joined(session.printed), "sent 3 bytes of f\tsent 3 bytes of f|a\tnil\ttrue\t1.5|x|y");
}

TEST(ScriptEngine, FailedUploadRaisesItsWords) {
  FakeScriptSession session;
  session.upload_result = {false, "f.txt: No such file or directory"};
  const ScriptOutcome out = RunScriptText(
      "t.lua", "local ok, why = pcall(upload, 'f.txt') print(ok, why)\nupload('f.txt')", {},
      session);
  EXPECT_EQ(out.end, End::kFailed);
  EXPECT_EQ(out.message, "t.lua:2: f.txt: No such file or directory");
  // Called by pcall itself, upload has no line of the script's to name.
  EXPECT_EQ(Joined(session.printed), "false\tf.txt: No such file or directory");
}

}  // namespace
}  // namespace mirravane
