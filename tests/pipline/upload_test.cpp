// upload_test.cpp - whole uploads by the built plug-in into the scripted slow device: what the
// device ends up with, what stops an upload and how it is reported, the transfer window, and
// Pause, Resume and Cancel pressed by the person at the screen while the plug-in waits.
#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "pipline.h"
#include "sim_host.h"

namespace piplinetest {
namespace {

const std::string kScript =
    "import time\n"
    "def blink(n):\n"
    "    for i in range(n):\n"
    "        print(i, end='')\n"
    "blink(3)\n";

// A board that takes a byte in 3 ms and a line in 30, with room for 8 bytes: a line sent at
// the line's speed (1 ms a byte) overruns it.
DeviceSetup SlowBoard() {
  DeviceSetup d;
  d.buffer = 8;
  d.char_ms = 3;
  d.line_ms = 30;
  d.prompt = ">>> ";
  return d;
}

using Upload = SimHostTest;

// The stop reasons the plug-in gave: exactly error, or none when error is "".
void ExpectReasons(const std::vector<std::string>& errors, const char* error) {
  if (error[0] == '\0')
    EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors.front());
  else
    EXPECT_EQ(errors, std::vector<std::string>{error});
}

void Settings(LINE_PARM& p, ULONG wait, ULONG window = 1) {
  p.wait = wait;
  p.window = window;
  p.time_limit = 500;
  strcpy(p.prompt, ">>> ");
}

TEST_F(Upload, PacingKeepsASlowDeviceWhole) {
  struct Row {
    const char* name;
    ULONG wait;
    ULONG window;
    ULONG char_pause;
    std::size_t buffer;
    bool whole;
  };
  const Row rows[] = {
      {"nothing waited for: the board overruns", 0, 1, 0, 8, false},
      {"a pause longer than the board's byte", 0, 1, 4, 8, true},
      {"echo", WAIT_ECHO, 1, 0, 8, true},
      {"echo, four unanswered", WAIT_ECHO, 4, 0, 8, true},
      {"echo and prompt", WAIT_ECHO | WAIT_PROMPT, 1, 0, 8, true},
      {"prompt, the board holds a line", WAIT_PROMPT, 1, 0, 64, true},
      {"prompt alone does not pace a line", WAIT_PROMPT, 1, 0, 8, false},
  };
  const std::string expected = WithLineEnds(kScript, "\r");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Settings(parm(), row.wait, row.window);
    parm().char_pause = row.char_pause;
    parm().on_time_out = TIME_OUT_GO_ON;  // a board that lost a line end prompts once less
    DeviceSetup board = SlowBoard();
    board.buffer = row.buffer;
    EXPECT_EQ(Send(kScript, board), 0);
    EXPECT_EQ(rec_.sent, expected) << "every byte went out";
    EXPECT_TRUE(rec_.errors.empty());
    if (row.whole) {
      EXPECT_EQ(device_.taken(), expected);
      EXPECT_EQ(device_.lost(), 0u);
    } else {
      EXPECT_GT(device_.lost(), 0u) << "the board is slow enough to lose bytes";
    }
    // What the plug-in read was shown once and in order; the rest stays with the host.
    EXPECT_EQ(device_.output().substr(0, rec_.screen.size()), rec_.screen);
    EXPECT_EQ(rec_.screen.size(), device_.read_by_host());
    if (row.whole && (row.wait & WAIT_PROMPT)) {
      EXPECT_EQ(rec_.screen, device_.output()) << "up to the last prompt";
    }
  }
}

// A fraction of a millisecond is owed until a whole one is due, then slept: the pause comes
// in whole milliseconds, after the byte that completes one.
TEST_F(Upload, APauseWithDecimalsIsSleptInWholeMillisecondsAsTheyFallDue) {
  struct Row {
    ULONG ms, us;
    std::size_t every;  // a sleep after every this many bytes
    ULONG sleep;        // of this many ms
  };
  const Row rows[] = {{0, 250, 4, 1}, {0, 500, 2, 1}, {2, 0, 1, 2}, {0, 0, 0, 0}};
  const std::string line(40, 'a');  // and its CR: 41 bytes
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.ms << " ms " << row.us << " us");
    Settings(parm(), 0);
    parm().char_pause = row.ms;
    parm().char_pause_us = row.us;
    rec_.sleeps.clear();
    ASSERT_EQ(Send(line + "\n"), 0);
    std::vector<std::pair<std::size_t, ULONG>> expected;
    for (std::size_t n = row.every; row.every > 0 && n <= line.size() + 1; n += row.every)
      expected.emplace_back(n, row.sleep);
    EXPECT_EQ(rec_.sleeps, expected);
  }
  // 1.5 ms: one after each byte, two after every second.
  Settings(parm(), 0);
  parm().char_pause = 1;
  parm().char_pause_us = 500;
  rec_.sleeps.clear();
  ASSERT_EQ(Send("abcd"), 0);
  EXPECT_EQ(rec_.sleeps,
            (std::vector<std::pair<std::size_t, ULONG>>{{1, 1}, {2, 2}, {3, 1}, {4, 2}, {5, 1}}));
}

