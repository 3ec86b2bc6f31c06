// line_choice_test.cpp - what the user may type for a line and its settings, and what is refused.
//
// Tables of accepted forms with the choice they give, and of refused forms with the one-line
// message the user sees.
#include "line/line.h"

#include <gtest/gtest.h>

namespace mirravane {
namespace {

// Each row checks the whole choice, not only the fields its kind uses, so a path, host, port or
// command that strays into another kind's result fails too.
TEST(ParseLineChoice, AcceptsEveryForm) {
  struct Case {
    const char* text;
    LineKind kind;
    const char* path;
    const char* host;
    const char* port;
    const char* command;
    // Defaulted so that rows can leave it out; just the exec-raw row sets it.
    bool raw = false;
  };
  // The near misses matter here. Empty text means the simulator, and "pty" is a kind while "./pty"
  // is a path. Port "0023" comes back as "23", and an IPv6 host loses its brackets but keeps its
  // zone. An exec command is all that follows the first prefix, colons included, so
  // "exec:exec-raw:x" runs "exec-raw:x" and is not raw.
  const Case cases[] = {
      {"", LineKind::kSim, "", "", "", ""},
      {"sim", LineKind::kSim, "", "", "", ""},
      {"pty", LineKind::kPty, "", "", "", ""},
      {"/dev/ttyUSB0", LineKind::kDevice, "/dev/ttyUSB0", "", "", ""},
      {"./pty", LineKind::kDevice, "./pty", "", "", ""},
      {"tcp:127.0.0.1:2323", LineKind::kTcp, "", "127.0.0.1", "2323", ""},
      {"tcp:console.lab:0023", LineKind::kTcp, "", "console.lab", "23", ""},
      {"tcp:[::1]:7000", LineKind::kTcp, "", "::1", "7000", ""},
      {"tcp:[fe80::1%eth0]:65535", LineKind::kTcp, "", "fe80::1%eth0", "65535", ""},
      {"exec:cat", LineKind::kExec, "", "", "", "cat"},
      {"exec:socat - tcp:host:23", LineKind::kExec, "", "", "", "socat - tcp:host:23"},
      {"exec-raw:cat", LineKind::kExec, "", "", "", "cat", true},
      {"exec:exec-raw:x", LineKind::kExec, "", "", "", "exec-raw:x"},
  };
  // The caller's serial settings must come back unchanged for each kind, even those without a
  // serial port such as tcp and exec.
  LineSettings settings;
  settings.baud = 9600;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    auto wanted = ParseLineChoice(c.text, settings, &error);
    // Must be fatal: the lines below dereference the optional, which is undefined when it is
    // empty.
    ASSERT_TRUE(wanted.has_value()) << error;
    EXPECT_EQ(wanted->kind, c.kind);
    EXPECT_EQ(wanted->path, c.path);
    EXPECT_EQ(wanted->host, c.host);
    EXPECT_EQ(wanted->port, c.port);
    EXPECT_EQ(wanted->command, c.command);
    EXPECT_EQ(wanted->exec_raw, c.raw);
    EXPECT_EQ(wanted->settings, settings);
    // No row here carries simulator options, so even plain "sim" must leave them at their
    // defaults.
    EXPECT_EQ(wanted->sim, SimSettings{});
  }
}

// Goes round the loop: text to settings, settings to text, and that text to settings again.
TEST(ParseLineChoice, SimOptions) {
  struct Case {
    const char* text;
    SimSettings want;
    const char* formatted;  // FormatSimOptions, which reads back as the same settings
  };
  // Times end up in milliseconds: 0.2ms and 200us both give 0.2, a bare 40 is 40 and 1.5s is 1500.
  // A comma separates options, so one inside a prompt needs a backslash, while a trailing one is
  // harmless. Of two prompts the last wins. Formatting leaves out zero or empty values, and writes
  // the escape typed as \e as \x1b.
  const Case cases[] = {
      {"sim:", {}, ""},
      {"sim:fifo=16,char=0.2ms,line=40ms,prompt=>>> ",
       {16, 0.2, 40, ">>> "},
       "fifo=16,char=200us,line=40ms,prompt=>>> "},
      {"sim:char=200us", {0, 0.2, 0, ""}, "char=200us"},
      {"sim:line=40", {0, 0, 40, ""}, "line=40ms"},
      {"sim:line=1.5s,fifo=0", {0, 0, 1500, ""}, "line=1500ms"},
      {"sim:prompt=ok\\r\\n\\,\\\\\\x07\\e",
       {0, 0, 0, "ok\r\n,\\\a\x1b"},
       "prompt=ok\\r\\n\\,\\\\\\x07\\x1b"},
      {"sim:prompt=a,prompt=b,", {0, 0, 0, "b"}, "prompt=b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    auto wanted = ParseLineChoice(c.text, {}, &error);
    ASSERT_TRUE(wanted.has_value()) << error;
    EXPECT_EQ(wanted->kind, LineKind::kSim);
    EXPECT_EQ(wanted->sim.fifo, c.want.fifo);
    // Compared with a tolerance of a few last-place units, since 200us converted to milliseconds
    // need not give the very double that 0.2 is.
    EXPECT_DOUBLE_EQ(wanted->sim.char_ms, c.want.char_ms);
    EXPECT_DOUBLE_EQ(wanted->sim.line_ms, c.want.line_ms);
    EXPECT_EQ(wanted->sim.prompt, c.want.prompt);
    EXPECT_EQ(FormatSimOptions(wanted->sim), c.formatted);
    SimSettings again;
    // Takes the options without the "sim:" prefix. The first row passes empty text, which must be
    // accepted and leave the defaults.
    ASSERT_TRUE(ParseSimOptions(c.formatted, &again, &error)) << error;
    EXPECT_EQ(again, wanted->sim);
  }
}

TEST(ParseLineChoice, RefusesWithOneLine) {
  struct Case {
    const char* text;
    const char* message;
  };
  // Rows sit just outside what is accepted: ports 0 and 65536, a command of blanks only, a number
  // with a unit or exponent the parser does not take. "61s" is a readable time, so it gets the
  // message about the 60 s limit and not the one about syntax.
  const Case cases[] = {
      {"tcp:host", "tcp line 'tcp:host' needs a port (tcp:HOST:PORT)"},
      {"tcp::23", "tcp line 'tcp::23' needs a host (tcp:HOST:PORT)"},
      {"tcp:::1:23", "tcp line 'tcp:::1:23': put an IPv6 address in brackets (tcp:[::1]:2323)"},
      {"tcp:[::1]23", "tcp line 'tcp:[::1]23': use tcp:[IPv6-ADDRESS]:PORT"},
      {"tcp:[::1:23", "tcp line 'tcp:[::1:23': use tcp:[IPv6-ADDRESS]:PORT"},
      {"tcp:h:0", "tcp port '0' must be a number from 1 to 65535"},
      {"tcp:h:65536", "tcp port '65536' must be a number from 1 to 65535"},
      {"tcp:h:telnet", "tcp port 'telnet' must be a number from 1 to 65535"},
      {"tcp:h:", "tcp port '' must be a number from 1 to 65535"},
      {"exec:", "exec line needs a command (exec:COMMAND)"},
      {"exec:   ", "exec line needs a command (exec:COMMAND)"},
      {"exec-raw:", "exec line needs a command (exec-raw:COMMAND)"},
      {"ttyUSB0",
       "unknown line 'ttyUSB0' (use sim, pty, a device such as /dev/ttyUSB0, "
       "tcp:HOST:PORT, telnet:HOST:PORT, rfc2217:HOST:PORT, exec:COMMAND or exec-raw:COMMAND)"},
      {"sim:speed=9600", "unknown sim option 'speed' (use fifo, char, line, prompt)"},
      {"sim:fifo", "sim option 'fifo' needs a value (as in fifo=16)"},
      {"sim:fifo=-1",
       "sim option 'fifo=-1': the input buffer is a number of bytes from 0 (unbounded) to "
       "1048576"},
      {"sim:fifo=16k",
       "sim option 'fifo=16k': the input buffer is a number of bytes from 0 (unbounded) to "
       "1048576"},
      {"sim:char=fast",
       "sim option 'char=fast': 'fast' is not a time (use 0.2ms, 200us or 40, which is ms)"},
      {"sim:char=2min",
       "sim option 'char=2min': '2min' is not a time (use 0.2ms, 200us or 40, which is ms)"},
      {"sim:line=-5ms",
       "sim option 'line=-5ms': '-5ms' is not a time (use 0.2ms, 200us or 40, which is ms)"},
      {"sim:line=1e3",
       "sim option 'line=1e3': '1e3' is not a time (use 0.2ms, 200us or 40, which is ms)"},
      {"sim:line=ms",
       "sim option 'line=ms': 'ms' is not a time (use 0.2ms, 200us or 40, which is ms)"},
      {"sim:line=61s", "sim option 'line=61s': at most 60 s"},
      {"sim:prompt=\\q",
       "sim option 'prompt=\\q': unknown escape (use \\r \\n \\t \\e \\\\ \\, or \\xHH)"},
      {"sim:prompt=\\x4", "sim option 'prompt=\\x4': \\x needs two hex digits"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Fresh for each row, so a message left by the row before cannot pass for this one's.
    std::string error;
    EXPECT_FALSE(ParseLineChoice(c.text, {}, &error).has_value());
    EXPECT_EQ(error, c.message);
  }
}

TEST(ParseSerialSettings, AcceptsSpeedFramingAndFlow) {
  struct Case {
    const char* text;
    LineSettings want;
  };
  // Pieces may be split by blanks, commas or both, and letters may be lower case. What a row
  // leaves out stays as it was: "6S1" on top of 2400 7E2 gives 2400 6S1, and "4000000" changes the
  // speed alone.
  const Case cases[] = {
      {"115200 8N1", {115200, 8, Parity::kNone, 1, FlowControl::kNone}},
      {"115200,8N1", {115200, 8, Parity::kNone, 1, FlowControl::kNone}},
      {"9600 7E2 rtscts", {9600, 7, Parity::kEven, 2, FlowControl::kRtsCts}},
      {"  19200 , 8o1 ", {19200, 8, Parity::kOdd, 1, FlowControl::kNone}},
      {"300,5M2,xonxoff", {300, 5, Parity::kMark, 2, FlowControl::kXonXoff}},
      {"6S1", {2400, 6, Parity::kSpace, 1, FlowControl::kNone}},
      {"4000000", {4000000, 7, Parity::kEven, 2, FlowControl::kNone}},
      {"50 hw", {50, 7, Parity::kEven, 2, FlowControl::kRtsCts}},
  };
  // Rows apply on top of what was there, as repeated options would.
  const LineSettings start{2400, 7, Parity::kEven, 2, FlowControl::kNone};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Copied anew so that no row builds on the one before.
    LineSettings settings = start;
    std::string error;
    ASSERT_TRUE(ParseSerialSettings(c.text, &settings, &error)) << error;
    EXPECT_EQ(settings, c.want) << FormatSerialSettings(settings);
  }
}

TEST(ParseSerialSettings, RefusesAndLeavesSettingsAlone) {
  struct Case {
    const char* text;
    const char* message;
  };
  // 12345 is a number but no standard rate; 99999999999 does not even fit in 32 bits, so it is
  // refused with a different message.
  const Case cases[] = {
      {"12345",
       "unsupported speed 12345 (use a standard rate from 50 to 4000000, such as 9600 "
       "or 115200)"},
      {"99999999999", "speed '99999999999' is not a number of baud"},
      {"115200 9N1", "unknown data bits '9' (use 5, 6, 7 or 8)"},
      {"8X1", "unknown parity 'X' (use n, e, o, m or s)"},
      {"8N3", "unknown stop bits '3' (use 1 or 2)"},
      {"115200 8N1 fast",
       "unknown serial setting 'fast' (use a speed such as 115200, framing "
       "such as 8N1, or a flow control: none, rtscts, xonxoff)"},
      {"", "no serial settings given (for example \"115200 8N1\")"},
      {" , ", "no serial settings given (for example \"115200 8N1\")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    LineSettings settings;
    // Rows such as "115200 8N1 fast" hold a valid speed before the bad word. Finding 1200 still
    // there afterwards shows that the speed was not stored before the whole text was accepted.
    settings.baud = 1200;
    std::string error;
    EXPECT_FALSE(ParseSerialSettings(c.text, &settings, &error));
    EXPECT_EQ(error, c.message);
    EXPECT_EQ(settings.baud, 1200u);
  }
}

// The single-value parsers take whole words in any mix of case, as "Space" and "RTSCTS" show.
TEST(ParseSerialSettings, SeparateOptions) {
  std::string error;
  Parity parity{};
  EXPECT_TRUE(ParseParity("Space", &parity, &error));
  EXPECT_EQ(parity, Parity::kSpace);
  EXPECT_FALSE(ParseParity("x", &parity, &error));
  EXPECT_EQ(error, "unknown parity 'x' (use n, e, o, m or s)");

  FlowControl flow{};
  EXPECT_TRUE(ParseFlowControl("RTSCTS", &flow, &error));
  EXPECT_EQ(flow, FlowControl::kRtsCts);
  EXPECT_FALSE(ParseFlowControl("dtrdsr", &flow, &error));
  EXPECT_EQ(error, "unknown flow control 'dtrdsr' (use none, rtscts or xonxoff)");

  // Shared by the data and stop bit calls, so the 2 expected below has to replace the 5 stored
  // first.
  int bits = 0;
  EXPECT_TRUE(ParseDataBits("5", &bits, &error));
  EXPECT_EQ(bits, 5);
  EXPECT_FALSE(ParseDataBits("4", &bits, &error));
  EXPECT_TRUE(ParseStopBits("2", &bits, &error));
  EXPECT_EQ(bits, 2);
  EXPECT_FALSE(ParseStopBits("1.5", &bits, &error));

  std::uint32_t baud = 0;
  EXPECT_TRUE(ParseBaud("921600", &baud, &error));
  EXPECT_EQ(baud, 921600u);
  // A minus sign must be refused outright: converted to an unsigned number, it could wrap round to
  // a huge speed.
  EXPECT_FALSE(ParseBaud("-9600", &baud, &error));
  EXPECT_FALSE(ParseBaud("9600baud", &baud, &error));
}

TEST(FormatSerialSettings, ReadsBackAsItParses) {
  // Together with both ends of the speed range, the rows cover each flow control.
  const LineSettings cases[] = {
      {115200, 8, Parity::kNone, 1, FlowControl::kNone},
      {9600, 7, Parity::kEven, 2, FlowControl::kRtsCts},
      {50, 5, Parity::kMark, 1, FlowControl::kXonXoff},
      {4000000, 6, Parity::kSpace, 2, FlowControl::kNone},
  };
  for (const LineSettings& want : cases) {
    std::string text = FormatSerialSettings(want);
    SCOPED_TRACE(text);
    // Speed and parity differ from those of each row, so a formatter that dropped the speed or the
    // framing would be caught.
    LineSettings got{1200, 8, Parity::kOdd, 1, FlowControl::kNone};
    std::string error;
    ASSERT_TRUE(ParseSerialSettings(text, &got, &error)) << error;
    EXPECT_EQ(got, want);
  }
  // The round trip would accept any spelling the parser reads, so this pins the exact text, with
  // flow control as a third word.
  EXPECT_EQ(FormatSerialSettings({115200, 8, Parity::kNone, 1, FlowControl::kRtsCts}),
            "115200 8N1 rtscts");
}

}  // namespace
}  // namespace mirravane
