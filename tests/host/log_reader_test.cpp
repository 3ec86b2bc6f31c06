// log_reader_test.cpp - --log into a FIFO or a pipe through the real mirravane: a FIFO nobody
// reads is refused at once with the reason, and a reader that stops reading (a process that
// sleeps, behind a FIFO or a process substitution) holds neither the upload nor Ctrl-C or
// SIGTERM, which end it at once; the log says once that it stopped.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <os2.h>

#include "child_run.h"

namespace hosttest {
namespace {

namespace fs = std::filesystem;

class LogReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/mirravane-logr-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    env_ = {"USER_INI=" + dir_ + "/user.ini", "HOME=" + dir_, "XDG_CONFIG_HOME=" + dir_ + "/config",
            "MIRRAVANE_LOCK_DIR=" + dir_};
    fifo_ = dir_ + "/log.fifo";
    ASSERT_EQ(mkfifo(fifo_.c_str(), 0600), 0);
    // Echo on, no delay: the remote's answers pour into the log.
    setenv("USER_INI", (dir_ + "/user.ini").c_str(), 1);
    unsigned char block[12] = {};
    const std::int32_t delay = 0, echo = 1;
    std::memcpy(block, &delay, 4);
    std::memcpy(block + 4, &echo, 4);
    EXPECT_TRUE(
        PrfWriteProfileData(HINI_USERPROFILE, "Mirravane PIPs", "Ascii by T.Wendlow", block, 12));
    unsetenv("USER_INI");
    big_ = dir_ + "/big.txt";
    std::ofstream(big_) << std::string(4 << 20, 'b');
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs a bash script with the program as $0 and args as $1...
  testsupport::ChildResult Bash(const std::string& script, std::vector<std::string> args) {
    testsupport::ChildOptions run;
    run.args = {"-c", script, testsupport::HostProgram()};
    run.args.insert(run.args.end(), args.begin(), args.end());
    run.env = env_;
    run.timeout_s = 40;
    return testsupport::RunChild("/bin/bash", run);
  }

  std::string dir_, fifo_, big_;
  std::vector<std::string> env_;
};

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST_F(LogReaderTest, AFifoNobodyReadsIsRefusedAtOnceWithTheReason) {
  testsupport::ChildOptions run;
  run.args = {"--log", fifo_, "send", big_};
  run.env = env_;
  run.timeout_s = 30;
  testsupport::ChildResult r = testsupport::RunChild(testsupport::HostProgram(), run);
  EXPECT_FALSE(r.timed_out) << "waited for a reader";
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "mirravane: cannot open the log " + fifo_ + ": no program is reading the FIFO\n");
}

TEST_F(LogReaderTest, AReaderThatSleepsHoldsNeitherTheUploadNorAStop) {
  // The reader is a process that sleeps: on the FIFO (opened by the shell first, so it is there
  // before the program opens the log), or at the end of a pipe the program gets as /dev/fd/4.
  struct Row {
    const char* name;
    const char* reader;  // leaves the reader's pid in $r and the log's name in $log
  };
  const Row rows[] = {
      {"a FIFO", "exec 4<>\"$2\"; sleep 30 <&4 >/dev/null 2>&1 & r=$!; exec 4<&-; log=\"$2\""},
      {"a process substitution", "exec 4> >(exec sleep 30 >/dev/null 2>&1); r=$!; log=/dev/fd/4"},
  };
  for (const Row& row : rows) {
    for (int sig : {SIGINT, SIGTERM}) {
      SCOPED_TRACE(std::string(row.name) + (sig == SIGINT ? ", Ctrl-C" : ", SIGTERM"));
      // The remote talks without end; the signal comes once the log is well behind.
      const std::string script = std::string(row.reader) +
                                 "; \"$0\" --log \"$log\" --line exec-raw:yes send \"$1\" "
                                 ">/dev/null & p=$!; sleep 3; kill -" +
                                 std::to_string(sig) + " $p; wait $p; s=$?; kill $r; exit $s";
      testsupport::ChildResult r = Bash(script, {big_, fifo_});
      EXPECT_FALSE(r.timed_out);
      EXPECT_LT(r.seconds, 20) << "ended soon after the signal";
      EXPECT_EQ(r.status, 128 + sig) << r.err;
      EXPECT_LE(Count(r.err, "mirravane: the log stopped: "), 1u) << "said once: " << r.err;
      EXPECT_EQ(Count(r.err, "mirravane: \n"), 0u) << r.err;
      const std::string stopped = sig == SIGINT ? "mirravane: upload cancelled after "
                                                : "mirravane: stopped by SIGTERM after ";
      EXPECT_NE(r.err.find(stopped), std::string::npos) << r.err;
    }
  }
}

TEST_F(LogReaderTest, AReaderThatFallsBehindStopsTheLogWithOneLineAndTheUploadGoesOn) {
  // A reader that never reads, a remote that answers every byte of a 2 MiB upload: the log
  // falls more than its backlog behind, says so once, and the upload ends as it would have.
  const std::string two = dir_ + "/two.txt";
  std::ofstream(two) << std::string(2 << 20, 't');
  const std::string script =
      "exec 4<>\"$2\"; sleep 30 <&4 >/dev/null 2>&1 & r=$!; exec 4<&-; "
      "\"$0\" --log \"$2\" --line exec-raw:cat send \"$1\" >/dev/null; s=$?; kill $r; exit $s";
  testsupport::ChildResult r = Bash(script, {two, fifo_});
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.err, "mirravane: the log stopped: " + fifo_ +
                       ": its reader fell more than 1 MiB behind\n"
                       "mirravane: sent 2097152 bytes of " +
                       two + "\n");
}

}  // namespace
}  // namespace hosttest