// Where the first byte the device took differs from what was sent, as "line N, column M".
std::string FirstDeviation(const std::string& sent, const std::string& taken) {
  unsigned line = 1, column = 0;
  for (std::size_t i = 0; i < sent.size(); ++i) {
    if (sent[i] == '\r') {
      ++line;
      column = 0;
      continue;
    }
    ++column;
    if (i >= taken.size() || taken[i] != sent[i])
      return "line " + std::to_string(line) + ", column " + std::to_string(column);
  }
  return "none";
}

// Bytes the board lost show as a difference or, at a line's end, as echoes that never came.
TEST_F(Upload, MoreUnansweredThanTheDeviceHoldsIsCaught) {
  Settings(parm(), WAIT_ECHO, 16);
  EXPECT_EQ(Send(kScript, SlowBoard()), 1);
  ASSERT_GT(device_.lost(), 0u);
  ASSERT_EQ(rec_.errors.size(), 1u);
  std::smatch m;
  ASSERT_TRUE(std::regex_match(rec_.errors[0], m,
                               std::regex("(line \\d+, column \\d+): (sent '.', the device "
                                          "echoed '.'|no echo of '.' within 500 ms)")))
      << rec_.errors[0];
  EXPECT_EQ(m[1].str(), FirstDeviation(WithLineEnds(kScript, "\r"), device_.taken()));
  EXPECT_EQ(WinWindowFromID(HWND_DESKTOP, DLG_TRANSFER), NULLHANDLE);
}

TEST_F(Upload, VerifyStopsAtTheLineAndColumnOfTheDifference) {
  // Bytes the device takes, 0-based: "ab\r  cd\rxyz\r" with leading blanks, "ab\rcd\rxyz\r"
  // without. The device prompts only where the plug-in waits for a prompt.
  struct Row {
    const char* name;
    ULONG wait;
    BOOL verify;
    BOOL send_blanks;
    std::size_t changed;  // the byte whose echo the device changes to '#'
    LONG rc;
    const char* error;  // "" for none
  };
  const Row rows[] = {
      {"within a line", WAIT_ECHO, TRUE, TRUE, 1, 1,
       "line 1, column 2: sent 'b', the device echoed '#'"},
      {"a blank", WAIT_ECHO, TRUE, TRUE, 4, 1, "line 2, column 2: sent ' ', the device echoed '#'"},
      {"after the prompt, a line's first character", WAIT_ECHO | WAIT_PROMPT, TRUE, TRUE, 8, 1,
       "line 3, column 1: sent 'x', the device echoed '#'"},
      {"columns count the blanks left out", WAIT_ECHO | WAIT_PROMPT, TRUE, FALSE, 3, 1,
       "line 2, column 3: sent 'c', the device echoed '#'"},
      // Without a prompt the bytes before a line's first echo are the device's own: a wrong
      // first character cannot be told from them and shows as an echo that never came.
      {"a line's first character, no prompt", WAIT_ECHO, TRUE, TRUE, 8, 1,
       "line 3, column 1: no echo of 'x' within 500 ms"},
      {"without verify a difference is an echo", WAIT_ECHO, FALSE, TRUE, 1, 0, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Settings(parm(), row.wait);
    parm().verify = row.verify;
    parm().send_blanks = row.send_blanks;
    DeviceSetup d;
    if (row.wait & WAIT_PROMPT) d.prompt = ">>> ";
    d.change[row.changed] = '#';
    EXPECT_EQ(Send("ab\n  cd\nxyz\n", d), row.rc);
    ExpectReasons(rec_.errors, row.error);
  }
}

TEST_F(Upload, WaitsThatRunOut) {
  struct Row {
    const char* name;
    ULONG wait;
    ULONG on_time_out;
    bool echoes;
    LONG rc;
    const char* error;
    const char* sent;  // what went out, "" for the whole file
  };
  const Row rows[] = {
      {"no echo, stop", WAIT_ECHO, TIME_OUT_STOP, false, 1,
       "line 1, column 1: no echo of 'a' within 50 ms", "a"},
      {"no echo, go on", WAIT_ECHO, TIME_OUT_GO_ON, false, 0, "", ""},
      {"no prompt, stop", WAIT_PROMPT, TIME_OUT_STOP, true, 1,
       "after line 1: no prompt '>>> ' within 50 ms", "ab\r"},
      {"no prompt, go on", WAIT_PROMPT, TIME_OUT_GO_ON, true, 0, "", ""},
      {"no echo and no prompt, go on", WAIT_ECHO | WAIT_PROMPT, TIME_OUT_GO_ON, false, 0, "", ""},
  };
  const std::string file = "ab\ncd\n";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Settings(parm(), row.wait);
    parm().time_limit = 50;
    parm().on_time_out = row.on_time_out;
    strcpy(parm().after, "!");
    DeviceSetup d;
    d.echo = row.echoes;
    EXPECT_EQ(Send(file, d), row.rc);
    // After a stop nothing more goes out, the text after the file included.
    std::string sent = row.sent[0] == '\0' ? WithLineEnds(file, "\r") + "!" : row.sent;
    EXPECT_EQ(rec_.sent, sent);
    ExpectReasons(rec_.errors, row.error);
  }
}

