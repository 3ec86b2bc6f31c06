// config_test.cpp - the configuration file through ParseCommandLine: [default] and profiles
// under the command line, and faults reported with the file and line, from real files.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/config_file.h"

namespace mirravane {
namespace {

// Checks how a configuration file and a command line combine into Options, and the exact text
// reported when the file is at fault. The fixture gives each test its own temporary folder, and
// path_ names a file in it that does not exist until Write makes it. A test therefore calls Write
// before Parse, or leaves it out to try the missing file. Parse hands path_ and the arguments to
// ParseCommandLine, and the test compares the Options and error it fills. ConfigFilePath, which
// picks the path from the environment, is tested apart from the fixture.
class ConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp replaces the six X in place; a pointer to the literal
    // would not do.
    char name[] = "/tmp/mirravane-config-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir_ = name;
    path_ = dir_ + "/config";
    const char* home = getenv("HOME");
    // A std::string cannot be made from a null pointer, so an unset HOME becomes empty here.
    home_ = home != nullptr ? home : "";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Each call replaces the whole file. The temporary stream is closed at the end of the statement,
  // so the text is on disk before Parse reads it. Binary mode keeps the CR and NUL bytes of the
  // test texts as given.
  void Write(const std::string& text) { std::ofstream(path_, std::ios::binary) << text; }

  // The arguments are taken by value since argv needs pointers to writable characters. The program
  // name goes in before any pointer is taken, because a later insert could move the strings. The
  // closing null is not counted: {"pico"} gives argc 2 and an argv of three entries.
  bool Parse(std::vector<std::string> args, Options* options, std::string* error) {
    args.insert(args.begin(), "mirravane");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return ParseCommandLine(static_cast<int>(args.size()), argv.data(), path_, options, error);
  }

