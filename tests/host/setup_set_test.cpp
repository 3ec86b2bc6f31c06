// setup_set_test.cpp - `mirravane setup --set LABEL=VALUE` through the real program, both
// plug-ins and a real profile file in a temporary folder.
//
// The settings are read back the way a user would: `info` shows the ASCII plug-in's, the line
// plug-in's custom button ("About") prints its own. A refused label or value must leave the
// profile file byte for byte as it was; a terminal on standard input changes nothing.
#include <gtest/gtest.h>

#include <pty.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "child_run.h"
#include "message_text.h"

namespace {

using hosttest::Unwrapped;

class SetupSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/mirravane-setup-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    ini_ = dir_ + "/user.ini";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  testsupport::ChildResult Run(std::vector<std::string> args) {
    testsupport::ChildOptions run;
    run.args = std::move(args);
    run.env = {"USER_INI=" + ini_};
    run.timeout_s = 30;
    return testsupport::RunChild(testsupport::HostProgram(), run);
  }
  // What the plug-in says its settings are: info for ASCII, the About text for Line.
  std::string Settings(const std::string& pip) {
    testsupport::ChildResult r = Run({"--pip", pip, pip == "Line" ? "custom" : "info"});
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
  }
  std::string Profile() const {
    std::ifstream in(ini_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string File(const std::string& name, const std::string& content) {
    std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  std::string dir_, ini_;
};

// Both plug-ins' own labels, every kind of control: entry fields, check boxes, radio groups.
TEST_F(SetupSetTest, StoresWhatEachLabelledFieldIsGiven) {
  struct Row {
    const char* pip;
    std::vector<std::string> sets;
    std::vector<std::string> shown;  // lines of the read-back
  };
  const Row rows[] = {
      {"ASCII",
       {"Delay=5", "Show Echo=off"},
       {"settings       Show Echo = off\n               Delay = 005\n"}},
      {"ASCII",
       {"show echo=OFF", "Delay=999", "Show Echo=yes"},
       {"settings       Show Echo = on\n               Delay = 999\n"}},
      {"Line",
       {"Pause after each character=2", "Wait for echo=on", "Unanswered characters=8",
        "Line ending=CR LF", "Wait for prompt=on", "Prompt=>>> |... ", "When a wait runs out=Go on",
        "Time limit of each wait=2500", "Send before the file=\\x05", "Show echo=off"},
       {"Lines end with CR LF; pauses 2 ms per character, 0 ms per line.",
        "Waits for the echo (8 unanswered) and verifies it.", "Waits for the prompt '>>> |... '.",
        "A wait may last 2500 ms of silence, then the upload goes on.", "Before: '\\x05'",
        "the echo is not shown"}},
      {"Line",
       {"Wait for echo=off", "Verify the echo=off", "Line ending=LF", "Pause after each line=40",
        "Send leading blanks=off"},
       {"Lines end with LF; pauses 0 ms per character, 40 ms per line.",
        "Does not wait for the echo.", "Leading blanks are left out"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.pip) + " " + row.sets.front());
    std::filesystem::remove(ini_);
    std::vector<std::string> args = {"--pip", row.pip, "setup"};
    for (const std::string& s : row.sets) args.insert(args.end(), {"--set", s});
    testsupport::ChildResult r = Run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string shown = Settings(row.pip);
    for (const std::string& line : row.shown)
      EXPECT_NE(shown.find(line), std::string::npos) << line << "\nin:\n" << shown;
  }
}

// A label or value the dialog refuses: one message naming the --set (and a label no control
// has, the plug-in), in 80 columns, exit 1, nothing stored, the earlier --set of the same run
// included.
TEST_F(SetupSetTest, ARefusedLabelOrValueStoresNothing) {
  struct Row {
    const char* pip;
    std::vector<std::string> sets;
    std::string err;
  };
  const Row rows[] = {
      {"ASCII",
       {"Dleay=3"},
       "mirravane: --set \"Dleay=3\": PIPASCII has no control labelled \"Dleay\"; its labels: "
       "\"OK\", \"Cancel\", \"Show Echo\", \"Delay\"\n"},
      {"Line",
       {"Verify=on"},
       "mirravane: --set \"Verify=on\": PIPLINE has no control labelled \"Verify\"; its labels: "
       "\"Pause after each character\", \"Pause after each line\", \"CR\", \"Line ending\", "
       "\"LF\", \"CR LF\", \"Wait for echo\", \"Unanswered characters\", \"Verify the echo\", "
       "\"Wait for prompt\", \"Prompt\", \"Time limit of each wait\", \"Go on\", "
       "\"When a wait runs out\", \"Stop\", \"Send before the file\", \"Send after the file\", "
       "\"Send leading blanks\", \"Show echo\", \"OK\", \"Cancel\"\n"},
      {"ASCII",
       {"Show Echo=on", "Delay=1000"},
       "mirravane: --set \"Delay=1000\": the field refused '0' (character 4 of \"1000\"); it "
       "shows \"100\"\n"},
      {"ASCII",
       {"Delay=5ms"},
       "mirravane: --set \"Delay=5ms\": the field refused 'm' (character 2 of \"5ms\"); it "
       "shows \"5\"\n"},
      {"ASCII",
       {"Show Echo=maybe"},
       "mirravane: --set \"Show Echo=maybe\": a check box takes on or off (yes/no, 1/0, "
       "true/false), not \"maybe\"\n"},
      {"ASCII",
       {"OK=1"},
       "mirravane: --set \"OK=1\": control 1 \"OK\" takes no value: set fills an entry field, a "
       "check box or a radio group\n"},
      {"Line",
       {"Show echo=off", "Line ending=CRLF"},
       "mirravane: --set \"Line ending=CRLF\": no button \"CRLF\" in the group; its buttons: "
       "\"CR\", \"LF\", \"CR LF\"\n"},
      {"Line",
       {"Unanswered characters=8x"},
       "mirravane: --set \"Unanswered characters=8x\": the field refused 'x' (character 2 of "
       "\"8x\"); it shows \"8\"\n"},
      {"Line",
       {"Pause after each line=12345"},
       "mirravane: --set \"Pause after each line=12345\": the field refused '5' (character 5 of "
       "\"12345\"); it shows \"1234\"\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.err);
    // Something stored first, so "nothing stored" means the file is unchanged.
    ASSERT_EQ(Run({"--pip", row.pip, "setup", "--set", "Show echo=on"}).status, 0);
    const std::string before = Profile();
    std::vector<std::string> args = {"--pip", row.pip, "setup"};
    for (const std::string& s : row.sets) args.insert(args.end(), {"--set", s});
    testsupport::ChildResult r = Run(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(Unwrapped(r.err), row.err);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(Profile(), before);
  }
}

// The script acts first, then the settings; a script that closes the dialog leaves them unmade,
// which is no success.
TEST_F(SetupSetTest, TheScriptRunsFirstThenTheSettings) {
  const std::string script = File("steps.txt",
                                  "expect-window \"ASCII Upload Options\"\n"
                                  "set \"Delay\" \"7\"\nset 201 \"off\"\n");
  testsupport::ChildResult r =
      Run({"setup", "--script", script, "--set", "Show Echo=on", "--set", "Delay=8"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(Settings("ASCII").find("settings       Show Echo = on\n               Delay = 008\n"),
            std::string::npos);

  const std::string cancel =
      File("cancel.txt", "expect-window \"ASCII Upload Options\"\npress \"Cancel\"\n");
  const std::string before = Profile();
  r = Run({"setup", "--script", cancel, "--set", "Delay=9"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "mirravane: the options dialog closed before --set \"Delay=9\"\n");
  EXPECT_EQ(Profile(), before);

  // Cancelled with nothing to set: said on one line, and no success.
  for (const char* pip : {"ASCII", "Line"}) {
    SCOPED_TRACE(pip);
    const std::string esc = File("esc.txt", "key esc\n");
    r = Run({"--pip", pip, "setup", "--script", esc});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "mirravane: setup cancelled; nothing stored\n");
    EXPECT_EQ(Profile(), before);
  }

  const std::string bad = File("bad.txt", "set \"Nothing\" \"1\"\n");
  r = Run({"setup", "--script", bad, "--set", "Delay=9"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(Unwrapped(r.err).rfind(
                "mirravane: script: " + bad + ":1: set \"Nothing\" \"1\": no control", 0),
            0u)
      << r.err;
  EXPECT_EQ(Profile(), before);
}

TEST_F(SetupSetTest, AProfileThatStoresNothingIsReported) {
  std::filesystem::create_directory(ini_);
  testsupport::ChildResult r = Run({"--pip", "Line", "setup", "--set", "Pause after each line=3"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "mirravane: the settings were not stored: " + ini_ +
                       ": is a folder, not a profile file\n");
}

// On a terminal the settings are still made by the driver: nothing waits for a key.
TEST_F(SetupSetTest, OnATerminalNothingWaitsForAPerson) {
  const std::string program = testsupport::HostProgram();
  const std::string env = "USER_INI=" + ini_;
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    putenv(const_cast<char*>(env.c_str()));
    execl(program.c_str(), program.c_str(), "--pip", "Line", "setup", "--set",
          "Pause after each line=17", static_cast<char*>(nullptr));
    _exit(127);
  }
  // Read the terminal until the program is gone (EIO on the master), 20 s at most.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::string screen;
  char buf[512];
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break;
    screen.append(buf, static_cast<std::size_t>(n));
  }
  // The terminal's end can come a moment before the program's: its exit is awaited as long.
  int status = 0;
  pid_t ended = 0;
  while ((ended = waitpid(pid, &status, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (ended == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    ADD_FAILURE() << "setup --set waited on the terminal:\n" << screen;
  }
  close(master);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << screen;
  const std::string shown = Settings("Line");
  EXPECT_NE(shown.find("0 ms per character, 17 ms per line"), std::string::npos) << shown;
}

}  // namespace
