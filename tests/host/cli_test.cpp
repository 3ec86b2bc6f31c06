// cli_test.cpp - mirravane as a user meets it on the command line: help, identity, errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "host_process.h"

namespace hosttest {
namespace {

TEST(Cli, HelpTellsTheCommandsAndExitsZero) {
  Result r = RunHost({"--help"});
  EXPECT_EQ(r.status, 0);
  for (const char* word : {"info", "custom", "send", "setup", "--pip", "--line", "USER_INI"})
    EXPECT_NE(r.out.find(word), std::string::npos) << word;
}

TEST(Cli, InfoShowsThePluginsIdentity) {
  Result r = RunHost({"info"}, {"USER_INI=/nonexistent/user.ini"});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* line :
       {"module         PIPASCII", "module text    Plug in Ascii Upload Protocol",
        "name           ASCII", "description    Upload of ASCII files", "custom button  Hello",
        "auto upload    FE FF 55 50", "type           1", "flags          0x4431",
        "exports        pipCustom@1 pipSend@2 pipIntro@3 pipSetup@4 pipInit@5 pipReceive@6 "
        "pipCleanup@7"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
}

TEST(Cli, ErrorsAreOneLineWithNonZeroStatus) {
  std::string not_a_library = std::string(MIRRAVANE_BINARY_DIR) + "/not-a-library.so";
  std::ofstream(not_a_library) << "plain text\n";
  struct Row {
    std::vector<std::string> args;
    const char* message;
  };
  const Row rows[] = {
      {{"frobnicate"}, "mirravane: unknown command frobnicate (see --help)\n"},
      {{"--bogus"}, "mirravane: unknown option --bogus (see --help)\n"},
      {{"--pip"}, "mirravane: --pip needs a value\n"},
      {{"--pip", "/nonexistent/pip.so", "info"},
       "mirravane: plug-in /nonexistent/pip.so: No such file or directory\n"},
      {{"--pip", std::string(MIRRAVANE_PLUGIN_DIR) + "/../../tests/host/badpip.so", "info"},
       "no entry point pipCustom (ordinal 1)\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args[0]);
    Result r = RunHost(row.args);
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find(row.message), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
  Result r = RunHost({"--pip", not_a_library, "info"});
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("mirravane: plug-in " + not_a_library + ": "), std::string::npos) << r.err;
}

}  // namespace
}  // namespace hosttest
