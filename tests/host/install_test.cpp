// install_test.cpp - `cmake --install` into a temporary prefix, then what was installed, used
// as a user would: its layout, the program run from / with its own libraries and plug-ins,
// the man page and the bash completion.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "child_run.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ChildOptions;
using testsupport::ChildResult;
using testsupport::RunChild;

// Checks an installed copy of the program from outside, as child processes, not by linking its
// code. SetUp installs into a fresh folder and keeps its path in prefix_, from which the tests and
// helpers build their paths. Commands that need no terminal go through Run, which hands arguments
// and extra environment to RunChild; RunOnTerminal forks its own child on a pseudo-terminal. The
// derived CompletionTest reuses the same install and drives the installed completion script in
// bash. Since the install is made anew for each test, a test may add or delete files under
// prefix_.
class InstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, not a pointer to a literal, because mkdtemp replaces the X's in place.
    char name[] = "/tmp/mirravane-install-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    // Symbolic links are resolved here so that prefix_ can be compared as text with the paths that
    // the program and ldd print.
    prefix_ = fs::canonical(name).string();
    // --install only copies what is already built, so the build tree must be complete before these
    // tests run.
    ChildResult r = Run(CMAKE_COMMAND, {"--install", MIRRAVANE_BINARY_DIR, "--prefix", prefix_});
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs against a half-made
    // install.
    ASSERT_EQ(r.status, 0) << r.out << r.err;
  }
  // Also removes the input and configuration files that tests write under the prefix.
  void TearDown() override { fs::remove_all(prefix_); }

  static ChildResult Run(const std::string& program, std::vector<std::string> args,
                         std::vector<std::string> env = {}) {
    ChildOptions run;
    run.args = std::move(args);
    run.env = std::move(env);
    return RunChild(program, run);
  }

  // The installed program, run from the root folder.
  ChildResult Mirravane(std::vector<std::string> args) {
    // After -c and the script, sh takes the next word as $0 and the rest as $@, so {"info"} runs
    // PREFIX/bin/mirravane info. Passing them as words avoids quoting, and exec makes the status
    // the program's own.
    args.insert(args.begin(), {"-c", "cd / && exec \"$0\" \"$@\"", prefix_ + "/bin/mirravane"});
    return Run("/bin/sh", args);
  }

  // Direct entries only, without their folders. A missing folder makes directory_iterator throw,
  // which fails the test.
  std::set<std::string> Entries(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(prefix_ + "/" + folder))
      names.insert(entry.path().filename().string());
    return names;
  }

  // Absolute and without a trailing slash; users append "/...".
  std::string prefix_;
};

TEST_F(InstallTest, PutsNothingButTheProgramItsPrivateFolderAndShare) {
  // Whole sets are compared, so an extra entry fails as much as a missing one.
  EXPECT_EQ(Entries(""), (std::set<std::string>{"bin", "lib", "share"}));
  EXPECT_EQ(Entries("bin"), std::set<std::string>{"mirravane"});
  EXPECT_EQ(Entries("lib"), std::set<std::string>{"mirravane"});
  std::set<std::string> libraries = Entries("lib/mirravane");
  for (const char* lib :
       {"libos2doscalls.so", "libos2pmctls.so", "libos2pmshapi.so", "libos2pmwin.so",
        "libos2present_headless.so", "libmirravane_screen.so", "plugins"})
    EXPECT_EQ(libraries.count(lib), 1u) << lib;
  // The loop above demands certain names; this one bounds the rest, so another libos2*.so may
  // appear but a static library or stray file may not.
  for (const std::string& name : libraries)
    EXPECT_TRUE(name == "plugins" || name == "libmirravane_screen.so" ||
                (name.starts_with("libos2") && name.ends_with(".so")))
        << name;
  std::set<std::string> plugins = Entries("lib/mirravane/plugins");
  EXPECT_EQ(plugins.count("pipascii.so"), 1u);
  for (const std::string& name : plugins) EXPECT_TRUE(name.ends_with(".so")) << name;
  EXPECT_EQ(Entries("share"), (std::set<std::string>{"bash-completion", "man"}));
  EXPECT_TRUE(fs::is_regular_file(prefix_ + "/share/man/man1/mirravane.1"));
  EXPECT_TRUE(fs::is_regular_file(prefix_ + "/share/bash-completion/completions/mirravane"));
}

