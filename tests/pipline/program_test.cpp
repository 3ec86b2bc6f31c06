// program_test.cpp - the line upload through the real mirravane program: its settings made
// with `setup --set`, a script typed into the built-in slow device (a 16-character buffer that
// drops when full, 0.2 ms a character, 40 ms a line, the prompt ">>> ") or into a small program
// that plays a device which changes a character.
//
// What the device did is read from send's own outcome (its dropped count) and from standard
// output, which holds everything the device sent, in order: its echo of each line and a prompt
// after it, so a byte lost or changed on the way shows there too.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "child_run.h"

namespace {

const char* const kSlowDevice = "sim:fifo=16,char=0.2ms,line=40ms,prompt=>>> ";
const char* const kNoPrompt = "sim:fifo=16,char=0.2ms,line=40ms";

// A script of a few dozen lines with indented blocks, as a person pastes into a MicroPython
// prompt; some lines are longer than the device's buffer.
std::string Script() {
  std::string s;
  for (int i = 0; i < 6; ++i) {
    const std::string n = std::to_string(i);
    s += "def handler_" + n + "(pin, count=" + n + "):\n";
    s += "    if pin.value():\n";
    s += "        print('pin', pin, 'is high after', count, 'checks')\n";
    s += "    else:\n";
    s += "        for k in range(count):\n";
    s += "            print(k)\n";
    s += "\n";
  }
  return s;
}

// What the device sends back for a script: each line's echo, CR as CR LF, then its prompt.
std::string DeviceAnswer(const std::string& script, const std::string& prompt) {
  std::string out;
  std::size_t start = 0;
  for (std::size_t end; (end = script.find('\n', start)) != std::string::npos; start = end + 1)
    out += script.substr(start, end - start) + "\r\n" + prompt;
  return out;
}

class LineProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/mirravane-pipline-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string File(const std::string& name, const std::string& content) {
    std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  testsupport::ChildResult Run(std::vector<std::string> args, int sig = 0, int after_ms = 0) {
    testsupport::ChildOptions run;
    run.args = std::move(args);
    run.env = {"USER_INI=" + dir_ + "/user.ini"};
    run.timeout_s = 60;
    run.signal = sig;
    run.signal_after_ms = after_ms;
    return testsupport::RunChild(testsupport::HostProgram(), run);
  }
  // The plug-in's options dialog answered by label; the test stops if it refuses one.
  void Set(const std::string& pip, const std::vector<std::string>& settings) {
    std::vector<std::string> args = {"--pip", pip, "setup"};
    for (const std::string& s : settings) args.insert(args.end(), {"--set", s});
    testsupport::ChildResult r = Run(args);
    ASSERT_EQ(r.status, 0) << r.err;
  }

  std::string dir_;
};

TEST_F(LineProgram, EveryWaitModeTypesTheScriptIntoTheSlowDeviceWhole) {
  struct Row {
    const char* name;
    std::vector<std::string> settings;
  };
  const Row rows[] = {
      // Without prompt waiting the prompt is still named, so that its blank is not taken for
      // the echo of an indented line's first one.
      {"echo, one character unanswered",
       {"Wait for echo=on", "Unanswered characters=1", "Wait for prompt=off", "Prompt=>>> "}},
      {"echo, eight unanswered",
       {"Wait for echo=on", "Unanswered characters=8", "Wait for prompt=off", "Prompt=>>> "}},
      {"prompt, 0.3 ms after each character",
       {"Wait for echo=off", "Wait for prompt=on", "Prompt=>>> ",
        "Pause after each character=0.3"}},
      {"echo and prompt",
       {"Wait for echo=on", "Unanswered characters=4", "Wait for prompt=on", "Prompt=>>> "}},
  };
  const std::string script = Script();
  const std::string file = File("main.py", script);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Set("Line", row.settings);
    testsupport::ChildResult r = Run({"--pip", "Line", "--line", kSlowDevice, "send", file});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err,
              "mirravane: sent " + std::to_string(script.size()) + " bytes of " + file + "\n")
        << "nothing dropped, nothing else to say";
    EXPECT_EQ(r.out, DeviceAnswer(script, ">>> "));
  }
}

