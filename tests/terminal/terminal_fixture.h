// terminal_fixture.h - a temporary folder, the real mirravane started in it under tmux, and
// what the tests read back: rows of the screen, the status line, files the remote side wrote.
//
// Remote sides are small shell scripts run as exec: lines; where a test needs something to
// arrive at a chosen moment, the script waits for a file the test creates, so no test depends
// on how fast the machine is. Every wait is bounded.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tmux_session.h"

namespace terminaltest {

class TerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/mirravane-tty-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string plugin_dir_;  // MIRRAVANE_PLUGIN_DIR for the program; "" for the build's

  // The program in the pane, then the terminal's state once it has quit. Its profile, its
  // home and configuration folder (so no user's configuration file applies) and the lock files
  // of devices it opens are the test's.
  std::string Command(const std::string& args) {
    return "cd " + dir_ + " && " + Environment() + MIRRAVANE_BIN_DIR + "/mirravane " + args +
           "; echo EXIT=$?; stty -a | tr ' ' '\\n' | grep -x -e echo -e icanon";
  }
  // The environment every mirravane a test starts runs in, as a prefix for the shell.
  std::string Environment() const {
    return "env -u MIRRAVANE_CONFIG HOME=" + dir_ + " XDG_CONFIG_HOME=" + dir_ +
           "/.config USER_INI=" + dir_ + "/user.ini MIRRAVANE_LOCK_DIR=" + dir_ + " " +
           (plugin_dir_.empty() ? "" : "MIRRAVANE_PLUGIN_DIR=" + plugin_dir_ + " ");
  }
  // From now on the program finds the two upload plug-ins alone, whatever else the build's
  // plug-in folder holds (a test of the protocol list, laid out by what it lists).
  void OnlyUploadPlugins() {
    plugin_dir_ = dir_ + "/plugins";
    std::filesystem::create_directory(plugin_dir_);
    for (const char* module : {"pipascii.so", "pipline.so"})
      std::filesystem::create_symlink(std::string(MIRRAVANE_PLUGIN_DIR) + "/" + module,
                                      plugin_dir_ + "/" + module);
  }
  // An executable script in the folder; returns its path.
  std::string Script(const std::string& name, const std::string& body) {
    std::string path = dir_ + "/" + name;
    std::ofstream(path) << "#!/bin/sh\n" << body;
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
  }
  void Touch(const std::string& name) { std::ofstream(dir_ + "/" + name) << ""; }
  std::string Read(const std::string& name) {
    std::ifstream in(dir_ + "/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Waits until the file holds want (a remote writing what it got).
  bool WaitForFile(const std::string& name, const std::string& want) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
      if (Read(name) == want) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return Read(name) == want;
  }
  bool Exists(const std::string& name) { return std::filesystem::exists(dir_ + "/" + name); }
  bool WaitForExists(const std::string& name) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until && !Exists(name))
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return Exists(name);
  }
  std::string Profile() { return Read("user.ini"); }

  std::string dir_;
};

inline std::vector<std::string> Rows(const std::string& screen) {
  std::vector<std::string> rows;
  std::istringstream in(screen);
  for (std::string line; std::getline(in, line);) rows.push_back(line);
  return rows;
}

// Which row of the screen shows `text`, -1 when none.
inline int RowOf(const std::string& screen, const std::string& text) {
  std::vector<std::string> rows = Rows(screen);
  for (std::size_t r = 0; r < rows.size(); ++r)
    if (rows[r].find(text) != std::string::npos) return static_cast<int>(r);
  return -1;
}

// The last row of the screen: the status line, without the blank it starts with.
inline std::string StatusLine(const std::string& screen) {
  std::vector<std::string> rows = Rows(screen);
  std::string last = rows.empty() ? "" : rows.back();
  std::size_t start = last.find_first_not_of(' ');
  return start == std::string::npos ? "" : last.substr(start);
}

}  // namespace terminaltest
