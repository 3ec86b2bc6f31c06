// cli_parse_test.cpp - the command line as ParseCommandLine resolves it, without a
// configuration file: the positional forms, short and long options, conflicts and errors.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/port_list.h"
#include "cli/settings.h"

#include <tty_text.h>

namespace mirravane {
namespace {

// Runs ParseCommandLine on argument lists and compares the resulting Options, or the error text,
// with tables of expectations. Parse builds the argv array and packs the outcome into one value,
// and Show turns the arguments into the trace that identifies a failing row. The later tests check
// the serial port listing and hold the usage text, the man page and the settings table against
// each other in both directions, so an option added to the table has to be documented in both
// places.
struct Parsed {
  bool ok = false;
  Options options;
  std::string error;
};

// Takes the arguments by value because it puts a program name in front and hands out writable
// pointers into the strings. The count passed on leaves out the closing null pointer, as it does
// for main.
Parsed Parse(std::vector<std::string> args) {
  args.insert(args.begin(), "mirravane");
  std::vector<char*> argv;
  // The pointers are taken only after the insert above, which can move the strings. From here on
  // args must not change until ParseCommandLine has returned.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  Parsed p;
  p.ok = ParseCommandLine(static_cast<int>(args.size()), argv.data(), "", &p.options, &p.error);
  return p;
}

// The brackets keep empty arguments and embedded spaces visible in a trace: "--serial" followed by
// an empty value shows as "[--serial] [] ".
std::string Show(const std::vector<std::string>& args) {
  std::string out;
  for (const std::string& a : args) out += "[" + a + "] ";
  return out;
}

TEST(ParseCommandLine, AcceptsEveryFormAndResolvesIt) {
  using Check = std::function<void(const Options&)>;
  struct Row {
    std::vector<std::string> args;
    // Each row brings its own check, so it tests just the fields its arguments are about. The
    // expectations inside it report under the trace set in the loop.
    Check check;
  };
  const Row rows[] = {
      {{},
       [](const Options& o) {
         EXPECT_EQ(o.command, "");
         EXPECT_EQ(o.line, "sim");
         EXPECT_EQ(o.profile, "");
         EXPECT_EQ(o.escape, "C-a");
         EXPECT_FALSE(o.line_settings_given);
         EXPECT_TRUE(o.reconnect);
       }},
      {{"/dev/ttyUSB0"},
       [](const Options& o) {
         EXPECT_EQ(o.line, "/dev/ttyUSB0");
         EXPECT_EQ(o.command, "");
       }},
      {{"/dev/ttyUSB0", "send", "main.py"},
       [](const Options& o) {
         // With a line in front, the next word is the command and what follows goes to args.
         EXPECT_EQ(o.line, "/dev/ttyUSB0");
         EXPECT_EQ(o.command, "send");
         EXPECT_EQ(o.args, std::vector<std::string>{"main.py"});
       }},
      {{"pty"}, [](const Options& o) { EXPECT_EQ(o.line, "pty"); }},
      {{"sim:fifo=16,char=0.2ms"},
       [](const Options& o) { EXPECT_EQ(o.line, "sim:fifo=16,char=0.2ms"); }},
      {{"tcp:192.0.2.7:2323", "info"},
       [](const Options& o) {
         EXPECT_EQ(o.line, "tcp:192.0.2.7:2323");
         EXPECT_EQ(o.command, "info");
       }},
      {{"tcp:[::1]:23"}, [](const Options& o) { EXPECT_EQ(o.line, "tcp:[::1]:23"); }},
      {{"exec:python3 -i"}, [](const Options& o) { EXPECT_EQ(o.line, "exec:python3 -i"); }},
      {{"exec-raw:cat"}, [](const Options& o) { EXPECT_EQ(o.line, "exec-raw:cat"); }},
      {{"./ttyFake"}, [](const Options& o) { EXPECT_EQ(o.line, "./ttyFake"); }},
      {{"--line", "/dev/ttyACM0", "send"},
       [](const Options& o) {
         EXPECT_EQ(o.line, "/dev/ttyACM0");
         EXPECT_EQ(o.command, "send");
       }},
      {{"--line=pty"}, [](const Options& o) { EXPECT_EQ(o.line, "pty"); }},
      {{"-b", "9600", "/dev/ttyS0"},
       [](const Options& o) {
         EXPECT_EQ(o.line_settings.baud, 9600u);
         EXPECT_TRUE(o.line_settings_given);
       }},
      {{"-b57600", "-d7", "-pe", "-s", "2", "-f", "h", "/dev/x"},
       [](const Options& o) {
         // Short options take their value attached or as the next word. Here -d7, -pe and -s 2
         // combine to 7E2, and the flow letter h comes out as rtscts.
         EXPECT_EQ(FormatSerialSettings(o.line_settings), "57600 7E2 rtscts");
       }},
      {{"--baud=300", "--databits", "5", "--parity=odd", "--stopbits=2", "--flow", "soft",
        "/dev/x"},
       [](const Options& o) {
         EXPECT_EQ(FormatSerialSettings(o.line_settings), "300 5O2 xonxoff");
       }},
      {{"--serial", "9600 7E1 rtscts", "/dev/x"},
       [](const Options& o) {
         EXPECT_EQ(FormatSerialSettings(o.line_settings), "9600 7E1 rtscts");
       }},
      {{"--serial", "9600,7E2,h", "/dev/x"},
       [](const Options& o) {
         // Commas separate the parts as well as spaces do, and the flow control may be given by
         // its letter, so "9600,7E2,h" means the same as "9600 7E2 rtscts".
         EXPECT_EQ(FormatSerialSettings(o.line_settings), "9600 7E2 rtscts");
       }},
      {{"--serial=115200,8N1", "/dev/x"},
       [](const Options& o) { EXPECT_EQ(FormatSerialSettings(o.line_settings), "115200 8N1"); }},
      // Later options win over earlier ones, --serial included.
      {{"--serial", "9600 8N1 rtscts", "-b", "19200", "-f", "n", "/dev/x"},
       [](const Options& o) { EXPECT_EQ(FormatSerialSettings(o.line_settings), "19200 8N1"); }},
      {{"-f", "x", "/dev/x"},
       [](const Options& o) { EXPECT_EQ(o.line_settings.flow, FlowControl::kXonXoff); }},
      {{"-f", "hard", "/dev/x"},
       [](const Options& o) { EXPECT_EQ(o.line_settings.flow, FlowControl::kRtsCts); }},
      {{"-e", "^T"}, [](const Options& o) { EXPECT_EQ(o.escape, "C-t"); }},
      {{"--escape=Ctrl-B"}, [](const Options& o) { EXPECT_EQ(o.escape, "C-b"); }},
      {{"-e", "c-Z"}, [](const Options& o) { EXPECT_EQ(o.escape, "C-z"); }},
      {{"--dtr", "off", "--rts=on", "/dev/x"},
       [](const Options& o) {
         // The expected value is an optional that holds false. An empty one, for an option not
         // given, would not be equal to it.
         EXPECT_EQ(o.dtr, std::optional<bool>(false));
         EXPECT_EQ(o.rts, std::optional<bool>(true));
         EXPECT_FALSE(o.line_settings_given);  // the modem lines are not speed or framing
       }},
      {{"--no-reconnect", "--wait", "5", "pty", "send"},
       [](const Options& o) {
         EXPECT_FALSE(o.reconnect);
         EXPECT_EQ(o.wait_seconds, 5);
       }},
      {{"--pip", "/x/a.so", "--pip=ASCII"},
       [](const Options& o) {
         // A repeated --pip adds to the list in the order given, unlike --serial, -b and -f, where
         // the later value replaces the earlier one.
         EXPECT_EQ(o.pip, (std::vector<std::string>{"/x/a.so", "ASCII"}));
       }},
      {{"setup", "--set", "Delay=5", "--set=Show Echo="},
       [](const Options& o) {
         // The text is kept whole, label and value together. A label may contain a space, and the
         // value after the equals sign may be empty.
         EXPECT_EQ(o.set, (std::vector<std::string>{"Delay=5", "Show Echo="}));
       }},
      {{"--scrollback", "0", "--log", "in.log", "--log-timestamps"},
       [](const Options& o) {
         EXPECT_EQ(o.scrollback, 0);
         EXPECT_EQ(o.log, "in.log");
         EXPECT_TRUE(o.log_timestamps);
       }},
      {{"--imap", "lfcrlf, igncr", "--omap=CRLF,lfcr", "--emap", ""},
       [](const Options& o) {
         // The list is split at commas, spaces around a name are dropped and letters are lowered:
         // "lfcrlf, igncr" gives two names and "CRLF,lfcr" gives crlf and lfcr.
         EXPECT_EQ(o.maps.input, (std::vector<std::string>{"lfcrlf", "igncr"}));
         EXPECT_EQ(o.maps.output, (std::vector<std::string>{"crlf", "lfcr"}));
         // An empty value is stored as the single entry "none", while leaving out --emap keeps the
         // vector empty. Code that reads the maps can therefore tell "no mapping" from "not
         // given".
         EXPECT_EQ(o.maps.echo, std::vector<std::string>{"none"});  // not the default
       }},
      {{"--emap", "none"},
       [](const Options& o) { EXPECT_EQ(o.maps.echo, std::vector<std::string>{"none"}); }},
      {{}, [](const Options& o) { EXPECT_TRUE(o.maps.echo.empty()); }},  // the default
      {{"--echo", "--quiet", "--binary", "--upload-dir", "/tmp", "--script=s.txt", "info"},
       [](const Options& o) {
         EXPECT_TRUE(o.local_echo);
         EXPECT_TRUE(o.quiet);
         EXPECT_TRUE(o.binary);
         EXPECT_EQ(o.upload_dir, "/tmp");
         EXPECT_EQ(o.script, "s.txt");
       }},
      {{"send", "--", "-b.txt"},
       [](const Options& o) {
         // After "--" nothing is read as an option. Without it "-b.txt" would be taken as -b with
         // the value ".txt".
         EXPECT_EQ(o.command, "send");
         EXPECT_EQ(o.args, std::vector<std::string>{"-b.txt"});
       }},
      {{"plugins"}, [](const Options& o) { EXPECT_EQ(o.command, "plugins"); }},
      {{"--list"}, [](const Options& o) { EXPECT_TRUE(o.list_ports); }},
      {{"--version", "--pip", "/x/a.so"},
       [](const Options& o) {
         // Options after --version are still collected, so the plug-in named there is not lost.
         EXPECT_TRUE(o.version);
         EXPECT_EQ(o.pip, std::vector<std::string>{"/x/a.so"});
       }},
      // Help needs nothing else to be right.
      {{"-b", "12", "--help"}, [](const Options& o) { EXPECT_TRUE(o.help); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(Show(row.args));
    Parsed p = Parse(row.args);
    // A failed parse ends the whole test here, since the options would not be worth checking. The
    // rows after it are then not run.
    ASSERT_TRUE(p.ok) << p.error;
    row.check(p.options);
  }
}

TEST(ParseCommandLine, RefusesWithOneLineNamingTheCulprit) {
  struct Row {
    std::vector<std::string> args;
    const char* error;  // the whole message, or its start when it ends in "..."
  };
  // The wording depends on what could have stood in that place. A lone unknown word may be a
  // command or a profile, but after a line only a command fits, so "pico" behind "/dev/x" is
  // answered with the list of commands. Messages about an option start with the spelling the user
  // typed, so -b and --baud each appear as given.
  const Row rows[] = {
      {{"frobnicate"},
       "unknown command or profile 'frobnicate' (commands: send, receive, run, setup, info, "
       "custom, "
       "plugins; "
       "no configuration file in use)"},
      {{"sned"}, "unknown command or profile 'sned' (did you mean send?)"},
      {{"/dev/x", "sned"}, "no command 'sned' (did you mean send?)"},
      {{"/dev/x", "pico"}, "no command 'pico' (send, receive, run, setup, info, custom, plugins)"},
      {{"--bogus"}, "unknown option --bogus (see --help)"},
      {{"--baudd=9600"}, "unknown option --baudd (did you mean --baud?)"},
      {{"-x"}, "unknown option -x (see --help)"},
      {{"-b"}, "-b needs a value (SPEED)"},
      {{"--pip"}, "--pip needs a value (PATH|NAME)"},
      {{"--echo=yes"}, "--echo takes no value"},
      {{"-b", "1234", "/dev/x"}, "-b: unsupported speed 1234 ..."},
      {{"--baud", "fast", "/dev/x"}, "--baud: speed 'fast' is not a number of baud"},
      {{"-d", "9", "/dev/x"}, "-d: unknown data bits '9' (use 5, 6, 7 or 8)"},
      {{"-p", "q", "/dev/x"}, "-p: unknown parity 'q' (use n, e, o, m or s)"},
      {{"-s", "3", "/dev/x"}, "-s: unknown stop bits '3' (use 1 or 2)"},
      {{"-f", "maybe", "/dev/x"},
       "-f: unknown flow control 'maybe' (use none, rtscts or xonxoff; or n, h, x, hard, soft)"},
      {{"--serial", "115200 9Q1", "/dev/x"}, "--serial: unknown data bits '9' ..."},
      {{"--serial", "", "/dev/x"}, "--serial: no serial settings given ..."},
      {{"tcp:host"}, "tcp line 'tcp:host' needs a port (tcp:HOST:PORT)"},
      {{"tcp:host:99999"}, "tcp port '99999' must be a number from 1 to 65535"},
      {{"--line", "tcp::23"}, "--line: tcp line 'tcp::23' needs a host (tcp:HOST:PORT)"},
      {{"exec: "}, "the line 'exec: ' needs a command (exec:COMMAND)"},
      {{"--line", "ttyUSB0"}, "--line: unknown line 'ttyUSB0' (/dev/..., pty, sim, tcp:, exec:)"},
      {{"--line", std::string(70, 'u')},
       "--line: unknown line 'uuuuu\u2026uuuuuu' (/dev/..., pty, sim, tcp:, exec:)"},
      {{"/dev/x", "--line", "pty"},
       "the line is given twice, as '/dev/x' and with --line (give one)"},
      {{"-b", "9600", "pty"}, "-b is for a serial device, and the line 'pty' is none"},
      {{"--flow", "rtscts"}, "--flow is for a serial device, and the line 'sim' is none"},
      {{"--serial", "9600 8N1", "exec:sh"},
       "--serial is for a serial device, and the line 'exec:sh' is none"},
      {{"--dtr", "on", "tcp:h:1"}, "--dtr is for a serial device, and the line 'tcp:h:1' is none"},
      {{"--rts", "maybe", "/dev/x"}, "--rts: 'maybe' is neither on nor off (use on or off, ..."},
      {{"-e", "C-1"}, "-e: bad command key 'C-1' (use C-a .. C-z, ^A or Ctrl-A)"},
      {{"-e", std::string(60, 'k')},
       "-e: bad command key 'kkkk\u2026kkkkk' (use C-a .. C-z, ^A or Ctrl-A)"},
      {{"--escape", "x"}, "--escape: bad command key 'x' ..."},
      {{"-e", "C-m"}, "-e: C-M is Enter, which the remote side needs; choose another key"},
      {{"-e", "^I"}, "-e: C-I is Tab, which the remote side needs; choose another key"},
      {{"-e", "Ctrl-H"}, "-e: C-H is Backspace, which the remote side needs; choose another key"},
      {{"-e", "c-j"}, "-e: C-J is Line Feed, which the remote side needs; choose another key"},
      {{"--escape", "C-["},
       "--escape: C-[ is Esc, which the remote side needs; choose another key"},
      {{"sim:fifo=lots"}, "..."},
      {{"--line", "sim:bogus=1"}, "--line: unknown sim option 'bogus' ..."},
      {{"--imap", "lfcrlf,lfrc"},
       "--imap: unknown map 'lfrc' (use crlf, crcrlf, igncr, lfcr, lfcrlf, ignlf, bsdel, delbs "
       "or none, separated by commas)"},
      {{"--set", "Delay=5", "info"}, "--set is for setup, send, receive and the terminal"},
      {{"setup", "--set", "=5"}, "--set: '=5' is not LABEL=VALUE (for example \"Delay=5\")"},
      {{"--scrollback", "-1"}, "--scrollback: '-1' is not a number of lines from 0 to 1000000"},
      {{"--wait", "soon"}, "--wait: 'soon' is not a number of seconds from 0 to 86400"},
      {{"--log", ""}, "--log: the log file name is empty"},
      {{"info", "extra"}, "unexpected argument 'extra' after info"},
      {{"receive", "a", "b"}, "receive takes one name"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(Show(row.args));
    Parsed p = Parse(row.args);
    ASSERT_FALSE(p.ok);
    std::string expected = row.error;
    // Cutting the three dots leaves the start that must match, including a space before them: "-b:
    // unsupported speed 1234 ..." is compared up to the space after 1234. The row that is just
    // "..." leaves an empty start, so it tests only that the line is refused and the message
    // passes the checks below.
    if (expected.ends_with("...")) {
      expected.resize(expected.size() - 3);
      EXPECT_EQ(p.error.substr(0, expected.size()), expected) << p.error;
    } else {
      EXPECT_EQ(p.error, expected);
    }
    // The message carries no newline of its own, not even at its end.
    EXPECT_EQ(p.error.find('\n'), std::string::npos) << p.error;
    // Every message fits 80 columns, the user's words shortened in their middle; the lists of
    // maps, flow controls, commands and speeds are still wider.
    bool listing = false;
    // The search is case-sensitive and looks anywhere in the message. "-b needs a value (SPEED)"
    // is therefore still measured, while any message that mentions --flow is let off.
    for (const char* wide : {"map", "flow", "commands:", "speed", "sim option"})
      listing = listing || p.error.find(wide) != std::string::npos;
    if (!listing) {
      // The program name and colon take 11 columns, leaving 69 for the message. The row with
      // seventy u's uses exactly that: its value is cut to 5 letters, an ellipsis and 6 letters.
      // Display columns are compared, not bytes, because the ellipsis takes several bytes in UTF-8
      // but one column.
      EXPECT_LE(os2::tty::TextWidth("mirravane: " + p.error), 80) << "mirravane: " + p.error;
    }
  }
}

// An entry with a second name is printed as "name -> target" ahead of the plain ones, although it
// comes second in the input. The device it points to still gets its own line, and an empty list
// gives a sentence instead of no output.
TEST(PrintSerialPorts, ShowsTheStableNamesFirstThenTheDevices) {
  std::ostringstream none;
  PrintSerialPorts(none, {});
  EXPECT_EQ(none.str(), "no serial ports found\n");
  const SerialPort ports[] = {{"/dev/ttyS0", ""},
                              {"/dev/serial/by-id/usb-FTDI_A50285BI-if00-port0", "/dev/ttyUSB0"},
                              {"/dev/ttyUSB0", ""}};
  std::ostringstream out;
  PrintSerialPorts(out, ports);
  EXPECT_EQ(out.str(),
            "/dev/serial/by-id/usb-FTDI_A50285BI-if00-port0 -> /dev/ttyUSB0\n"
            "/dev/ttyS0\n"
            "/dev/ttyUSB0\n");
}

// The usage text and the man page name every option of the settings table, and the usage
// text fits an 80-column terminal.
TEST(ParseCommandLine, HelpAndManPageNameEveryOption) {
  std::string usage = UsageText();
  // The page is read from the source tree, not from an installed copy. If it cannot be opened, man
  // stays empty and every lookup in it fails.
  std::ifstream man_file(std::string(MIRRAVANE_SOURCE_DIR) + "/doc/mirravane.1");
  std::stringstream man_text;
  man_text << man_file.rdbuf();
  // The page source writes a hyphen as "\-", so the escapes are undone before option names are
  // looked up.
  std::string man = std::regex_replace(man_text.str(), std::regex(R"(\\-)"), "-");
  std::vector<std::string> names = {"--help", "-h", "--version", "--list", "--"};
  for (const Setting& s : AllSettings()) {
    // An empty long name or a zero short name means the setting has no such form, so only the
    // forms that exist are required.
    if (!s.long_name.empty()) names.push_back("--" + std::string(s.long_name));
    if (s.short_name != 0) names.push_back(std::string("-") + s.short_name);
  }
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    // The name must stand alone, between a line start, space or comma and a space, comma, equals
    // sign or line end. Otherwise "--log" would be satisfied by "--log-timestamps". The multiline
    // flag lets ^ and $ match at each line of the text.
    EXPECT_TRUE(std::regex_search(
        usage, std::regex("(^|[ ,])" + name + "([ ,=]|$)", std::regex::multiline)));
    EXPECT_NE(man.find(name), std::string::npos);
  }
  // The two spaces in front tie the match to an indented entry, so a command word that merely
  // occurs in a sentence after a single space does not count.
  for (std::string_view command : CommandWords())
    EXPECT_NE(usage.find("  " + std::string(command)), std::string::npos) << command;
  std::istringstream lines(usage);
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
}

// The other way round: every option the usage text or the man page names is one the parser
// takes ("--name" is the man page's placeholder for any of them), and the man page names every
// key of the configuration file.
TEST(ParseCommandLine, HelpAndManPageNameNoOptionThatIsNot) {
  std::ifstream man_file(std::string(MIRRAVANE_SOURCE_DIR) + "/doc/mirravane.1");
  std::stringstream man_text;
  man_text << man_file.rdbuf();
  // Font changes are removed first, then the hyphens are unescaped, so "\fB\-\-baud\fR" becomes
  // "--baud". If the "\fB" stayed, its B would stand right before the dashes and the pattern below
  // would pass over the option.
  const std::string man =
      std::regex_replace(std::regex_replace(man_text.str(), std::regex(R"(\\f[BIRP])"), ""),
                         std::regex(R"(\\-)"), "-");
  // The dashes may not follow a letter, digit, underscore or another dash, and a lowercase letter
  // has to come next, so a bare "--" is not picked up. The second group is the name without its
  // dashes, the form FindLongOption is given.
  const std::regex long_option(R"((^|[^-\w])--([a-z][a-z-]*))");
  for (const std::string& text : {UsageText(), man}) {
    for (std::sregex_iterator it(text.begin(), text.end(), long_option), end; it != end; ++it) {
      const std::string name = (*it)[2];
      SCOPED_TRACE(name);
      // help, version and list are accepted by name here, without a lookup through FindLongOption.
      EXPECT_TRUE(name == "name" || name == "help" || name == "version" || name == "list" ||
                  FindLongOption(name) != nullptr);
    }
  }
  const std::size_t from = man.find(".SH CONFIGURATION");
  ASSERT_NE(from, std::string::npos);
  // The section runs to the next heading. The search starts one character on so that it does not
  // find its own heading again, and if no heading follows, substr simply takes the rest of the
  // page.
  const std::string configuration = man.substr(from, man.find(".SH ", from + 1) - from);
  for (const Setting& s : AllSettings()) {
    // A setting without a key has no place in the configuration file, so the section need not
    // mention it.
    if (s.key.empty()) continue;
    // The key has to be set off by spaces, quotes, a comma or a line end, so a longer key that
    // contains it does not count as its description.
    EXPECT_TRUE(
        std::regex_search(configuration, std::regex("[ \"]" + std::string(s.key) + "[ \",\n]")))
        << s.key;
  }
}

}  // namespace
}  // namespace mirravane