TEST_F(Upload, ATimeLimitCountsSilenceSoABusyDeviceIsNeverHurried) {
  Settings(parm(), WAIT_ECHO | WAIT_PROMPT);
  parm().time_limit = 160;  // a wait may last ten times that: 1.6 s
  DeviceSetup d;
  d.reply = "working on it...";  // one byte every 90 ms: 1.4 s of output per line
  d.reply_gap_ms = 90;
  d.prompt = ">>> ";
  d.buffer = 4;
  EXPECT_EQ(Send("go()\ngo()\n", d), 0);
  EXPECT_TRUE(rec_.errors.empty());
  EXPECT_EQ(device_.taken(), "go()\rgo()\r");
  EXPECT_GT(rec_.now, 2800) << "both replies were waited for";

  // The same device with a gap longer than the limit is a wait that runs out.
  d.reply_gap_ms = 170;
  EXPECT_EQ(Send("go()\ngo()\n", d), 1);
  EXPECT_EQ(rec_.errors, std::vector<std::string>{"after line 1: no prompt '>>> ' within 160 ms"});
}

// A device that never stops talking (a log, a flood) cannot hold a wait for ever: it runs out
// after ten times its limit, however much arrived, and says so.
TEST_F(Upload, AWaitOnADeviceThatNeverStopsTalkingRunsOutAtTenTimesItsLimit) {
  struct Row {
    const char* name;
    ULONG wait;
    ULONG on_time_out;
    bool echoes;
    LONG rc;
    const char* error;
  };
  const Row rows[] = {
      {"no echo, stop", WAIT_ECHO, TIME_OUT_STOP, false, 1,
       "line 1, column 1: no echo of 'a' in 1000 ms of output"},
      {"no prompt, stop", WAIT_PROMPT, TIME_OUT_STOP, true, 1,
       "after line 1: no prompt '>>> ' in 1000 ms of output"},
      {"no echo, go on", WAIT_ECHO, TIME_OUT_GO_ON, false, 0, ""},
      {"no prompt, go on", WAIT_ECHO | WAIT_PROMPT, TIME_OUT_GO_ON, true, 0, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Settings(parm(), row.wait);
    parm().time_limit = 100;
    parm().on_time_out = row.on_time_out;
    DeviceSetup d;
    d.echo = row.echoes;
    d.chatter = "log line\r\n";  // a byte every 10 ms: never a silence of 100 ms
    EXPECT_EQ(Send("ab\ncd\n", d), row.rc);
    if (row.error[0] == '\0') {
      EXPECT_TRUE(rec_.errors.empty());
      EXPECT_EQ(rec_.sent.substr(rec_.sent.size() - 3), "cd\r") << "it went on to the end";
    } else {
      EXPECT_EQ(rec_.errors, std::vector<std::string>{row.error});
    }
    // The start reads at most 3 s, and no wait lasts longer than 1 s.
    EXPECT_LT(rec_.now, 3000 + 6 * 1000 + 500);
  }
}

// Without show echo only the echo of what was sent is hidden: the device's replies, its
// errors and its prompt are shown, once and in order, whatever is waited for.
TEST_F(Upload, ShowEchoOffHidesTheEchoButNotWhatTheDeviceSays) {
  struct Row {
    const char* name;
    ULONG wait;
    BOOL show_echo;
    const char* screen;
  };
  const Row rows[] = {
      // Without a prompt waited for, what comes after the last line's echo stays with the host.
      {"echo", WAIT_ECHO, FALSE, "Error: no\r\n> "},
      {"echo and prompt", WAIT_ECHO | WAIT_PROMPT, FALSE, "Error: no\r\n> Error: no\r\n> "},
      {"prompt", WAIT_PROMPT, FALSE, "Error: no\r\n> Error: no\r\n> "},
      {"shown", WAIT_ECHO | WAIT_PROMPT, TRUE, "ab\r\nError: no\r\n> cd\r\nError: no\r\n> "},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Settings(parm(), row.wait);
    strcpy(parm().prompt, "> ");
    parm().show_echo = row.show_echo;
    parm().on_time_out = TIME_OUT_GO_ON;
    DeviceSetup d;
    d.reply = "Error: no\r\n";
    d.prompt = "> ";
    d.line_ms = 5;
    EXPECT_EQ(Send("ab\ncd\n", d), 0);
    EXPECT_EQ(device_.taken(), "ab\rcd\r");
    EXPECT_EQ(rec_.screen, row.screen);
  }
}

// A prompt that holds the next line's first characters ("Router# " before "enable" or
// "Run") is the device's, never that line's echo, whether the prompt is waited for or not;
// a line echoed at once is not held up by the prompt it begins like.
TEST_F(Upload, APromptThatLooksLikeTheNextLinesEchoIsTheDevices) {
  struct Row {
    const char* name;
    ULONG wait;
    ULONG window;
    ULONG line_end;
    const char* device_prompt;  // "" for none
    const char* newline_echo;
  };
  const Row rows[] = {
      {"echo, the prompt holds 'e'", WAIT_ECHO, 1, LINE_END_CR, "Router# ", "\r\n"},
      {"echo, four unanswered", WAIT_ECHO, 4, LINE_END_CR, "Router> ", "\r\n"},
      {"echo and prompt", WAIT_ECHO | WAIT_PROMPT, 1, LINE_END_CR, "Router# ", "\r\n"},
      {"LF sent, echoed CR LF", WAIT_ECHO, 1, LINE_END_LF, "Router# ", "\r\n"},
      {"no prompt printed: 'R' echoed at once", WAIT_ECHO, 1, LINE_END_CR, "", "\r\n"},
  };
  const std::string file = "enable\nRun\nRouter\nshow run\n";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Settings(parm(), row.wait, row.window);
    strcpy(parm().prompt, "Router> |Router# ");
    parm().line_end = row.line_end;
    parm().time_limit = 200;
    DeviceSetup d;
    d.prompt = row.device_prompt;
    d.newline_echo = row.newline_echo;
    d.line_ms = 3;
    d.char_ms = 2;
    EXPECT_EQ(Send(file, d), 0);
    EXPECT_TRUE(rec_.errors.empty()) << (rec_.errors.empty() ? "" : rec_.errors.front());
    EXPECT_EQ(device_.taken(), WithLineEnds(file, row.line_end == LINE_END_LF ? "\n" : "\r"));
    EXPECT_LT(rec_.now, 1000) << "no wait ran out";
  }
}