// Settings the options dialog refuses on OK: setup --set ends with the dialog's message as one
// line, exit status 1, and the profile as it was, the earlier --set of the run included.
TEST_F(LineProgram, SetupRefusesSettingsThatMakeNoSense) {
  Set("Line", {"Unanswered characters=4", "Time limit of each wait=500"});
  const std::string profile = dir_ + "/user.ini";
  auto read = [&] {
    std::ifstream in(profile, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string before = read();
  ASSERT_FALSE(before.empty());
  struct Row {
    std::vector<std::string> settings;
    std::string err;
  };
  const Row rows[] = {
      {{"Unanswered characters=0"}, "mirravane: --set: Unanswered characters must be 1 to 99\n"},
      {{"Wait for prompt=on", "Time limit of each wait=0"},
       "mirravane: --set: Time limit of each wait must be 10 to 99999 ms\n"},
      {{"Pause after each line="},
       "mirravane: --set: Pause after each line must be 0 to 9999 ms\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.settings.back());
    std::vector<std::string> args = {"--pip", "Line", "setup"};
    for (const std::string& s : row.settings) args.insert(args.end(), {"--set", s});
    testsupport::ChildResult r = Run(args);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, row.err);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(read(), before) << "nothing stored";
  }
}

// The ASCII plug-in's pause of 1 ms is five times what a character costs the device, and still
// too short for its line ends: the device drops characters, and send says how many.
TEST_F(LineProgram, TheAsciiPluginAtOneMillisecondOverrunsTheDevice) {
  Set("ASCII", {"Delay=1", "Show Echo=on"});
  const std::string file = File("main.py", Script());
  testsupport::ChildResult r = Run({"--pip", "ASCII", "--line", kSlowDevice, "send", file});
  EXPECT_EQ(r.status, 1);
  std::smatch m;
  ASSERT_TRUE(std::regex_match(r.err, m,
                               std::regex("mirravane: sent \\d+ bytes of .*; the device "
                                          "dropped (\\d+) characters?\n")))
      << r.err;
  EXPECT_GT(std::stoul(m[1].str()), 0u);
}

// A device that turns every 'q' it receives into '#' in its echo: verify stops at the first.
TEST_F(LineProgram, VerifyStopsAtTheLineAndColumnTheDeviceChanged) {
  const std::string device = File("device.py",
                                  "import os\n"
                                  "while True:\n"
                                  "    b = os.read(0, 1)\n"
                                  "    if not b:\n"
                                  "        break\n"
                                  "    if b == b'q':\n"
                                  "        b = b'#'\n"
                                  "    os.write(1, b + b'\\n' if b == b'\\r' else b)\n");
  const std::string file = File("main.py", "x = 1\nif x:\n    y = 'quiet'\nprint(y)\n");
  Set("Line", {"Wait for echo=on", "Verify the echo=on", "Wait for prompt=off"});
  testsupport::ChildResult r =
      Run({"--pip", "Line", "--line", "exec-raw:python3 -u " + device, "send", file});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "mirravane: line 3, column 10: sent 'q', the device echoed '#'\n");
  EXPECT_EQ(r.out, "x = 1\r\nif x:\r\n    y = '#") << "nothing sent after the difference";
}

// The device never prints the prompt the plug-in waits for: a limit that stops the upload at
// the first line, or one that goes on through every line.
TEST_F(LineProgram, APromptThatNeverComesStopsOrIsWaitedOut) {
  const std::string script = "a = 1\nb = 2\nc = 3\n";
  const std::string file = File("main.py", script);
  struct Row {
    const char* on_time_out;
    int status;
    std::string err;
    std::string out;
  };
  const Row rows[] = {
      {"Stop", 1, "mirravane: after line 1: no prompt '>>> ' within 300 ms\n", "a = 1\r\n"},
      {"Go on", 0, "mirravane: sent 18 bytes of " + file + "\n", "a = 1\r\nb = 2\r\nc = 3\r\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.on_time_out);
    Set("Line",
        {"Wait for echo=on", "Wait for prompt=on", "Prompt=>>> ", "Time limit of each wait=300",
         std::string("When a wait runs out=") + row.on_time_out});
    testsupport::ChildResult r = Run({"--pip", "Line", "--line", kNoPrompt, "send", file});
    EXPECT_EQ(r.status, row.status);
    EXPECT_EQ(r.err, row.err);
    EXPECT_EQ(r.out, row.out);
  }
}

// Ctrl-C while the plug-in waits for a prompt that never comes (a limit of 99 s): the upload
// ends as Cancel ends it, at once, with 130. The silent device gets line 1 after a second.
TEST_F(LineProgram, CtrlCWhileWaitingForAPromptEndsTheUpload) {
  const std::string file = File("main.py", "a = 1\nb = 2\n");
  Set("Line", {"Wait for prompt=on", "Prompt=>>> ", "Time limit of each wait=99000",
               "When a wait runs out=Stop"});
  testsupport::ChildResult r =
      Run({"--pip", "Line", "--line", kNoPrompt, "send", file}, SIGINT, 4000);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 130);
  EXPECT_EQ(r.err, "mirravane: upload cancelled after 6 bytes\n");
  EXPECT_LT(r.seconds, 12.0) << "the wait ended soon after Ctrl-C";
}

}  // namespace
