// output_faults_test.cpp - what the real program prints when its output or its input is not
// what a person would give it: a standard output that cannot be written, values and names
// holding control characters or 100,000 of them, a FIFO or a byte order mark as the
// configuration file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "child_run.h"
#include "own_home.h"

namespace hosttest {
namespace {

class OutputFaultsTest : public OwnHome {};

// Like coreutils: output that did not reach standard output is a failure, said in one line.
TEST_F(OutputFaultsTest, AStandardOutputThatCannotBeWrittenFailsTheCommand) {
  const std::vector<std::vector<std::string>> commands = {
      {"info"},  {"--pip", "Line", "info"}, {"plugins"}, {"--version"}, {"--help"}, {"--list"},
      {"custom"}};
  for (const auto& args : commands) {
    SCOPED_TRACE(args.back());
    testsupport::ChildResult full = Run(args, ">/dev/full");
    EXPECT_NE(full.status, 0);
    EXPECT_EQ(full.err, "mirravane: cannot write standard output: No space left on device\n");
    // The same command with somewhere to write succeeds.
    testsupport::ChildResult fine = Run(args, ">/dev/null");
    EXPECT_EQ(fine.status, 0) << fine.err;
    EXPECT_EQ(fine.err, "");
  }
}

// What the user typed or wrote is quoted escaped, and cut: every message stays lines of at
// most 80 columns that a terminal shows and acts on none of.
TEST_F(OutputFaultsTest, ValuesAndNamesInMessagesAreEscapedAndCut) {
  const std::string huge(100000, 'x');
  const std::string spaced = [] {
    std::string s;
    for (int i = 0; i < 20000; ++i) s += "word ";
    return s;
  }();
  struct Row {
    const char* what;
    std::vector<std::string> args;
    std::string config;  // the configuration file, when not ""
    int status;
    std::string shows;  // a part of the message
  };
  const Row rows[] = {
      {"an escape in a value", {"--baud", "12\x1b[31m"}, "", 2, "'12\\x1b[31m'"},
      {"a newline in a value", {"--wait", "1\n2"}, "", 2, "'1\\n2'"},
      {"100,000 characters", {"--wait", huge}, "", 2, "xxx..."},
      {"20,000 words", {"--scrollback", spaced}, "", 2, "word word"},
      {"an escape in an option", {"--ba\x1bud"}, "", 2, "--ba\\x1bud"},
      {"a carriage return in a profile", {"fo\ro"}, "", 2, "'fo\\ro'"},
      {"the escape key", {"-e", "\x1b"}, "", 2, "'\\x1b'"},
      {"a newline in --set", {"setup", "--set", "Prompt=a\nb"}, "", 2, "'Prompt=a\\nb'"},
      {"a long --set",
       {"setup", "--set", "Prompt=" + std::string(3000, 'x')},
       "",
       1,
       "--set \"Prompt=xxx"},
      {"an escape in a key",
       {"info"},
       "[default]\nsp\x1b"
       "ed = 1\n",
       2,
       "'sp\\x1bed'"},
      {"an escape in a value", {"info"}, "[default]\nspeed = 1\x1b[2J\n", 2, "'1\\x1b[2J'"},
      {"a long value", {"info"}, "[default]\nspeed = " + huge + "\n", 2, "xxx..."},
      {"a long line", {"info"}, "[default]\n" + huge + "\n", 2, "xxx..."},
      {"a bell in a section", {"info"}, "[pi\x07]\n", 2, "'pi\\x07'"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::filesystem::remove(config_);
    if (!row.config.empty()) std::ofstream(config_, std::ios::binary) << row.config;
    testsupport::ChildResult r = Run(row.args);
    EXPECT_EQ(r.status, row.status) << r.err;
    EXPECT_EQ(r.err.rfind("mirravane: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(row.shows), std::string::npos) << r.err;
    EXPECT_LE(testsupport::Lines(r.err), 4) << r.err;
    ExpectTerminalSafeLines(r.err);
  }
}

// A FIFO named as the configuration file is refused at once rather than waited on (nobody
// will write it); a byte order mark before the first line is no fault.
TEST_F(OutputFaultsTest, TheConfigurationFileMayHaveAByteOrderMarkButMustBeAFile) {
  ASSERT_EQ(mkfifo(config_.c_str(), 0600), 0);
  testsupport::ChildResult r = Run({"info"});
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "mirravane: " + config_ + ": not a regular file\n");
  std::filesystem::remove(config_);

  std::ofstream(config_, std::ios::binary) << "\xEF\xBB\xBF[default]\nescape = C-t\n[pico]\n"
                                              "speed = 9600\n";
  r = Run({"pico", "info"});
  EXPECT_EQ(r.status, 0) << r.err;
  // A mark anywhere else is still an error: it is no part of a key.
  std::ofstream(config_, std::ios::binary) << "[default]\n\xEF\xBB\xBF"
                                              "escape = C-t\n";
  r = Run({"info"});
  EXPECT_EQ(r.status, 2) << r.err;
}

}  // namespace
}  // namespace hosttest