// With prompt waiting line 1 waits for the device's first prompt: one that comes late with
// its banner, one in what came at the start, or none from a device already at its prompt or
// one that prompts only after a line; a missing first prompt never stops the upload.
TEST_F(Upload, LineOneWaitsForTheFirstPrompt) {
  struct Row {
    const char* name;
    const char* banner;
    int late_ms;  // the banner comes then; the device takes nothing before
    ULONG on_time_out;
    LONG rc;
    const char* error;
    const char* sent;  // "" for the whole file
  };
  const Row rows[] = {
      {"a banner and prompt late", "Gforth 0.7\r\nok ", 450, TIME_OUT_STOP, 0, "", ""},
      {"the prompt in the banner at once", "hello\r\nok ", 0, TIME_OUT_STOP, 0, "", ""},
      {"silent: at its prompt already", "", 0, TIME_OUT_STOP, 0, "", ""},
      // Forth shows its "ok" only after a line: no first prompt is no reason to stop.
      {"a banner without its prompt, stop", "Gforth 0.7\r\n", 0, TIME_OUT_STOP, 0, "", ""},
      {"a banner without its prompt, go on", "booting\r\n", 0, TIME_OUT_GO_ON, 0, "", ""},
  };
  const std::string file = "1 .\n2 .\n";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Settings(parm(), WAIT_ECHO | WAIT_PROMPT);
    strcpy(parm().prompt, "ok ");
    parm().time_limit = 400;
    parm().on_time_out = row.on_time_out;
    DeviceSetup d;
    if (row.late_ms > 0)
      d.later.emplace_back(row.late_ms, row.banner);
    else
      d.banner = row.banner;
    d.ready_ms = row.late_ms;
    d.prompt = "ok ";
    EXPECT_EQ(Send(file, d), row.rc);
    std::string sent = row.sent[0] == '\0' ? WithLineEnds(file, "\r") : "";
    EXPECT_EQ(rec_.sent, sent);
    EXPECT_EQ(device_.taken(), sent);
    ExpectReasons(rec_.errors, row.error);
    if (std::string(row.name) == "the prompt in the banner at once") {
      EXPECT_LT(rec_.now, 400) << "a prompt seen at the start costs no wait";
    }
  }
}

