// profile_fixture.h - a temporary folder holding the user profile for one test.
//
// USER_INI points into a fresh folder for the test's duration; HOME, XDG_CONFIG_HOME and
// USER_INI are restored afterwards, and the folder is removed. Helpers read and write whole
// files and call the Prf* functions with std::string values, so a value's bytes are exact.
#ifndef TESTS_PMSHAPI_PROFILE_FIXTURE_H
#define TESTS_PMSHAPI_PROFILE_FIXTURE_H

#include <os2.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

class ProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (std::size_t i = 0; i < kVars.size(); ++i) {
      const char* value = std::getenv(kVars[i]);
      saved_[i] = value ? std::optional<std::string>(value) : std::nullopt;
    }
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/pmshapi-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    unsetenv("XDG_CONFIG_HOME");
    setenv("USER_INI", Ini().c_str(), 1);
  }

  void TearDown() override {
    for (std::size_t i = 0; i < kVars.size(); ++i) {
      if (saved_[i]) {
        setenv(kVars[i], saved_[i]->c_str(), 1);
      } else {
        unsetenv(kVars[i]);
      }
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  std::string Ini() const { return dir_ + "/user.ini"; }

  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  static void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  }

  // File names in the test's folder.
  std::set<std::string> Listing() const {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) {
      names.insert(e.path().filename().string());
    }
    return names;
  }

  static BOOL Write(const std::string& app, const std::string& key, const std::string& value) {
    return PrfWriteProfileData(HINI_USERPROFILE, app.c_str(), key.c_str(),
                               const_cast<char*>(value.data()), static_cast<ULONG>(value.size()));
  }

  // The whole value (or name list for a null name), or nullopt when the query is FALSE.
  static std::optional<std::string> Query(const char* app, const char* key) {
    ULONG size = 0;
    if (!PrfQueryProfileSize(HINI_USERPROFILE, app, key, &size)) return std::nullopt;
    std::string out(size, '\0');
    ULONG length = size;
    if (!PrfQueryProfileData(HINI_USERPROFILE, app, key, out.data(), &length)) return std::nullopt;
    EXPECT_EQ(length, size);
    return out;
  }
  static std::optional<std::string> Query(const std::string& app, const std::string& key) {
    return Query(app.c_str(), key.c_str());
  }

  std::string dir_;

 private:
  static constexpr std::array<const char*, 3> kVars = {"USER_INI", "XDG_CONFIG_HOME", "HOME"};
  std::array<std::optional<std::string>, 3> saved_;
};

#endif  // TESTS_PMSHAPI_PROFILE_FIXTURE_H
