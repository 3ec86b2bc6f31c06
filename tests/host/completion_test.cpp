// completion_test.cpp - the bash completion of the source tree, run by a real bash as a user's
// shell runs it: the device position, the profiles of the configuration file wherever it is,
// paths, and the values of options.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "child_run.h"

namespace {

namespace fs = std::filesystem;
using Set = std::set<std::string>;

std::set<std::string> Words(const std::string& text) {
  Set out;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = std::min(text.find('\n', at), text.size());
    if (end > at) out.insert(text.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

class Completion : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/mirravane-completion-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir_ = fs::canonical(name).string();
    fs::create_directories(dir_ + "/home");
  }
  void TearDown() override { fs::remove_all(dir_); }

  void Write(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << text;
  }

  // What _mirravane offers for the words typed (the last is the cursor's), with the
  // configuration variables unset and HOME a folder of the test's, then `env` exported. With
  // `program` false the program is not on the PATH, so the script must do without it.
  Set Complete(const std::vector<std::string>& words, const std::vector<std::string>& env = {},
               bool program = true) {
    const std::string script =
        "file=$0 n=$1; shift; unset MIRRAVANE_CONFIG XDG_CONFIG_HOME; "
        "while ((n-- > 0)); do export \"$1\"; shift; done; "
        "source \"$file\" || exit 3; complete -p mirravane >/dev/null || exit 4; "
        "COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1)); _mirravane; "
        "printf '%s\\n' \"${COMPREPLY[@]}\"";
    testsupport::ChildOptions run;
    run.args = {"--norc",
                "--noprofile",
                "-c",
                script,
                std::string(MIRRAVANE_SOURCE_DIR) + "/data/bash-completion/mirravane",
                std::to_string(env.size())};
    run.args.insert(run.args.end(), env.begin(), env.end());
    run.args.insert(run.args.end(), words.begin(), words.end());
    run.env = {"HOME=" + dir_ + "/home",
               "PATH=" + (program ? std::string(MIRRAVANE_BIN_DIR) + ":" : "") + "/usr/bin:/bin"};
    testsupport::ChildResult r = testsupport::RunChild("/bin/bash", run);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    return Words(r.out);
  }

  std::string dir_;
};

// The profiles are the sections other than [default] of the file the program reads:
// $MIRRAVANE_CONFIG (set but empty: none), else $XDG_CONFIG_HOME/mirravane/config, else
// ~/.config/mirravane/config; with the commands and line kinds that fit.
TEST_F(Completion, TheFirstWordOffersTheProfilesOfTheFileInUse) {
  const std::string sections = "[default]\nescape = C-t\n[pico]\n# [pi.commented]\n[ pi.zero ]\r\n";
  Write(dir_ + "/xdg/mirravane/config", sections);
  Write(dir_ + "/home/.config/mirravane/config", "[pinto]\n");
  Write(dir_ + "/chosen", "[picard]\n[default]\n");
  const std::string xdg = "XDG_CONFIG_HOME=" + dir_ + "/xdg";
  struct Row {
    std::vector<std::string> env;
    Set offered;
  };
  const Row rows[] = {
      {{xdg}, {"pico", "pi.zero", "plugins", "pty"}},
      {{xdg, "MIRRAVANE_CONFIG=" + dir_ + "/chosen"}, {"picard", "plugins", "pty"}},
      {{xdg, "MIRRAVANE_CONFIG="}, {"plugins", "pty"}},
      {{}, {"pinto", "plugins", "pty"}},
      {{"XDG_CONFIG_HOME=relative"}, {"pinto", "plugins", "pty"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.env.empty() ? "HOME" : row.env.back());
    EXPECT_EQ(Complete({"mirravane", "p"}, row.env), row.offered);
  }
  EXPECT_EQ(Complete({"mirravane", "-b", "9600", "pi"}, {xdg}), (Set{"pico", "pi.zero"}));
  EXPECT_EQ(Complete({"mirravane", "e"}), (Set{"exec:", "exec-raw:"}));
  EXPECT_EQ(Complete({"mirravane", "t"}), Set{"tcp:"});
  EXPECT_EQ(Complete({"mirravane", "s"}), (Set{"send", "setup", "sim", "sim:"}));
  EXPECT_EQ(Complete({"mirravane", "--line", "e"}), (Set{"exec:", "exec-raw:"}));
  EXPECT_EQ(Complete({"mirravane", "pico", ""}, {xdg}),
            (Set{"send", "receive", "run", "setup", "info", "custom", "plugins"}));
}

// Under /dev/ the device position offers what --list shows (by-id names, the real ttyS ports,
// ttyUSB, ttyACM), found the same way without the program; any other word with a '/' is a
// path.
TEST_F(Completion, AWordWithASlashIsAPortOfTheListOrAPath) {
  testsupport::ChildOptions run;
  run.args = {"--list"};
  testsupport::ChildResult list = testsupport::RunChild(testsupport::HostProgram(), run);
  ASSERT_EQ(list.status, 0) << list.err;
  Set ports;
  for (const std::string& line : Words(list.out))
    if (line.starts_with("/dev/")) ports.insert(line.substr(0, line.find(' ')));
  for (bool program : {true, false}) {
    SCOPED_TRACE(program ? "with the program" : "without it");
    Set offered = Complete({"mirravane", "/dev/"}, {}, program);
    if (ports.empty()) {
      EXPECT_TRUE(offered.contains("/dev/null"));  // nothing listed: a path like any other
    } else {
      EXPECT_EQ(offered, ports);
    }
  }

  Write(dir_ + "/work/board.py", "print(1)\n");
  fs::create_directory(dir_ + "/work/build");
  EXPECT_EQ(Complete({"mirravane", dir_ + "/work/b"}),
            (Set{dir_ + "/work/board.py", dir_ + "/work/build"}));
  EXPECT_EQ(Complete({"mirravane", "--line", "=", dir_ + "/work/bo"}),
            Set{dir_ + "/work/board.py"});
  EXPECT_EQ(Complete({"mirravane", "pty", "send", dir_ + "/work/bo"}),
            Set{dir_ + "/work/board.py"});
}

TEST_F(Completion, OptionValuesAreTheOnesTheOptionTakes) {
  struct Row {
    std::vector<std::string> words;
    Set offered;
  };
  const Row rows[] = {
      {{"mirravane", "-f", ""}, {"none", "rtscts", "xonxoff"}},
      {{"mirravane", "--parity", ""}, {"n", "e", "o", "m", "s"}},
      {{"mirravane", "--imap", "crlf,lf"}, {"crlf,lfcr", "crlf,lfcrlf"}},
      {{"mirravane", "--omap", "=", "ign"}, {"igncr", "ignlf"}},
      {{"mirravane", "--pip", "L"}, {"Line"}},
      {{"mirravane", "--pip", "PIPA"}, {"PIPASCII"}},
      {{"mirravane", "--pip", "PIPL"}, {"PIPLINE"}},
      {{"mirravane", "--no-r"}, {"--no-reconnect"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.words[1]);
    EXPECT_EQ(Complete(row.words), row.offered);
  }
}

}  // namespace