TEST_F(InstallTest, RunsFromTheRootWithItsOwnLibrariesAndPlugins) {
  ChildResult info = Mirravane({"info"});
  ASSERT_EQ(info.status, 0) << info.err;
  EXPECT_NE(info.out.find("name           ASCII\n"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("plug-in        " + prefix_ + "/lib/mirravane/plugins/pipascii.so\n"),
            std::string::npos)
      << info.out;
  ChildResult listed = Mirravane({"plugins"});
  // Only the first line is compared; what is listed after it is left open.
  EXPECT_EQ(listed.out.substr(0, listed.out.find('\n')),
            "plug-in folder: " + prefix_ + "/lib/mirravane/plugins");
  ChildResult version = Mirravane({"--version"});
  EXPECT_EQ(version.out.substr(0, version.out.find('\n')), "mirravane " MIRRAVANE_VERSION);
  // Every platform library comes from the private folder, for the program and the plug-in.
  for (const std::string& file :
       {prefix_ + "/bin/mirravane", prefix_ + "/lib/mirravane/plugins/pipascii.so"}) {
    SCOPED_TRACE(file);
    ChildResult ldd = Run("/usr/bin/ldd", {file});
    ASSERT_EQ(ldd.status, 0) << ldd.err;
    EXPECT_EQ(ldd.out.find("not found"), std::string::npos) << ldd.out;
    // Walks the ldd report one platform library at a time; at is the search position and platform
    // counts the matches.
    std::size_t at = 0;
    int platform = 0;
    while ((at = ldd.out.find("libos2", at)) != std::string::npos) {
      std::string line = ldd.out.substr(at, ldd.out.find('\n', at) - at);
      std::size_t arrow = line.find(" => ");
      ASSERT_NE(arrow, std::string::npos) << line;
      // In "libos2pmwin.so => /p/libos2pmwin.so (0x...)" the arrow is at 14, so the path starts at
      // 18, past the four characters of " => ", and stops before " (".
      std::string found = line.substr(arrow + 4, line.find(" (") - arrow - 4);
      // Normalizing folds a path such as bin/../lib/mirravane, which a run path relative to the
      // program would give, into the plain form.
      EXPECT_EQ(fs::path(found).lexically_normal().parent_path(), prefix_ + "/lib/mirravane")
          << line;
      ++platform;
      // Skips the whole line, because the resolved path repeats the library's name and would
      // otherwise be matched again.
      at += line.size();
    }
    // Without a minimum, a report naming no platform library would pass the loop unchecked.
    EXPECT_GE(platform, 3) << ldd.out;
  }
}

// The screen's libraries (ncurses, tinfo, libvterm) and the module that holds the terminal are
// not among the program's own: a batch send that draws nothing never loads any of them, as the
// loader itself reports for the whole run.
TEST_F(InstallTest, ABatchSendLoadsNoneOfTheScreensLibraries) {
  const std::string file = prefix_ + "/two.txt";
  std::ofstream(file) << "a\n";
  ChildResult send = Mirravane({"--line", "sim", "send", file});
  ASSERT_EQ(send.status, 0) << send.err;
  // Spelled out because Mirravane takes no environment. LD_DEBUG=files makes the loader report on
  // standard error the files it loads, including those opened later with dlopen; the setting
  // survives the shell's exec.
  ChildResult traced = Run("/bin/sh",
                           {"-c", "cd / && exec \"$0\" \"$@\"", prefix_ + "/bin/mirravane",
                            "--line", "sim", "send", file},
                           {"LD_DEBUG=files"});
  ASSERT_EQ(traced.status, 0) << traced.err;
  ASSERT_NE(traced.err.find("libos2pmwin.so"), std::string::npos) << traced.err;  // traced
  for (const char* library : {"libncurses", "libtinfo", "libvterm", "libmirravane_screen"})
    EXPECT_EQ(traced.err.find(library), std::string::npos) << library << "\n" << traced.err;
}

// The installed program on a terminal: what it wrote there and how it ended.
struct TerminalRun {
  // It also stays -1 when forkpty fails or a signal ends the program, since only a normal exit
  // sets it.
  int status = -1;  // exit status; -1 when it had to be killed
  std::string screen;
};

// Runs the installed program on a new terminal from /; once the screen shows `ready` (right
// away when empty), types `keys`; 20 s at most.
TerminalRun RunOnTerminal(const std::string& program, const std::vector<std::string>& args,
                          const std::string& ready, const std::string& keys) {
  TerminalRun run;
  int master = -1;
  winsize size{24, 80, 0, 0};
  // The child gets the new terminal as its standard streams and controlling terminal; the parent
  // reads and types through master.
  pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) return run;
  if (pid == 0) {
    setenv("TERM", "xterm", 1);
    // _exit leaves without running the exit handlers or flushing the buffers copied from the test
    // process.
    if (chdir("/") != 0) _exit(126);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  // One deadline covers both the reading and the wait for the exit.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  bool typed = false;
  char buf[512];
  while (std::chrono::steady_clock::now() < deadline) {
    // Searches all output so far, as the awaited text may arrive split over several reads.
    if (!typed && run.screen.find(ready) != std::string::npos) {
      typed = write(master, keys.data(), keys.size()) == static_cast<ssize_t>(keys.size());
    }
    pollfd p{master, POLLIN, 0};
    // A quiet 100 ms goes back to the loop's test, so a silent program cannot outlast the
    // deadline.
    if (poll(&p, 1, 100) <= 0) continue;
    ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break;  // EIO: the program and its terminal are gone
    run.screen.append(buf, static_cast<std::size_t>(n));
  }
  // The terminal closes a moment before the program is gone.
  int status = 0;
  pid_t done = 0;
  // waitpid gives 0 while the child still runs; poll without descriptors is just a 10 ms sleep
  // between tries.
  while ((done = waitpid(pid, &status, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() < deadline)
    poll(nullptr, 0, 10);
  // Still running at the deadline: kill it, then wait without WNOHANG so that no zombie is left.
  if (done == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  } else if (WIFEXITED(status)) {
    run.status = WEXITSTATUS(status);
  }
  // Closed only after the child is reaped, since closing the master earlier would hang up its
  // terminal and could change how it ends.
  close(master);
  return run;
}

// On a terminal the program loads the module from its own folder, and says in one line when the
// module is missing instead of failing later.
TEST_F(InstallTest, TheTerminalComesFromTheModuleBesideTheProgram) {
  const std::string program = prefix_ + "/bin/mirravane";
  // "\x01" is the byte Ctrl-A sends; the hex escape ends before q, which is no hex digit.
  TerminalRun shown = RunOnTerminal(program, {"--line", "sim"}, "Ctrl-A ? for help", "\x01q");
  EXPECT_EQ(shown.status, 0) << shown.screen;
  EXPECT_NE(shown.screen.find("connected: simulated device"), std::string::npos) << shown.screen;

  const std::string module = prefix_ + "/lib/mirravane/libmirravane_screen.so";
  // remove returns false when nothing was there, so this also proves the module was installed at
  // this path.
  ASSERT_TRUE(fs::remove(module));
  TerminalRun missing = RunOnTerminal(program, {"--line", "sim"}, "", "");
  EXPECT_EQ(missing.status, 1) << missing.screen;
  const std::string line = "mirravane: cannot use the terminal: " + module;
  const std::size_t at = missing.screen.find(line);
  ASSERT_NE(at, std::string::npos) << missing.screen;
  // The first newline after the message must be the last character on the screen, so nothing
  // follows that line.
  EXPECT_EQ(missing.screen.find('\n', at), missing.screen.size() - 1) << missing.screen;
  // A batch command does not need it.
  std::ofstream(prefix_ + "/two.txt") << "a\n";
  ChildResult send = Mirravane({"--line", "sim", "send", prefix_ + "/two.txt"});
  EXPECT_EQ(send.status, 0) << send.err;
}

TEST_F(InstallTest, ManPageRendersWithoutWarnings) {
  const std::string page = prefix_ + "/share/man/man1/mirravane.1";
  // -ww turns on all warnings, and the -P options reach the output driver to keep bold and
  // underline codes out of the text searched below.
  ChildResult r = Run("/usr/bin/groff", {"-man", "-Tutf8", "-P-cbou", "-ww", "-rLL=80n", page});
  ASSERT_EQ(r.status, 0) << r.err;
  // groff can warn and still exit with 0, so the status alone is not enough.
  EXPECT_EQ(r.err, "");
  // The newlines on both sides match a heading alone at the left margin, not the same word in
  // running text.
  for (const char* section :
       {"NAME", "SYNOPSIS", "DESCRIPTION", "COMMANDS", "LINES", "OPTIONS", "CONFIGURATION", "KEYS",
        "FILES", "ENVIRONMENT", "EXIT STATUS", "SEE ALSO"})
    EXPECT_NE(r.out.find(std::string("\n") + section + "\n"), std::string::npos) << section;
  for (const char* page_name : {"picocom(1)", "minicom(1)", "tio(1)", "socat(1)"})
    EXPECT_NE(r.out.find(page_name), std::string::npos) << page_name;
  EXPECT_NE(r.out.find("mirravane " MIRRAVANE_VERSION), std::string::npos);
}

// What the completion offers for a command line typed so far (the last word is the cursor's).
class CompletionTest : public InstallTest {
 protected:
  std::set<std::string> Complete(const std::vector<std::string>& words,
                                 std::vector<std::string> env = {}) {
    // Does by hand what bash does on Tab. $0 is the completion file and the words are $@; for
    // mirravane, -f and "" the count is 3, so COMP_CWORD is 2, the empty word. Statuses 3 and 4
    // tell a file that fails to load from one that registers nothing.
    std::string script =
        "source \"$0\" || exit 3; complete -p mirravane >/dev/null || exit 4; "
        "COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1)); _mirravane; "
        "printf '%s\\n' \"${COMPREPLY[@]}\"";
    std::vector<std::string> args = {"--norc", "--noprofile", "-c", script,
                                     prefix_ + "/share/bash-completion/completions/mirravane"};
    args.insert(args.end(), words.begin(), words.end());
    // The installed folder comes first, so the name mirravane finds this copy before one in the
    // system.
    env.push_back("PATH=" + prefix_ + "/bin:/usr/bin:/bin");
    ChildResult r = Run("/bin/bash", args, env);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::set<std::string> offered;
    std::size_t at = 0;
    while (at < r.out.size()) {
      std::size_t end = r.out.find('\n', at);
      // With no offers printf still prints one empty line; skipping it gives an empty set.
      if (end > at) offered.insert(r.out.substr(at, end - at));
      at = end + 1;
    }
    return offered;
  }
};

TEST_F(CompletionTest, LoadsAndCompletesOptionsValuesProfilesAndPlugins) {
  using Set = std::set<std::string>;
  EXPECT_EQ(Complete({"mirravane", "--fl"}), Set{"--flow"});
  EXPECT_EQ(Complete({"mirravane", "--log"}), (Set{"--log", "--log-timestamps"}));
  EXPECT_EQ(Complete({"mirravane", "-f", ""}), (Set{"none", "rtscts", "xonxoff"}));
  EXPECT_EQ(Complete({"mirravane", "--parity", ""}), (Set{"n", "e", "o", "m", "s"}));
  EXPECT_EQ(Complete({"mirravane", "--dtr", "o"}), (Set{"on", "off"}));
  // Only the part after the last comma is completed, yet the offers repeat the whole word.
  EXPECT_EQ(Complete({"mirravane", "--imap", "lfcrlf,ig"}), (Set{"lfcrlf,igncr", "lfcrlf,ignlf"}));
  EXPECT_EQ(Complete({"mirravane", "--emap", "n"}), Set{"none"});
  EXPECT_EQ(Complete({"mirravane", "-e", "C-"}).size(), 26u);
  EXPECT_EQ(Complete({"mirravane", "--pip", "A"}), Set{"ASCII"});
  EXPECT_EQ(Complete({"mirravane", "--pip", "PIPA"}), Set{"PIPASCII"});

  const std::string config = prefix_ + "/config";
  FILE* f = fopen(config.c_str(), "w");
  ASSERT_NE(f, nullptr);
  // The spaces inside "[ router ]" are deliberate: the name must be offered without them.
  fputs("[default]\nescape = C-t\n[pico]\ndevice = /dev/ttyACM0\n[ router ]\n", f);
  // Closing flushes the text to disk before the child processes read it.
  fclose(f);
  const std::vector<std::string> env = {"MIRRAVANE_CONFIG=" + config};
  EXPECT_EQ(Complete({"mirravane", "p"}, env), (Set{"pico", "plugins", "pty"}));
  EXPECT_EQ(Complete({"mirravane", "r"}, env), (Set{"receive", "router", "run"}));
  EXPECT_EQ(Complete({"mirravane", "pico", "s"}, env), (Set{"send", "setup"}));
  // 9600 is the value of -b and must not be taken for the profile, or pico would not count as one.
  EXPECT_EQ(Complete({"mirravane", "-b", "9600", "pico", "i"}, env), Set{"info"});
  EXPECT_EQ(Complete({"mirravane", "se"}, env), (Set{"send", "setup"}));
  // After the command only its file remains: send completes file names.
  Set files = Complete({"mirravane", "send", prefix_ + "/b"}, env);
  EXPECT_EQ(files, Set{prefix_ + "/bin"});
}

}  // namespace
