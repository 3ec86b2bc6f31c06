// path_fixture.h - a temporary folder tree for path tests, with the working directory and
// OS2_DRIVES under the test's control and put back afterwards.
//
// Expected names in tables are patterns: {T} is the tree's Linux folder, {t} the same folder as
// the platform shows it on drive C: when C: is the Linux root. The tree is removed at the end,
// after permissions a test took away have been given back.
#pragma once

#include <gtest/gtest.h>

#include <os2ext.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include <unistd.h>

namespace pathtest {

namespace fs = std::filesystem;

class PathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_cwd_ = fs::current_path();
    if (const char* drives = std::getenv(OS2_DRIVES_VARIABLE)) saved_drives_ = drives;
    std::string pattern = (fs::temp_directory_path() / "doscalls-paths-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = fs::canonical(pattern).string();  // the working directory reads back canonical
  }

  void TearDown() override {
    fs::current_path(saved_cwd_);
    if (saved_drives_) {
      setenv(OS2_DRIVES_VARIABLE, saved_drives_->c_str(), 1);
    } else {
      unsetenv(OS2_DRIVES_VARIABLE);
    }
    std::error_code ignored;
    for (const auto& entry : fs::recursive_directory_iterator(root_, ignored)) {
      fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(root_, ignored);
  }

  std::string Expand(std::string_view pattern) const {
    std::string backslashed = "C:" + root_;
    for (char& c : backslashed) c = c == '/' ? '\\' : c;
    std::string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
      if (pattern.substr(i, 3) == "{T}") {
        out += root_;
        i += 2;
      } else if (pattern.substr(i, 3) == "{t}") {
        out += backslashed;
        i += 2;
      } else {
        out += pattern[i];
      }
    }
    return out;
  }

  // nullptr leaves OS2_DRIVES unset (C: is the root, nothing else mapped).
  void UseDrives(const char* pattern) {
    if (pattern == nullptr) {
      unsetenv(OS2_DRIVES_VARIABLE);
    } else {
      setenv(OS2_DRIVES_VARIABLE, Expand(pattern).c_str(), 1);
    }
  }

  void ChangeDir(const char* pattern) { fs::current_path(Expand(pattern)); }

  void MakeDir(const std::string& relative) { fs::create_directories(root_ + "/" + relative); }

  void MakeFile(const std::string& relative, std::size_t size) {
    std::ofstream(root_ + "/" + relative, std::ios::binary) << std::string(size, 'x');
  }

  std::string root_;

 private:
  fs::path saved_cwd_;
  std::optional<std::string> saved_drives_;
};

}  // namespace pathtest
