// interpreters_test.cpp - the line upload with a fresh profile's settings through the real
// mirravane into real interpreters on a pty (python3 -i, gforth, bash) and into small programs
// that play a boot loader and a device that upper-cases its echo; and files from a pipe, a
// process substitution and a FIFO whose writer is slow.
//
// Nothing is set: the profile file is new for every test. That each line ran is read from what
// the interpreter wrote to a file of the test's, in a line before the last one (the last line's
// output may be cut when the program is closed after the upload); every wait is bounded by the
// child's own time limit, so a slow machine makes a test slower, never wrong.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "child_run.h"

namespace {

bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "";
  for (std::size_t start = 0; start <= dirs.size();) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string file = dirs.substr(start, end - start) + "/" + program;
    if (end > start && access(file.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

class Interpreters : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/mirravane-interp-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    std::filesystem::create_directories(dir_ + "/lock");
    std::filesystem::create_directories(dir_ + "/config");
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string File(const std::string& name, const std::string& content) {
    std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  std::string Read(const std::string& name) {
    std::ifstream in(dir_ + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::vector<std::string> Env(const std::string& term) {
    return {"USER_INI=" + dir_ + "/user.ini",
            "HOME=" + dir_,
            "XDG_CONFIG_HOME=" + dir_ + "/config",
            "MIRRAVANE_LOCK_DIR=" + dir_ + "/lock",
            "TERM=" + term,
            "PYTHONSTARTUP=",
            "INPUTRC=/dev/null"};
  }
  // mirravane --pip Line --line LINE send FILE, with nothing set.
  testsupport::ChildResult Send(const std::string& line, const std::string& file,
                                const std::string& term = "xterm") {
    testsupport::ChildOptions run;
    run.args = {"--pip", "Line", "--line", line, "send", file};
    run.env = Env(term);
    run.timeout_s = 120;
    return testsupport::RunChild(testsupport::HostProgram(), run);
  }
  // A shell command line that runs mirravane (as "$M"), for pipes and FIFOs.
  testsupport::ChildResult Shell(const std::string& command) {
    testsupport::ChildOptions run;
    run.args = {"-c", command};
    run.env = Env("xterm");
    run.env.push_back("M=" + testsupport::HostProgram());
    run.timeout_s = 120;
    return testsupport::RunChild("/bin/sh", run);
  }
  std::string Sent(const std::string& bytes, const std::string& name) {
    return "mirravane: sent " + bytes + " bytes of " + name + "\n";
  }

  std::string dir_;
};

// Blocks, nested blocks, a class, a dict over several lines with a blank line in it, a blank
// line after each block as the prompt needs, and a line longer than the screen.
std::string PythonScript(const std::string& out) {
  return "import json\n"
         "def area(w, h):\n"
         "    if w < 0:\n"
         "        return 0\n"
         "    else:\n"
         "        for _ in range(1):\n"
         "            pass\n"
         "    return w * h\n"
         "\n"
         "sizes = {\n"
         "    'a': (1, 2),\n"
         "    'b': (3, 4),\n"
         "\n"
         "    'c': (5, 6),\n"
         "}\n"
         "total = sum(area(*v) for v in sizes.values()) + len([0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, "
         "11, 12, 13, 14, 15, 16])\n"
         "class Box:\n"
         "    def __init__(self, n):\n"
         "        self.n = n\n"
         "    def twice(self):\n"
         "        return 2 * self.n\n"
         "\n"
         "with open('" +
         out +
         "', 'w') as f:\n"
         "    f.write(json.dumps({'total': total, 'box': Box(21).twice()}))\n"
         "\n"
         "print('done')\n";
}

TEST_F(Interpreters, PythonTakesAScriptWithBlocksWholeOnEveryKindOfTerminal) {
  // xterm: readline wraps the long line with a blank and a CR; dumb: it scrolls the line
  // sideways, redrawing it after a CR.
  for (const char* term : {"xterm", "dumb"}) {
    SCOPED_TRACE(term);
    std::filesystem::remove(dir_ + "/python.out");
    const std::string script = PythonScript(dir_ + "/python.out");
    const std::string file = File("main.py", script);
    testsupport::ChildResult r = Send("exec:python3 -i", file, term);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, Sent(std::to_string(script.size()), file));
    EXPECT_EQ(Read("python.out"), "{\"total\": 61, \"box\": 42}") << "every line before it ran";
    EXPECT_NE(r.out.find("... "), std::string::npos) << "its continuation prompt came";
  }
}

TEST_F(Interpreters, GforthsRedrawingLineEditorIsNoDifference) {
  if (!OnPath("gforth")) GTEST_SKIP() << "gforth is not installed (Debian package gforth)";
  const std::string script =
      ": sq ( n -- n*n ) dup * ;\n"
      ": cube ( n -- n^3 )\n"
      "  dup sq * ;\n"
      "s\" " +
      dir_ +
      "/forth.out\" w/o create-file throw constant out\n"
      "3 cube 0 <# #s #> out write-file throw\n"
      "out close-file throw\n"
      "1 drop\n";
  const std::string file = File("main.fs", script);
  testsupport::ChildResult r = Send("exec:gforth", file);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, Sent(std::to_string(script.size()), file));
  EXPECT_EQ(Read("forth.out"), "27");
  EXPECT_NE(r.out.find('\b'), std::string::npos) << "it did redraw its line";
}

TEST_F(Interpreters, BashWithBracketedPasteAndAContinuationPrompt) {
  const std::string script =
      "x=$((6 * 7))\n"
      "for i in 1 2 3; do\n"
      "  x=$((x + i))\n"
      "done\n"
      "echo \"the answer after a long line that wraps at the edge of the screen: $x\" > " +
      dir_ +
      "/bash.out\n"
      "true\n";
  const std::string file = File("main.sh", script);
  testsupport::ChildResult r = Send("exec:bash --norc --noprofile -i", file);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, Sent(std::to_string(script.size()), file));
  EXPECT_EQ(Read("bash.out"),
            "the answer after a long line that wraps at the edge of the screen: 48\n");
}

// A boot loader's "=> " after a banner, a reply to each line, an empty line among them.
TEST_F(Interpreters, ABootLoaderPromptIsLearnedFromItsBanner) {
  const std::string loader =
      File("loader.py",
           "import sys\n"
           "out = open(sys.argv[1], 'w')\n"
           "sys.stdout.write('U-Boot 2024.01\\r\\nHit any key:  0\\r\\n=> ')\n"
           "sys.stdout.flush()\n"
           "for line in sys.stdin:\n"
           "    out.write(line)\n"
           "    out.flush()\n"
           "    if line.strip():\n"
           "        sys.stdout.write('Unknown command - try help\\r\\n')\n"
           "    sys.stdout.write('=> ')\n"
           "    sys.stdout.flush()\n");
  const std::string script = "setenv bootargs console=ttyS0\n\nprintenv bootargs\nboot\n";
  const std::string file = File("boot.txt", script);
  testsupport::ChildResult r = Send("exec:python3 " + loader + " " + dir_ + "/loader.out", file);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, Sent(std::to_string(script.size()), file));
  EXPECT_EQ(Read("loader.out").substr(0, script.size() - 5), script.substr(0, script.size() - 5))
      << "every line but perhaps the last arrived as sent";
}

// A device that upper-cases its echo: the first difference is named as what it is, in the
// first column too, not as an echo that never came.
TEST_F(Interpreters, AnUpperCasingDeviceIsADifferenceAtOnce) {
  const std::string device = File("upper.py",
                                  "import os\n"
                                  "os.write(1, b'READY\\r\\n> ')\n"
                                  "while True:\n"
                                  "    b = os.read(0, 1)\n"
                                  "    if not b:\n"
                                  "        break\n"
                                  "    os.write(1, b'\\r\\n> ' if b == b'\\r' else b.upper())\n");
  struct Row {
    const char* file;
    const char* err;
  };
  const Row rows[] = {
      {"print(1)\n", "mirravane: line 1, column 1: sent 'p', the device echoed 'P'\n"},
      {"X = 1\nY = x\n", "mirravane: line 2, column 5: sent 'x', the device echoed 'X'\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file);
    testsupport::ChildResult r = Send("exec-raw:python3 -u " + device, File("main.py", row.file));
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, row.err);
  }
}

// A stream that cannot be read twice is read once, as it is sent: standard input from a pipe,
// a process substitution's /dev/fd/N, a FIFO whose writer takes its time between lines.
TEST_F(Interpreters, PipesAndFifosAreSentWhole) {
  const std::string out = dir_ + "/pipe.out";
  const std::string text =
      "x = 6 * 7\nwith open('" + out + "', 'w') as f:\n    f.write(str(x))\n\nprint(x)\n";
  std::string printf_text;  // the same for printf, with its escapes
  for (char c : text) printf_text += c == '\n' ? std::string("\\n") : std::string(1, c);
  const std::string size = std::to_string(text.size());
  const std::string send = "\"$M\" --pip Line --line 'exec:python3 -i' send ";
  const std::string fifo = dir_ + "/fifo";
  struct Row {
    const char* name;
    std::string command;
    std::string err;
  };
  const Row rows[] = {
      {"standard input", "printf \"" + printf_text + "\" | " + send + "-",
       Sent(size, "standard input")},
      {"a pipe by its /dev/fd name", "printf \"" + printf_text + "\" | " + send + "/dev/fd/0",
       Sent(size, "/dev/fd/0")},
      // The writer sends its first line, then the rest two seconds later.
      {"a FIFO with a slow writer",
       // mkfifo stands on its own: in "mkfifo && writer &" it would be the background job's,
       // and send could look for the FIFO before it is there.
       "mkfifo '" + fifo + "' || exit 1; { printf \"" + printf_text.substr(0, 11) +
           "\"; sleep 2; printf \"" + printf_text.substr(11) + "\"; } > '" + fifo + "' & " + send +
           "'" + fifo + "'; s=$?; wait; exit $s",
       Sent(size, fifo)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::filesystem::remove(out);
    std::filesystem::remove(fifo);
    testsupport::ChildResult r = Shell(row.command);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, row.err);
    EXPECT_EQ(Read("pipe.out"), "42");
  }
}

}  // namespace