// What the device prints after its prompt and the host already holds when a line's first
// character goes out cannot be that character's echo; verify still sees a changed one.
TEST_F(Upload, OutputBeforeTheFirstEchoIsNoDifference) {
  struct Row {
    const char* name;
    std::size_t changed;  // the byte whose echo the device changes to '#', or none
    LONG rc;
    const char* error;
  };
  const Row rows[] = {
      {"a status line after the prompt", 99, 0, ""},
      {"a changed first character", 3, 1, "line 2, column 1: sent 'c', the device echoed '#'"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Settings(parm(), WAIT_ECHO | WAIT_PROMPT);
    strcpy(parm().prompt, "ok");
    DeviceSetup d;
    d.banner = "ok (ready)\r\n";  // the prompt, then more of the same burst
    d.prompt = "ok (1 done)\r\n";
    if (row.changed != 99) d.change[row.changed] = '#';
    EXPECT_EQ(Send("ab\ncd\n", d), row.rc);
    ExpectReasons(rec_.errors, row.error);
  }
}

// Every reason a wait gives fits a line of the message box, long prompt and numbers included.
TEST_F(Upload, RanOutReasonsFitTheMessageBox) {
  struct Row {
    const char* name;
    ULONG wait;
    const char* before;
    const char* error;
  };
  const Row rows[] = {
      {"after the text before", WAIT_PROMPT, "\\x05",
       "after the text before: no prompt 'a-very-long-sys...' within 99999 ms"},
      {"after a line", WAIT_PROMPT, "",
       "after line 1: no prompt 'a-very-long-sys...' within 99999 ms"},
      {"the line end's echo", WAIT_ECHO, "", "line 1: no echo of the line end within 99999 ms"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Settings(parm(), row.wait);
    strcpy(parm().prompt, "a-very-long-system-prompt-text>");
    strcpy(parm().before, row.before);
    parm().time_limit = MAX_TIME_LIMIT;
    DeviceSetup d;
    d.answers['\x05'] = "\r\n";
    d.newline_echo = "";       // the line end is never answered
    d.banner = parm().prompt;  // the first prompt at once
    EXPECT_EQ(Send("a\n", d), 1);
    ASSERT_EQ(rec_.errors.size(), 1u);
    EXPECT_EQ(rec_.errors[0], row.error);
    EXPECT_LE(rec_.errors[0].size(), 76u);
  }
}

TEST_F(Upload, LineEndingsAndTheDevicesNewlines) {
  struct Row {
    const char* name;
    ULONG line_end;
    const char* wire;
    const char* newline_echo;
    bool lf_is_newline;
  };
  const Row rows[] = {
      {"CR, echoed CR LF", LINE_END_CR, "\r", "\r\n", true},
      {"CR, echoed CR", LINE_END_CR, "\r", "\r", true},
      {"LF, echoed LF", LINE_END_LF, "\n", "\n", true},
      {"LF, echoed LF CR", LINE_END_LF, "\n", "\n\r", true},
      {"CR LF, the LF echoed as it is", LINE_END_CRLF, "\r\n", "\r\n", false},
  };
  const std::string file = "a\n\nbc\n\n\nd";  // empty lines, no LF at the end
  for (const Row& row : rows) {
    for (ULONG wait : {WAIT_ECHO, WAIT_ECHO | WAIT_PROMPT}) {
      SCOPED_TRACE(testing::Message() << row.name << ", wait " << wait);
      Settings(parm(), wait);
      parm().line_end = row.line_end;
      DeviceSetup d;
      d.newline_echo = row.newline_echo;
      d.lf_is_newline = row.lf_is_newline;
      d.prompt = ">>> ";
      d.line_ms = 20;
      EXPECT_EQ(Send(file, d), 0);
      EXPECT_EQ(rec_.sent, WithLineEnds(file, row.wire));
      EXPECT_EQ(device_.taken(), rec_.sent);
      EXPECT_TRUE(rec_.errors.empty());
    }
  }
}

TEST_F(Upload, TextsBeforeAndAfterEnterAndLeaveAPasteMode) {
  // A MicroPython-like paste mode: Ctrl-E enters it and prints its banner and prompt, each
  // line gets "=== ", Ctrl-D ends it. Indentation must arrive as it is in the file.
  Settings(parm(), WAIT_ECHO | WAIT_PROMPT);
  strcpy(parm().prompt, "=== ");
  strcpy(parm().before, "\\x05");
  strcpy(parm().after, "\\x04");
  DeviceSetup d;
  d.answers['\x05'] = "\r\npaste mode; Ctrl-C to cancel, Ctrl-D to finish\r\n=== ";
  d.answers['\x04'] = "\r\n";
  d.prompt = "=== ";
  d.buffer = 8;
  d.char_ms = 3;
  EXPECT_EQ(Send(kScript, d), 0);
  EXPECT_TRUE(rec_.errors.empty());
  std::string expected = "\x05" + WithLineEnds(kScript, "\r") + "\x04";
  EXPECT_EQ(rec_.sent, expected);
  EXPECT_EQ(device_.taken(), expected);
  EXPECT_EQ(device_.lost(), 0u);
}

TEST_F(Upload, LeadingBlanksLeftOutForAnInterpreterThatIndents) {
  Settings(parm(), WAIT_ECHO | WAIT_PROMPT);
  strcpy(parm().prompt, ">>> |... ");
  parm().send_blanks = FALSE;
  DeviceSetup d;
  d.prompt = "...     ";  // continuation prompt and the indentation it adds by itself
  EXPECT_EQ(Send("if x:\n    \ty = 1\n  \n", d), 0);
  EXPECT_EQ(rec_.sent, "if x:\ry = 1\r\r");
  EXPECT_TRUE(rec_.errors.empty()) << "the device's own indentation is not taken as echo";
}

TEST_F(Upload, TheTransferWindowShowsProgressAndWhatIsAwaited) {
  Settings(parm(), WAIT_ECHO | WAIT_PROMPT);
  parm().line_pause = 30;
  DeviceSetup d;
  d.prompt = ">>> ";
  d.line_ms = 50;
  d.char_ms = 5;
  std::vector<std::string> lines, bytes, waits;
  auto note = [](std::vector<std::string>& seen, const std::string& text) {
    if (text != "" && text != "-" && std::find(seen.begin(), seen.end(), text) == seen.end())
      seen.push_back(text);
  };
  std::string file_shown;
  each_pass_ = [&] {
    note(lines, WindowText(TXT_LINE));
    note(bytes, WindowText(TXT_BYTES));
    note(waits, WindowText(TXT_WAIT));
    if (file_shown.empty()) file_shown = WindowText(TXT_FILE);
  };
  EXPECT_EQ(Send("pq\nr\n", d), 0);
  each_pass_ = nullptr;
  EXPECT_EQ(lines, (std::vector<std::string>{"0 of 2", "1 of 2", "2 of 2"}));
  EXPECT_EQ(bytes.back(), "5 of 5");
  for (const char* w : {"echo of 'p'", "echo of 'q'", "echo of the line end", "prompt '>>> '",
                        "pause", "echo of 'r'"})
    EXPECT_NE(std::find(waits.begin(), waits.end(), w), waits.end()) << w;
  // The Linux name the person knows, never the platform's form the plug-in was given.
  char name[CCHMAXPATH], shown[4096];
  Os2PathFromLinux(FilePath().c_str(), name, sizeof name);
  ASSERT_EQ(Os2PathToUser(name, shown, sizeof shown), NO_ERROR);
  EXPECT_EQ(file_shown, shown);
  EXPECT_EQ(file_shown.find('\\'), std::string::npos) << file_shown;
  EXPECT_EQ(WinWindowFromID(HWND_DESKTOP, DLG_TRANSFER), NULLHANDLE);
}

TEST_F(Upload, PauseHoldsTheUploadAndItsTimeLimitsUntilResume) {
  // A device that never answers and a limit that would run out within the pause.
  Settings(parm(), WAIT_ECHO);
  parm().time_limit = 300;
  parm().on_time_out = TIME_OUT_GO_ON;
  std::int64_t pressed = -1, held = -1;
  std::size_t sent_at_pause = 0;
  At(100, [&] {
    driver_->ExpectWindow("Line Upload");
    driver_->Do([&](os2::headless::Driver&) { pressed = rec_.now; });
    driver_->Press(BTN_PAUSE);
    driver_->ExpectText(BTN_PAUSE, "Resume");
  });
  each_pass_ = [&] {
    if (pressed >= 0 && held < 0 && WindowText(TXT_WAIT) == "you (Resume goes on)") {
      held = rec_.now;
      sent_at_pause = rec_.sent.size();
    }
  };
  At(5000, [&] {
    EXPECT_EQ(rec_.sent.size(), sent_at_pause) << "nothing went out while paused";
    driver_->Press(BTN_PAUSE);
    driver_->ExpectText(BTN_PAUSE, "Pause");
  });
  DeviceSetup silent;
  silent.echo = false;
  EXPECT_EQ(Send("abc\n", silent), 0);
  EXPECT_EQ(rec_.sent, "abc\r");
  ASSERT_GE(held, 0);
  EXPECT_LE(held - pressed, 200) << "the pause was seen within 200 ms";
  // Four waits of 300 ms ran out, none of them during the pause of almost 5 s.
  EXPECT_GE(rec_.now, 5000 + 3 * 300);
  EXPECT_LT(rec_.now, 5000 + 5 * 300);
  EXPECT_TRUE(failures_.empty());
}

TEST_F(Upload, CancelIsSeenWithin200MsInEveryLongWait) {
  struct Row {
    const char* name;
    ULONG wait;
    ULONG line_pause;
    bool echoes;
    bool pause_first;
  };
  const Row rows[] = {
      {"waiting for an echo", WAIT_ECHO, 0, false, false},
      {"waiting for a prompt", WAIT_PROMPT, 0, true, false},
      {"in a pause after a line", 0, 9999, true, false},
      {"while paused", WAIT_ECHO, 0, true, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Settings(parm(), row.wait);
    parm().time_limit = 60000;
    parm().line_pause = row.line_pause;
    std::int64_t pressed = -1;
    At(400, [&] {
      driver_->ExpectWindow("Line Upload");
      if (row.pause_first) driver_->Press(BTN_PAUSE);
      driver_->Do([&](os2::headless::Driver&) { pressed = rec_.now; });
      driver_->Press(DID_CANCEL);
    });
    DeviceSetup d;
    d.echo = row.echoes;
    d.char_ms = 50;  // still busy with the first line when Cancel comes
    EXPECT_EQ(Send("first line\nsecond line\n", d), 0) << "a cancel is no failure";
    ASSERT_GE(pressed, 0);
    EXPECT_LE(rec_.now - pressed, 200);
    EXPECT_TRUE(rec_.errors.empty());
    EXPECT_LT(rec_.sent.size(), std::string("first line\rsecond line\r").size());
    EXPECT_EQ(WinWindowFromID(HWND_DESKTOP, DLG_TRANSFER), NULLHANDLE);
    EXPECT_LE(rec_.longest_blind, 200) << "the windows were served throughout";
  }
  EXPECT_TRUE(failures_.empty());
}

TEST_F(Upload, EchoShownOnlyWhenAskedAndNothingReadWhenNothingIsNeeded) {
  Settings(parm(), WAIT_ECHO);
  parm().show_echo = FALSE;
  DeviceSetup d;
  d.prompt = "> ";
  EXPECT_EQ(Send("ab\n", d), 0);
  EXPECT_EQ(rec_.screen, "");
  EXPECT_GT(device_.read_by_host(), 0u) << "the echo was still waited for";

  Settings(parm(), 0);
  parm().show_echo = FALSE;
  EXPECT_EQ(Send("ab\n", d), 0);
  EXPECT_EQ(device_.read_by_host(), 0u) << "left with the host";

  parm().show_echo = TRUE;
  d.banner = "hello\r\n> ";
  EXPECT_EQ(Send("ab\n", d), 0);
  EXPECT_EQ(rec_.screen, device_.output().substr(0, rec_.screen.size()));
  EXPECT_EQ(rec_.screen.substr(0, 9), "hello\r\n> ") << "the banner came first, once";
}

TEST_F(Upload, ABannerIsWaitedOutAndItsPromptAwaited) {
  Settings(parm(), WAIT_ECHO | WAIT_PROMPT);
  DeviceSetup d;
  // A device still starting: its banner holds the line's first character ('x').
  d.banner = "MicroPython v1.22 on 2024-01-01; linux x86\r\n>>> ";
  d.prompt = ">>> ";
  d.char_ms = 2;
  EXPECT_EQ(Send("x = 1\nprint(x)\n", d), 0);
  EXPECT_TRUE(rec_.errors.empty());
  EXPECT_EQ(device_.taken(), "x = 1\rprint(x)\r");
}

TEST_F(Upload, AHostWithoutATimedReadIsReadThePlainWay) {
  pps_.ioSerTimedGetChar = nullptr;
  Settings(parm(), WAIT_ECHO | WAIT_PROMPT);
  parm().time_limit = 200;
  DeviceSetup d;
  d.prompt = ">>> ";
  d.buffer = 4;
  d.char_ms = 3;
  EXPECT_EQ(Send(kScript, d), 0);
  EXPECT_EQ(device_.taken(), WithLineEnds(kScript, "\r"));
  EXPECT_TRUE(rec_.errors.empty());
  d.echo = false;
  EXPECT_EQ(Send("ab\n", d), 1);
  EXPECT_EQ(rec_.errors,
            std::vector<std::string>{"line 1, column 1: no echo of 'a' within 200 ms"});
}

// A Python script as python3 -i takes it pasted: blocks, a nested block, a dict over several
// lines, a blank line after each block, a line longer than the screen.
const std::string kPython =
    "def area(w, h):\n"
    "    if w < 0:\n"
    "        return 0\n"
    "    return w * h\n"
    "\n"
    "sizes = {\n"
    "    'a': (1, 2),\n"
    "    'b': (3, 4),\n"
    "}\n"
    "for k in sizes:\n"
    "    print(k, area(*sizes[k]))\n"
    "\n"
    "total = [area(1, 1), area(2, 2), area(3, 3), area(4, 4), area(5, 5), area(6, 6), 7]\n";

// Devices as real programs behave, recorded on a pty (python3 -i, gforth, bash, a boot
// loader), each behind a fresh profile's settings: every line goes out and is taken whole,
// and verify stops only on a real difference, reported as that difference.
TEST_F(Upload, TheDefaultsTypeIntoRecordedDevicesWithoutASetting) {
  DeviceSetup python;
  python.banner = "Python 3.11.2 on linux\r\nType \"help\" for more information.\r\n>>> ";
  python.prompt = ">>> ";
  python.continuation = "... ";
  python.line_ms = 2;
  DeviceSetup wrapping = python;
  wrapping.wrap_at = 76;  // 80 columns less the prompt
  DeviceSetup gforth;
  gforth.banner = "Gforth 0.7.3\r\nType `bye' to exit\r\n";
  gforth.redraw = true;
  gforth.newline_echo = "  ok\r\n";
  DeviceSetup bash;
  bash.banner = "\x1b[?2004hbash-5.2$ ";
  bash.newline_echo = "\r\n\x1b[?2004l\r";
  bash.reply = "one\r\n";
  bash.prompt =
      "\x1b[?2004h\x1b]0;bash\x07"
      "bash-5.2$ ";
  DeviceSetup loader;
  loader.banner = "U-Boot 2024.01\r\nHit any key to stop autoboot:  0\r\n=> ";
  loader.reply = "Unknown command - try 'help'\r\n";
  loader.prompt = "=> ";
  loader.line_ms = 30;
  DeviceSetup silent;  // echoes, prints nothing of its own
  DeviceSetup upper;
  upper.banner = "READY\r\n> ";
  upper.prompt = "> ";
  upper.upper = true;
  DeviceSetup upper_editor = gforth;
  upper_editor.upper = true;
  struct Row {
    const char* name;
    const DeviceSetup& device;
    std::string file;
    const char* error;
  };
  const Row rows[] = {
      {"Python: '>>> ' and '... '", python, kPython, ""},
      {"Python: a long line wraps with a blank and a CR", wrapping, kPython, ""},
      {"Gforth: each key redraws the line", gforth, ": sq dup * ;\n3 sq .\n: cube\n  dup sq * ;\n",
       ""},
      {"bash: bracketed paste and a title around its prompt", bash, "echo one\nls -l\n", ""},
      {"a boot loader's '=> '", loader, "setenv a 1\n\nprintenv a\n", ""},
      {"silent, no prompt at all", silent, "a\nb c\n\nd\n", ""},
      {"upper case, first column", upper, "print(1)\n",
       "line 1, column 1: sent 'p', the device echoed 'P'"},
      {"upper case, within a line", upper, "PRINT(x)\n",
       "line 1, column 7: sent 'x', the device echoed 'X'"},
      {"upper case through a redrawing editor", upper_editor, "1 dup .\n",
       "line 1, column 3: sent 'd', the device echoed 'D'"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    LineParmDefaults(&parm());
    const LONG rc = Send(row.file, row.device);
    ExpectReasons(rec_.errors, row.error);
    if (row.error[0] == '\0') {
      EXPECT_EQ(rc, 0);
      EXPECT_EQ(device_.taken(), WithLineEnds(row.file, "\r"));
      EXPECT_EQ(device_.lost(), 0u);
    } else {
      EXPECT_EQ(rc, 1);
      EXPECT_EQ(rec_.sent.find('\r'), std::string::npos) << "nothing after the difference";
    }
  }
  // A difference after a prompt is seen at once, not after the time limit.
  LineParmDefaults(&parm());
  EXPECT_EQ(Send("print(1)\n", upper), 1);
  EXPECT_LT(rec_.now, 1000);
}

// With the prompt learned, a text before the file is answered as the device answers it: one
// that ends no line (a wake-up byte) by its echo and the quiet after it, one that ends a line
// by what follows its newline; neither holds the upload.
TEST_F(Upload, TheDefaultsTakeATextBeforeTheFileWithOrWithoutALineEnd) {
  DeviceSetup silent;
  DeviceSetup python;
  python.banner = ">>> ";
  python.prompt = ">>> ";
  struct Row {
    const char* name;
    const DeviceSetup& device;
    const char* before;
    std::string sent_before;
  };
  const Row rows[] = {
      {"no line end, a silent device", silent, "XY", "XY"},
      {"a line end, a silent device", silent, "\\r", "\r"},
      {"no line end, a prompting device", python, "#", "#"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    LineParmDefaults(&parm());
    strcpy(parm().before, row.before);
    EXPECT_EQ(Send("a\nb\n", row.device), 0);
    ExpectReasons(rec_.errors, "");
    EXPECT_EQ(rec_.sent, row.sent_before + "a\rb\r");
  }
}

// The window counts what went out, never what was only read; a stream that cannot go back
// to its start (a pipe's, a FIFO's) is read once, as it is sent, with its total unknown.
TEST_F(Upload, TheWindowCountsWhatWasSentAndAStreamIsOpenedOnce) {
  for (bool seekable : {true, false}) {
    SCOPED_TRACE(seekable ? "a file" : "a pipe");
    seekable_ = seekable;
    Settings(parm(), WAIT_ECHO);
    DeviceSetup d;
    d.char_ms = 7;
    std::vector<std::string> shown;
    bool ahead = false;
    each_pass_ = [&] {
      const std::string text = WindowText(TXT_BYTES);
      if (text.empty() || text == "-") return;
      if (shown.empty() || shown.back() != text) shown.push_back(text);
      if (std::stoul(text) > rec_.sent.size()) ahead = true;
    };
    const std::string file = "ab\n\ncd\ne";
    EXPECT_EQ(Send(file, d), 0);
    each_pass_ = nullptr;
    EXPECT_FALSE(ahead) << "a byte counted before it was sent";
    EXPECT_EQ(device_.taken(), WithLineEnds(file, "\r"));
    EXPECT_EQ(rec_.opens, 1);
    EXPECT_EQ(rec_.file_reads, (seekable ? 2 : 1) * (file.size() + 1)) << "each end read once";
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(), seekable ? "0 of 8" : "0 of unknown");
    EXPECT_EQ(shown.back(), seekable ? "8 of 8" : "8 of unknown");
  }
  seekable_ = true;
}

TEST_F(Upload, EmptyFileSendsOnlyTheTexts) {
  Settings(parm(), WAIT_ECHO);
  strcpy(parm().before, "<\\t>");
  strcpy(parm().after, "\\r\\\\");
  EXPECT_EQ(Send(""), 0);
  EXPECT_EQ(rec_.sent, "<\t>\r\\");
  EXPECT_TRUE(rec_.errors.empty());
}

}  // namespace
}  // namespace piplinetest
