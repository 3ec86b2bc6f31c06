// own_home.h - a temporary world of the program's own for one test: home folder, configuration
// folder, user profile, configuration file, lock folder and working folder, none of them the
// user's. The real mirravane runs in it as a child, from the working folder, as a user would.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "child_run.h"

namespace hosttest {

class OwnHome : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/mirravane-home-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    for (const char* sub : {"/home", "/xdg", "/locks", "/work"})
      std::filesystem::create_directory(dir_ + sub);
    ini_ = dir_ + "/user.ini";
    config_ = dir_ + "/config";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::vector<std::string> Env() const {
    return {"HOME=" + dir_ + "/home", "XDG_CONFIG_HOME=" + dir_ + "/xdg", "USER_INI=" + ini_,
            "MIRRAVANE_CONFIG=" + config_, "MIRRAVANE_LOCK_DIR=" + dir_ + "/locks"};
  }

  // mirravane ARGS in the working folder; shell, when given, is a redirection or the like
  // that the shell applies to it ("> /dev/full").
  testsupport::ChildResult Run(const std::vector<std::string>& args, std::string shell = "",
                               std::vector<std::string> env = {}) const {
    testsupport::ChildOptions run;
    run.args = {"-c", "cd \"$1\" && shift && exec \"$@\" " + shell, "sh", Work(),
                testsupport::HostProgram()};
    run.args.insert(run.args.end(), args.begin(), args.end());
    run.env = Env();
    run.env.insert(run.env.end(), env.begin(), env.end());
    run.timeout_s = 30;
    return testsupport::RunChild("/bin/sh", run);
  }

  std::string Work() const { return dir_ + "/work"; }
  // A file in the working folder.
  std::string File(const std::string& name, const std::string& content) const {
    const std::string path = Work() + "/" + name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string Profile() const { return Read(ini_); }
  bool ProfileExists() const { return std::filesystem::exists(ini_); }

  std::string dir_, ini_, config_;
};

// Every line of text fits 80 columns (UTF-8 characters, not bytes) and holds no control
// character a terminal would act on.
inline void ExpectTerminalSafeLines(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = std::min(text.find('\n', at), text.size());
    std::string_view line = text.substr(at, end - at);
    std::size_t columns = 0;
    for (char c : line) {
      auto b = static_cast<unsigned char>(c);
      if ((b & 0xC0) != 0x80) ++columns;
      EXPECT_FALSE(b < 0x20 || b == 0x7F) << "control byte " << int(b) << " in: " << line;
    }
    EXPECT_LE(columns, 80u) << line;
    at = end + 1;
  }
}

}  // namespace hosttest
