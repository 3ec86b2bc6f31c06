// cli_test.cpp - mirravane as a user meets it on the command line: help, identity, errors
// and exit statuses.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "host_process.h"
#include "message_text.h"

namespace hosttest {
namespace {

// Runs the host program through RunHost and checks its exit status and what it writes to standard
// output and standard error. Tests that need a profile or configuration file create it in a fresh
// temporary directory, name it in an environment variable for the child and remove the directory
// at the end. The expected statuses are 0 for work done, 2 for a wrong command line or
// configuration file, and 1 for a user profile that cannot be read.
TEST(Cli, HelpTellsTheCommandsAndExitsZero) {
  Result r = RunHost({"--help"});
  EXPECT_EQ(r.status, 0);
  for (const char* word : {"info", "custom", "send", "setup", "--pip", "--line", "USER_INI"})
    EXPECT_NE(r.out.find(word), std::string::npos) << word;
}

TEST(Cli, InfoShowsThePluginsIdentity) {
  // Pointing USER_INI at a path that does not exist keeps the settings of whoever runs the tests
  // out of the output. A missing profile still gives status 0.
  Result r = RunHost({"info"}, {"USER_INI=/nonexistent/user.ini"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The padding between label and value is part of each string, so the column layout is tested
  // too. The exports entry spans two lines and pins where the list wraps and how far it is
  // indented.
  for (const char* line :
       {"module         PIPASCII", "module text    Plug in Ascii Upload Protocol",
        "name           ASCII", "description    Upload of ASCII files", "custom button  Hello",
        "auto upload    FE FF 55 50", "type           1", "flags          0x4431",
        "exports        pipCustom@1 pipSend@2 pipIntro@3 pipSetup@4 pipInit@5\n"
        "               pipReceive@6 pipCleanup@7\n"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
}

// A user profile that exists but cannot be read may hold settings: info must not show the
// defaults as if nothing were stored, whichever plug-in it shows.
TEST(Cli, InfoSaysTheProfileCouldNotBeRead) {
  // mkdtemp writes the real name over the X's, so this has to be a writable array and not a
  // pointer to a literal.
  char name[] = "/tmp/mirravane-info-XXXXXX";
  ASSERT_NE(mkdtemp(name), nullptr);
  const std::string dir = name;
  std::ofstream(dir + "/broken.ini") << "Delay = 5\n[no closing bracket\n";
  std::filesystem::create_directory(dir + "/folder.ini");
  struct Row {
    std::string profile;
    std::vector<std::string> args;
    std::string why;
  };
  const Row rows[] = {
      {dir + "/broken.ini", {"info"}, " cannot be read as a profile (line 1)"},
      {dir + "/broken.ini", {"--pip", "Line", "info"}, " cannot be read as a profile (line 1)"},
      {dir + "/folder.ini", {"info"}, " is a folder, not a profile file"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.profile + " " + row.args[0]);
    Result r = RunHost(row.args, {"USER_INI=" + row.profile});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "mirravane: the user profile " + row.profile + row.why + "\n");
    // The failure must not hide the rest: the module's identity still appears on standard output,
    // but without the words that would claim an empty profile.
    EXPECT_EQ(r.out.find("nothing stored"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("module         PIP"), std::string::npos) << r.out;
  }
  // A profile not made yet is no fault: the defaults are what the plug-in uses.
  Result r = RunHost({"info"}, {"USER_INI=" + dir + "/none.ini"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("user profile   " + dir +
                       "/none.ini (not made yet)\n"
                       "settings       Show Echo = on\n               Delay = 020\n"),
            std::string::npos)
      << r.out;
  std::filesystem::remove_all(dir);
}

TEST(Cli, ErrorsAreOneLineWithNonZeroStatus) {
  // The file exists but holds plain text, so it gets past a check for a missing file and fails
  // only when it is loaded as a library.
  std::string not_a_library = std::string(MIRRAVANE_BINARY_DIR) + "/not-a-library.so";
  std::ofstream(not_a_library) << "plain text\n";
  struct Row {
    std::vector<std::string> args;
    const char* message;
  };
  const Row rows[] = {
      {{"frobnicate"},
       "mirravane: unknown command or profile 'frobnicate' (commands: send, receive, run, setup, "
       "info, custom, plugins; no configuration file in use)\n"},
      {{"--bogus"}, "mirravane: unknown option --bogus (see --help)\n"},
      {{"--pip"}, "mirravane: --pip needs a value (PATH|NAME)\n"},
      {{"--pip", "/nonexistent/pip.so", "info"},
       "mirravane: plug-in /nonexistent/pip.so: No such file or directory\n"},
      {{"--pip", std::string(MIRRAVANE_TEST_PIP_DIR) + "/badpip.so", "info"},
       "no entry point pipCustom (ordinal 1)\n"},
      {{"--pip", "smodem", "info"}, "mirravane: no plug-in named 'smodem' (there are ASCII"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args[0]);
    Result r = RunHost(row.args);
    EXPECT_NE(r.status, 0);
    const std::string message = Unwrapped(r.err, r.status == 2);  // the command line's fit
    // The text may match anywhere, since the row for badpip.so gives only the end of its message.
    // A row ending in a newline also pins the end, while the one for "smodem" leaves the list of
    // plug-ins open.
    EXPECT_NE(message.find(row.message), std::string::npos) << r.err;
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << r.err;
  }
  Result r = RunHost({"--pip", not_a_library, "info"});
  EXPECT_NE(r.status, 0);
  // Only the part up to the path is compared; the reason that follows is left open.
  EXPECT_NE(r.err.find("mirravane: plug-in " + not_a_library + ": "), std::string::npos) << r.err;
}

// A wrong command line or configuration file is exit status 2, with one line; what was asked
// for and done is 0.
TEST(Cli, ExitStatusSaysWhoseFaultItIs) {
  char name[] = "/tmp/mirravane-cli-XXXXXX";
  ASSERT_NE(mkdtemp(name), nullptr);
  const std::string dir = name;
  // The misspelt key is on the third line, hence the ":3:" in the expected messages. It is an
  // error for "info" as well, which does not ask for the pico profile, but --help, --version and
  // --list still succeed.
  std::ofstream(dir + "/config") << "[pico]\ndevice = /dev/ttyACM0\nsped = 115200\n";
  const std::string broken_config = "MIRRAVANE_CONFIG=" + dir + "/config";
  struct Row {
    std::vector<std::string> args;
    std::vector<std::string> env;
    int status;
    std::string err;  // the start of what stderr says ("" for nothing)
  };
  const Row rows[] = {
      {{"/dev/ttyUSB0", "-b", "1234"}, {}, 2, "mirravane: -b: unsupported speed 1234"},
      {{"-b", "9600", "pty"}, {}, 2, "mirravane: -b is for a serial device"},
      {{"tcp:localhost"}, {}, 2, "mirravane: tcp line 'tcp:localhost' needs a port"},
      {{"-e", "C-1"}, {}, 2, "mirravane: -e: bad command key 'C-1'"},
      {{"-e", "C-m"}, {}, 2, "mirravane: -e: C-M is Enter, which the remote side needs"},
      {{"sim:fifo=lots", "send", "f"}, {}, 2, "mirravane: "},
      {{"--line", "sim:nothing=1", "info"}, {}, 2, "mirravane: --line: unknown sim option"},
      {{"--set", "Delay=5", "info"},
       {},
       2,
       "mirravane: --set is for setup, send, receive and the terminal"},
      {{"--imap", "crlf,nope"}, {}, 2, "mirravane: --imap: unknown map 'nope'"},
      {{"pico"}, {broken_config}, 2, "mirravane: " + dir + "/config:3: unknown key 'sped'"},
      {{"info"}, {broken_config}, 2, "mirravane: " + dir + "/config:3: unknown key 'sped'"},
      {{"--help"}, {broken_config}, 0, ""},
      {{"--version"}, {broken_config}, 0, ""},
      {{"--list"}, {broken_config}, 0, ""},
      {{"plugins"}, {}, 0, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args[0]);
    Result r = RunHost(row.args, row.env);
    EXPECT_EQ(r.status, row.status) << r.err;
    const std::string message = Unwrapped(r.err);
    EXPECT_EQ(message.substr(0, row.err.size()), row.err);
    // For a row that expects nothing, the comparison above holds for any text, so the count of
    // zero newlines is what tests for silence.
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), row.err.empty() ? 0 : 1) << r.err;
  }
  std::filesystem::remove_all(dir);
}

TEST(Cli, VersionNamesTheProgramAndEveryPlugin) {
  Result r = RunHost({"--version"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The first line is compared whole, so this string has to change together with the program's
  // version.
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "mirravane 0.2.0");
  EXPECT_NE(r.out.find("\nplug-in ASCII (module PIPASCII, interface 0x30)\n"), std::string::npos)
      << r.out;
}

TEST(Cli, ListShowsTheSerialPortsOrSaysThereAreNone) {
  Result r = RunHost({"--list"});
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_FALSE(r.out.empty());
  // The ports depend on the machine running the test, so either answer is accepted: the exact
  // sentence for none, or lines that each begin with "/dev/".
  if (r.out == "no serial ports found\n") return;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) EXPECT_EQ(line.substr(0, 5), "/dev/") << line;
}

}  // namespace
}  // namespace hosttest
