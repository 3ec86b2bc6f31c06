// hermetic_home_test.cpp - the test world every test program runs in: the user's home is
// never the one the program sees, and the helpers that start it refuse if it were.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "child_run.h"
#include "hermetic_home.h"

namespace {

std::string RealHome() {
  const passwd* pw = getpwuid(getuid());
  return pw != nullptr && pw->pw_dir != nullptr ? pw->pw_dir : "";
}

TEST(HermeticHomeTest, TheProgramSeesTheTestsHomeAndNothingOfTheUsers) {
  const std::string root = testsupport::HermeticRoot();
  ASSERT_FALSE(root.empty());
  EXPECT_EQ(std::string(std::getenv("HOME")), root + "/home");
  EXPECT_EQ(std::string(std::getenv("XDG_CONFIG_HOME")), root + "/home/.config");
  EXPECT_EQ(std::string(std::getenv("MIRRAVANE_LOCK_DIR")), root + "/locks");
  for (const char* name : {"USER_INI", "MIRRAVANE_CONFIG", "OS2_DRIVES"})
    EXPECT_EQ(std::getenv(name), nullptr) << name;
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(std::string(cwd), root + "/work");

  // The program itself says where its profile is: inside the test's home.
  testsupport::ChildOptions run;
  run.args = {"info"};
  const testsupport::ChildResult r = testsupport::RunChild(testsupport::HostProgram(), run);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ((r.out + r.err).find(RealHome() + "/.config"), std::string::npos) << r.out;
}

TEST(HermeticHomeDeathTest, StartingTheProgramWithTheUsersHomeIsRefused) {
  const std::string real = RealHome();
  if (real.empty() || real == "/") GTEST_SKIP() << "this user has no home of its own";
  struct Row {
    const char* variable;
    std::string value;
    const char* said;
  };
  const Row rows[] = {{"HOME", real, "HOME is the user's own home"},
                      {"XDG_CONFIG_HOME", real + "/.config", "XDG_CONFIG_HOME is in the user's"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.variable);
    EXPECT_EXIT(
        {
          setenv(row.variable, row.value.c_str(), 1);
          testsupport::ChildOptions run;
          run.args = {"--version"};
          testsupport::RunChild(testsupport::HostProgram(), run);
          std::_Exit(0);
        },
        ::testing::ExitedWithCode(3), row.said);
  }
}

}  // namespace
