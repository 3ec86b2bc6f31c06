// examples_test.cpp - the scripts in examples/ against the real programs they are written for,
// each on a real exec: line through LineScriptSession: the fake login prompt and its shell,
// /usr/bin/python3 -i, the fake boot loader, gforth.
//
// What the remote sends goes to a file, what the script prints to another; both are read back.
// The scripts' own time limits are generous, so a busy machine slows them and fails nothing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "line/unique_fd.h"
#include "script/line_script_session.h"
#include "script/script_engine.h"

namespace mirravane {
namespace {

using ::testing::HasSubstr;

std::string Example(const std::string& name) {
  return std::string(MIRRAVANE_SOURCE_DIR) + "/examples/" + name;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct ExampleRun {
  ScriptOutcome outcome;
  std::string shown;    // what the remote sent
  std::string printed;  // what the script printed
  std::vector<std::string> logged;
};

// Runs the example script on the line, with what arrives and what is printed in files.
ExampleRun RunExample(const std::string& line_text, const std::string& script,
                      const std::vector<std::string>& args) {
  ExampleRun run;
  std::string error;
  auto choice = ParseLineChoice(line_text, {}, &error);
  EXPECT_TRUE(choice) << error;
  auto line = choice ? OpenLine(*choice, &error) : nullptr;
  EXPECT_TRUE(line) << error;
  if (!line) return run;
  const std::filesystem::path folder = std::filesystem::current_path() / "examples-test";
  std::filesystem::create_directories(folder);
  const std::string shown = (folder / "shown").string(), printed = (folder / "printed").string();
  UniqueFd shown_fd(open(shown.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  UniqueFd printed_fd(open(printed.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  LineScriptOptions options;
  options.output_fd = shown_fd.get();
  options.print_fd = printed_fd.get();
  options.log = [&](std::string_view text) { run.logged.emplace_back(text); };
  LineScriptSession session(*line, options);
  run.outcome = RunScriptFile(Example(script), args, session);
  run.shown = ReadAll(shown);
  run.printed = ReadAll(printed);
  return run;
}

TEST(ScriptExamples, RunAgainstTheirPrograms) {
  struct Case {
    const char* line;
    const char* script;
    std::vector<std::string> args;
    int status;
    const char* printed;
    const char* shown;  // a part of what the remote sent
  };
  const std::string login = "exec:sh " + Example("fake_login.sh");
  const std::string boot = "exec:sh " + Example("fake_bootloader.sh");
  const Case cases[] = {
      {login.c_str(),
       "shell_login.lua",
       {"guest", "secret"},
       0,
       "the system is Linux\n",
       "Welcome, guest."},
      {login.c_str(),
       "shell_login.lua",
       {"guest", "wrong"},
       2,
       "the console refused guest\n",
       "Login incorrect"},
      {"exec:/usr/bin/python3 -i",
       "python_repl.lua",
       {"12"},
       0,
       "12! = 479001600\n",
       "result 479001600"},
      {boot.c_str(),
       "boot_loader.lua",
       {"run netboot"},
       0,
       "bootcmd was: run distro_bootcmd\nbooting run netboot\n",
       "Hit any key to stop autoboot"},
      {boot.c_str(),
       "boot_loader.lua",
       {},
       0,
       "bootcmd was: run distro_bootcmd\nbooting run distro_bootcmd\n",
       "=> "},
      {"exec:gforth", "forth.lua", {"3", "-4"}, 0, "3^3 = 27\n-4^3 = -64\n", "Gforth"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.script) + " on " + c.line);
    const ExampleRun run = RunExample(c.line, c.script, c.args);
    EXPECT_EQ(run.outcome.status, c.status) << run.outcome.message << "\nshown:\n" << run.shown;
    EXPECT_EQ(run.printed, c.printed);
    EXPECT_THAT(run.shown, HasSubstr(c.shown));
  }
}

TEST(ScriptExamples, LoginLogsWhoLoggedIn) {
  const ExampleRun run =
      RunExample("exec:sh " + Example("fake_login.sh"), "shell_login.lua", {"guest", "secret"});
  EXPECT_THAT(run.logged, ::testing::ElementsAre("logged in as guest"));
  EXPECT_THAT(run.shown, ::testing::Not(HasSubstr("secret"))) << "the password is not echoed";
}

}  // namespace
}  // namespace mirravane