  std::string dir_, path_, home_;
};

// Besides plain keys this holds the forms a reader can trip over: a CR after a section header,
// blanks around a line, '_' and '-' in key names, a quoted value, a commented-out key before the
// real one, and a '#' inside a value.
const char kPico[] =
    "# the boards on this desk\n"
    "[default]\n"
    "escape = C-t\n"
    "speed = 9600\n"
    "scrollback = 2000\n"
    "\n"
    "[pico]\r\n"  // a line end from another system
    "device = /dev/serial/by-id/usb-Raspberry_Pi_Pico-if00\n"
    "speed = 115200\n"
    "framing = 7E1\n"
    "flow = hard\n"
    "dtr = off\n"
    "reconnect = no\n"
    "plugin = Line\n"
    "imap = lfcrlf\n"
    "  log = ~/pico.log  \n"
    "log_timestamps = yes\n"
    "echo = on\n"
    "upload-dir = \"~/upload\"\n"
    "; wait = 99\n"
    "wait = 3\n"
    "[shell]\n"
    "device = exec:sh -c 'echo # not a comment'\n";

TEST_F(ConfigTest, ProfilesApplyOverDefaultAndUnderTheCommandLine) {
  Write(kPico);
  // The same Options serves every Parse below, so the later checks also prove that nothing set by
  // an earlier call is left behind.
  Options o;
  std::string error;

  ASSERT_TRUE(Parse({}, &o, &error)) << error;
  EXPECT_EQ(o.profile, "");
  EXPECT_EQ(o.escape, "C-t");
  EXPECT_EQ(o.scrollback, 2000);
  EXPECT_EQ(o.line, "sim");
  EXPECT_EQ(o.line_settings, LineSettings{});  // [default]'s speed is a device's, not sim's
  EXPECT_FALSE(o.line_settings_given);

  // The first word picks the profile, the second is the command, and the rest are the command's
  // arguments.
  ASSERT_TRUE(Parse({"pico", "send", "main.py"}, &o, &error)) << error;
  EXPECT_EQ(o.profile, "pico");
  EXPECT_EQ(o.command, "send");
  EXPECT_EQ(o.args, std::vector<std::string>{"main.py"});
  EXPECT_EQ(o.line, "/dev/serial/by-id/usb-Raspberry_Pi_Pico-if00");
  // The profile's 115200 wins over the 9600 of [default], and "hard" is shown under its other
  // name, rtscts.
  EXPECT_EQ(FormatSerialSettings(o.line_settings), "115200 7E1 rtscts");
  EXPECT_TRUE(o.line_settings_given);
  // The optional tells "dtr = off" from no dtr setting at all, which the --line case further down
  // expects.
  EXPECT_EQ(o.dtr, std::optional<bool>(false));
  EXPECT_FALSE(o.reconnect);
  EXPECT_EQ(o.pip, std::vector<std::string>{"Line"});
  EXPECT_EQ(o.maps.input, std::vector<std::string>{"lfcrlf"});
  EXPECT_EQ(o.log, home_ + "/pico.log");
  EXPECT_TRUE(o.log_timestamps);
  EXPECT_TRUE(o.local_echo);
  EXPECT_EQ(o.upload_dir, home_ + "/upload");
  EXPECT_EQ(o.wait_seconds, 3);
  EXPECT_EQ(o.escape, "C-t");     // from [default]
  EXPECT_EQ(o.scrollback, 2000);  // from [default]

  ASSERT_TRUE(
      Parse({"pico", "-b", "57600", "-e", "C-b", "--imap", "", "--pip", "ASCII"}, &o, &error))
      << error;
  // Only the speed was given on the command line, so the framing and flow control still come from
  // the profile.
  EXPECT_EQ(FormatSerialSettings(o.line_settings), "57600 7E1 rtscts");
  EXPECT_EQ(o.escape, "C-b");
  EXPECT_EQ(o.maps.input, std::vector<std::string>{"none"});      // the profile's map turned off
  EXPECT_EQ(o.pip, (std::vector<std::string>{"Line", "ASCII"}));  // the last one decides

  // Another line on the command line: the profile's device settings do not follow it.
  ASSERT_TRUE(Parse({"pico", "--line", "pty"}, &o, &error)) << error;
  EXPECT_EQ(o.line, "pty");
  EXPECT_FALSE(o.line_settings_given);
  EXPECT_FALSE(o.dtr.has_value());

  ASSERT_TRUE(Parse({"shell"}, &o, &error)) << error;
  EXPECT_EQ(o.line, "exec:sh -c 'echo # not a comment'");
}

TEST_F(ConfigTest, FaultsNameTheFileAndLineAndChangeNothing) {
  using namespace std::string_literals;
  struct Row {
    // A std::string and not a char pointer, because one row holds a NUL byte that would end a C
    // string early.
    std::string text;
    std::vector<std::string> args;
    std::string error;  // after "PATH"
  };
  const Row rows[] = {
      {"[pico]\nspeed = 115200\nsped = 9600\n",
       {"pico"},
       ":3: unknown key 'sped' (did you mean speed?)"},
      {"[pico]\ncolour = red\n",
       {"pico"},
       ":2: unknown key 'colour' (see CONFIGURATION in mirravane(1))"},
      {"[pico\n", {}, ":1: a section starts with [ and ends with ], as [pico]"},
      {"[my board]\n",
       {},
       ":1: bad section name 'my board' (use letters, digits, '-', '_' and '.')"},
      {"[send]\n", {}, ":1: section name 'send' is taken by a command or a line; choose another"},
      {"[pty]\n", {}, ":1: section name 'pty' is taken by a command or a line; choose another"},
      {"[pico]\n[router]\n[pico]\n", {}, ":3: section [pico] again (first at line 1)"},
      {"speed = 9600\n[pico]\n",
       {},
       ":1: 'speed' is outside a section (start with [default] or [NAME])"},
      {"[pico]\nspeed 9600\n", {}, ":2: 'speed 9600' is neither [section] nor key = value"},
      {"[pico]\n= 9600\n", {}, ":2: a key is missing before '='"},
      {"[default]\nspeed = 12\n",
       {},
       ":2: unsupported speed 12 (use a standard rate from 50 to 4000000, such as 9600 or 115200)"},
      {"[default]\nescape = C-1\n", {}, ":2: bad command key 'C-1' (use C-a .. C-z, ^A or Ctrl-A)"},
      {"[pico]\nimap = crlf,lfcrl\n",
       {"pico"},
       ":2: unknown map 'lfcrl' (use crlf, crcrlf, igncr, lfcr, lfcrlf, ignlf, bsdel, delbs or "
       "none, separated by commas)"},
      {"[pico]\necho = maybe\n",
       {},
       ":2: 'maybe' is neither on nor off (use on or off, yes or no)"},
      {"[pico]\ndevice = ttyUSB0\n",
       {},
       ":2: unknown line 'ttyUSB0' (/dev/..., pty, sim, tcp:, exec:)"},
      {"[router]\ndevice = tcp:192.0.2.1:23\nspeed = 9600\n",
       {},
       ":3: speed is for a serial device, and the device 'tcp:192.0.2.1:23' of [router] is none"},
      // A fault in a section not in use is still a fault.
      {"[pico]\ndevice = /dev/ttyACM0\n[other]\nflow = sometimes\n",
       {"pico"},
       ":4: unknown flow control 'sometimes' (use none, rtscts or xonxoff; or n, h, x, hard, "
       "soft)"},
      {"[pico]\nlog = a\0b\n"s, {}, ":2: a NUL byte; this is not a text file"},
      {"[pico]\nspeed = 9600\ndevice = /dev/ttyACM0\nspeed = 115200\n",
       {"pico"},
       ":4: 'speed' again in [pico] (first at line 2)"},
      {"[default]\nlog-timestamps = on\n[pico]\nlog_timestamps = off\nLog-Timestamps = on\n",
       {},
       ":5: 'log-timestamps' again in [pico] (first at line 4)"},
      {"[pico]\nlog = \"/tmp/a b.log\n",
       {},
       ":2: the value of 'log' opens a quote it does not close"},
      {"[pico]\nescape = \"\n", {}, ":2: the value of 'escape' opens a quote it does not close"},
      // What the file holds is quoted escaped, and cut to 40 columns.
      {"[pico]\nsp\x1b[2Jeed = 1\n",
       {},
       ":2: unknown key 'sp\\x1b[2jeed' (see CONFIGURATION in mirravane(1))"},
      {"[pico]\necho = \x07\xff\n",
       {},
       ":2: '\\x07\\xff' is neither on nor off (use on or off, yes or no)"},
      {"[pico]\n" + std::string(50, 'k') + "\n",
       {},
       ":2: '" + std::string(37, 'k') + "...' is neither [section] nor key = value"},
      {"[default]\n\xEF\xBB\xBF[pico]\n",
       {},
       ":2: '\xEF\xBB\xBF[pico]' is neither [section] nor key = value"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    Write(row.text);
    Options o;
    // A marker value: if a failed parse wrote any part of its result, the [default] row with a bad
    // escape or its like could show it here.
    o.escape = "untouched";
    std::string error;
    EXPECT_FALSE(Parse(row.args, &o, &error));
    // The whole message is compared, which needs path_ to be shown uncut. It has 35 characters,
    // under the 40 at which paths are shortened, so a longer folder name in SetUp would break
    // these rows.
    EXPECT_EQ(error, path_ + row.error);
    EXPECT_EQ(o.escape, "untouched");
  }
}

// Editors that save UTF-8 with a byte order mark put it before the first line: no fault.
TEST_F(ConfigTest, AByteOrderMarkBeforeTheFirstLineIsSkipped) {
  // The escape \xBF ends at '[' because that is no hex digit; a letter from a to f there would be
  // taken into it.
  Write("\xEF\xBB\xBF[pico]\nescape = C-t\n");
  Options o;
  std::string error;
  ASSERT_TRUE(Parse({"pico"}, &o, &error)) << error;
  // The key is found only if the header behind the mark was recognized as [pico].
  EXPECT_EQ(o.escape, "C-t");
}

// A long path is cut in the middle at its '/', keeping its first folder and the file's name,
// so the line and the fault still fit beside it.
TEST_F(ConfigTest, ALongPathIsCutInTheMiddle) {
  // With "/config" added the path comes to 78 characters, well past the 40 columns allowed.
  const std::string deep = dir_ + "/boards/on/the/desk/by/the/window/mirravane";
  std::filesystem::create_directories(deep);
  // Write and Parse both use path_, so they follow it to the deep folder; TearDown still removes
  // everything under dir_.
  path_ = deep + "/config";
  Write("[pico]\nsped = 9600\n");
  Options o;
  std::string error;
  EXPECT_FALSE(Parse({"pico"}, &o, &error));
  const std::string fault = ":2: unknown key 'sped' (did you mean speed?)";
  // The sizes are unsigned, so the subtraction below would wrap round if the error were shorter
  // than the fault.
  ASSERT_GT(error.size(), fault.size());
  // What stands before the known fault text is the path as shown.
  const std::string shown = error.substr(0, error.size() - fault.size());
  EXPECT_EQ(error.substr(shown.size()), fault) << error;
  EXPECT_LE(shown.size(), 40u + 2) << shown;  // "…" is three bytes in one column
  EXPECT_EQ(shown.substr(0, 5), "/tmp/") << shown;
  EXPECT_TRUE(shown.ends_with("/config")) << shown;
  EXPECT_NE(shown.find("\u2026"), std::string::npos) << shown;
  EXPECT_EQ(ShownConfigPath(dir_ + "/config"), dir_ + "/config");  // short paths stay whole
}

TEST_F(ConfigTest, AMissingProfileListsWhatThereIs) {
  Options o;
  std::string error;
  // Nothing has been written yet, so the message says that the file does not exist instead of
  // listing profiles.
  EXPECT_FALSE(Parse({"nope"}, &o, &error));
  EXPECT_EQ(error,
            "unknown command or profile 'nope' (commands: send, receive, run, setup, info, custom, "
            "plugins; "
            "no profiles: " +
                path_ + " does not exist)");
  // [default] is a section but not a profile, so the list leaves it out.
  Write("[default]\nspeed = 9600\n[pico]\n[router]\n");
  EXPECT_FALSE(Parse({"nope"}, &o, &error));
  EXPECT_EQ(error,
            "unknown command or profile 'nope' (commands: send, receive, run, setup, info, custom, "
            "plugins; profiles in " +
                path_ + ": pico, router)");
  // A name close to an existing profile gets a suggestion in place of the lists.
  EXPECT_FALSE(Parse({"picoo"}, &o, &error));
  EXPECT_EQ(error, "unknown command or profile 'picoo' (did you mean pico?)");
}

TEST_F(ConfigTest, AMissingFileIsNoErrorAndAnUnreadableOneIs) {
  Options o;
  std::string error;
  EXPECT_TRUE(Parse({"info"}, &o, &error)) << error;  // the file does not exist
  // A folder in the file's place is refused for any user, while permission bits would not stop
  // root.
  std::filesystem::create_directory(path_);
  EXPECT_FALSE(Parse({"info"}, &o, &error));
  EXPECT_EQ(error, path_ + ": not a regular file");
  // --help, --version and --list work whatever the file holds.
  for (const char* informational : {"--help", "--version", "--list"}) {
    SCOPED_TRACE(informational);
    // path_ is still the folder that made "info" fail just above.
    EXPECT_TRUE(Parse({informational}, &o, &error)) << error;
  }
}

TEST(ConfigFilePath, FollowsTheEnvironment) {
  struct Saved {
    std::string name;
    // Empty means the variable was unset, which differs from set to an empty string and must be
    // restored as such.
    std::optional<std::string> value;
  };
  std::vector<Saved> saved;
  for (const char* name : {"MIRRAVANE_CONFIG", "XDG_CONFIG_HOME", "HOME"}) {
    const char* v = getenv(name);
    // The value is copied, because the pointer from getenv may not survive the setenv calls below.
    saved.push_back({name, v ? std::optional<std::string>(v) : std::nullopt});
  }
  struct Row {
    const char* mirravane_config;  // null: unset
    const char* xdg;
    const char* home;
    const char* path;
  };
  // MIRRAVANE_CONFIG comes first, then XDG_CONFIG_HOME if it is an absolute path, then HOME.
  // "relative" is therefore passed over and the path under /home/ann is used.
  const Row rows[] = {
      {nullptr, nullptr, "/home/ann", "/home/ann/.config/mirravane/config"},
      {nullptr, "/xdg", "/home/ann", "/xdg/mirravane/config"},
      {nullptr, "relative", "/home/ann", "/home/ann/.config/mirravane/config"},
      {"/etc/board.conf", "/xdg", "/home/ann", "/etc/board.conf"},
      {"", "/xdg", "/home/ann", ""},  // set empty: no file at all
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    auto put = [](const char* name, const char* value) {
      if (value != nullptr)
        setenv(name, value, 1);
      else
        unsetenv(name);
    };
    // All three are set or unset for each row, so nothing carries over from the row before.
    put("MIRRAVANE_CONFIG", row.mirravane_config);
    put("XDG_CONFIG_HOME", row.xdg);
    put("HOME", row.home);
    // A failed EXPECT lets the test go on, so the environment is still put back below; an ASSERT
    // would return before that.
    EXPECT_EQ(ConfigFilePath(), row.path);
  }
  // The environment belongs to the whole process, and ConfigTest reads HOME in its SetUp, so later
  // tests depend on this.
  for (const Saved& s : saved) {
    if (s.value)
      setenv(s.name.c_str(), s.value->c_str(), 1);
    else
      unsetenv(s.name.c_str());
  }
}

}  // namespace
}  // namespace mirravane
