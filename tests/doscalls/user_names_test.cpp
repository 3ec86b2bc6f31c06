// user_names_test.cpp - names as a person writes and reads them on Linux, onto the platform's
// names and back: Os2PathFromUser and Os2PathToUser.
//
// Tables against real working directories and a HOME of the test's own in a temporary tree;
// patterns as in path_fixture.h ({T} the tree, {t} the tree on C:). HOME is put back after.
#include "path_fixture.h"

#include <cstring>

namespace pathtest {
namespace {

class UserNameTest : public PathTest {
 protected:
  void SetUp() override {
    PathTest::SetUp();
    if (const char* home = std::getenv("HOME")) saved_home_ = home;
    MakeDir("home/sub");
    MakeDir("data/files");
  }
  void TearDown() override {
    if (saved_home_)
      setenv("HOME", saved_home_->c_str(), 1);
    else
      unsetenv("HOME");
    PathTest::TearDown();
  }
  // nullptr leaves HOME unset.
  void UseHome(const char* pattern) {
    if (pattern == nullptr)
      unsetenv("HOME");
    else
      setenv("HOME", Expand(pattern).c_str(), 1);
  }

 private:
  std::optional<std::string> saved_home_;
};

constexpr const char* kData = "D:={T}/data";
constexpr const char* kHome = "{T}/home";

TEST_F(UserNameTest, TypedLinuxNamesBecomePlatformNames) {
  struct Row {
    const char* typed;
    const char* base;  // the platform folder; nullptr: the working directory
    const char* os2;   // the result, or nullptr with an error
    APIRET rc = NO_ERROR;
    const char* drives = kData;
    const char* cwd = "{T}";
    const char* home = kHome;
  } rows[] = {
      {"x.txt", nullptr, "{t}\\x.txt"},
      {"x.txt", "D:\\files", "D:\\files\\x.txt"},
      {"./a/./b/", "D:\\files", "D:\\files\\a\\b"},
      {"../x", "D:\\files", "D:\\x"},
      {"..", "D:\\", "{t}"},  // above a drive's root: the drive that holds the folder above
      {"../..", "D:\\files", "{t}"},
      {"..", "D:\\", nullptr, ERROR_PATH_NOT_FOUND, "C:=;D:={T}/data"},  // none holds it
      {"/", "D:\\files", "C:\\"},
      {"/..", "D:\\files", "C:\\"},
      {"///etc//x/.", "D:\\files", "C:\\etc\\x"},
      {"{T}/data/files/n", nullptr, "D:\\files\\n"},  // the drive with the longest folder
      {"~", "D:\\files", "{t}\\home"},
      {"~/", "D:\\files", "{t}\\home"},
      {"~/sub/../n.txt", "D:\\files", "{t}\\home\\n.txt"},
      {"~", nullptr, "D:\\", NO_ERROR, "D:={T}/home"},
      {"~", nullptr, "C:\\", NO_ERROR, kData, "{T}", "/"},
      {"~", nullptr, "{t}\\home", NO_ERROR, kData, "{T}", "{T}/home//"},
      {"~bob/x", nullptr, "{t}\\~bob\\x"},  // "~name" is a name like any other
      {"a~/x", nullptr, "{t}\\a~\\x"},
      {"~/x", nullptr, nullptr, ERROR_ENVVAR_NOT_FOUND, kData, "{T}", nullptr},
      {"~", nullptr, nullptr, ERROR_ENVVAR_NOT_FOUND, kData, "{T}", ""},
      {"~", nullptr, nullptr, ERROR_ENVVAR_NOT_FOUND, kData, "{T}", "relative/home"},
      {"/x", nullptr, "C:\\x", NO_ERROR, kData, "{T}", nullptr},  // HOME only matters for "~"
      {"~", nullptr, nullptr, ERROR_PATH_NOT_FOUND, "C:=;D:={T}/data"},  // HOME on no drive
      {"a\\b", nullptr, nullptr, ERROR_INVALID_NAME},
      {"D:\\files", nullptr, nullptr, ERROR_INVALID_NAME},
      {"", nullptr, nullptr, ERROR_INVALID_NAME},
      {"/etc", nullptr, nullptr, ERROR_PATH_NOT_FOUND, "C:={T}/c"},
      // A relative name needs its base; an absolute one does not.
      {"x", nullptr, nullptr, ERROR_PATH_NOT_FOUND, "C:={T}/data", "{T}"},
      {"x", "Q:\\", nullptr, ERROR_PATH_NOT_FOUND},
      {"/x", "Q:\\", "C:\\x"},
      {"x", "files", "D:\\files\\x", NO_ERROR, kData, "{T}/data"},  // a relative base
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.typed) + " in " + (row.base ? row.base : "(cwd)") + " with " +
                 row.drives + " HOME=" + (row.home ? row.home : "(unset)"));
    UseDrives(row.drives);
    ChangeDir(row.cwd);
    UseHome(row.home);
    char out[CCHMAXPATH];
    std::memset(out, '#', sizeof out);
    const std::string typed = Expand(row.typed);
    const std::string base = row.base ? Expand(row.base) : "";
    APIRET rc = Os2PathFromUser(typed.c_str(), row.base ? base.c_str() : nullptr, out, sizeof out);
    EXPECT_EQ(rc, row.rc);
    if (rc == NO_ERROR) {
      EXPECT_EQ(std::string(out), Expand(row.os2 ? row.os2 : "(an error)"));
    } else {
      EXPECT_EQ(out[0], '#') << "nothing written on an error";
    }
  }
}

TEST_F(UserNameTest, PlatformNamesAreShownAsLinuxNamesWithTheHomeFolderAsTilde) {
  struct Row {
    const char* os2;
    const char* shown;  // nullptr with an error
    APIRET rc = NO_ERROR;
    const char* home = kHome;
    const char* drives = kData;
  } rows[] = {
      {"{t}\\home\\sub\\up.txt", "~/sub/up.txt"},
      {"{t}\\home", "~"},
      {"{t}\\home\\", "~"},
      {"{t}\\homely", "{T}/homely"},  // the same letters, another folder
      {"{t}", "{T}"},
      {"C:\\", "/"},
      {"D:\\files\\", "{T}/data/files"},
      {"D:\\files\\..\\..", "{T}/data"},  // lexical, and never above the drive
      {"files", "{T}/files"},             // relative to the working directory
      {"D:\\x", "~/x", NO_ERROR, "{T}/data"},
      {"D:\\", "~", NO_ERROR, "{T}/data/"},
      {"C:\\x", "/x", NO_ERROR, "/"},  // HOME=/ abbreviates nothing
      {"{t}\\home\\x", "{T}/home/x", NO_ERROR, nullptr},
      {"{t}\\home\\x", "{T}/home/x", NO_ERROR, "home"},
      {"Q:\\x", nullptr, ERROR_PATH_NOT_FOUND},
      {"", nullptr, ERROR_INVALID_NAME},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.os2) + " HOME=" + (row.home ? row.home : "(unset)"));
    UseDrives(row.drives);
    ChangeDir("{T}");
    UseHome(row.home);
    char out[PATH_MAX];
    std::memset(out, '#', sizeof out);
    APIRET rc = Os2PathToUser(Expand(row.os2).c_str(), out, sizeof out);
    EXPECT_EQ(rc, row.rc);
    if (rc == NO_ERROR) {
      EXPECT_EQ(std::string(out), Expand(row.shown ? row.shown : "(an error)"));
    } else {
      EXPECT_EQ(out[0], '#') << "nothing written on an error";
    }
  }
}

TEST_F(UserNameTest, LimitsAndBuffers) {
  UseDrives(kData);
  ChangeDir("{T}");
  UseHome(kHome);
  char out[PATH_MAX];
  // The platform's limit counts: 259 characters fit, 260 do not, nor a component of 256.
  const std::string a200 = "/" + std::string(200, 'a');
  EXPECT_EQ(Os2PathFromUser((a200 + "/" + std::string(55, 'b')).c_str(), nullptr, out, CCHMAXPATH),
            NO_ERROR);
  EXPECT_EQ(std::strlen(out), 259u);
  EXPECT_EQ(Os2PathFromUser((a200 + "/" + std::string(56, 'b')).c_str(), nullptr, out, CCHMAXPATH),
            ERROR_FILENAME_EXCED_RANGE);
  EXPECT_EQ(Os2PathFromUser(("/" + std::string(256, 'c')).c_str(), nullptr, out, CCHMAXPATH),
            ERROR_FILENAME_EXCED_RANGE);
  // A long Linux name may stand for a short platform one; what Linux cannot take is refused.
  const std::string long_linux = Expand("{T}/data/") + std::string(240, 'd') + "/../x";
  EXPECT_EQ(Os2PathFromUser(long_linux.c_str(), nullptr, out, CCHMAXPATH), NO_ERROR);
  EXPECT_STREQ(out, "D:\\x");
  EXPECT_EQ(Os2PathFromUser(("/" + std::string(PATH_MAX, 'e')).c_str(), nullptr, out, CCHMAXPATH),
            ERROR_FILENAME_EXCED_RANGE);

  struct {
    bool to_user;
    const char* input;
    std::size_t length;  // of the result
  } rows[] = {{true, "{t}\\home\\sub", 5}, {false, "~/sub", 0}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.input);
    const std::string input = Expand(row.input);
    const std::size_t length = row.length != 0 ? row.length : Expand("{t}\\home\\sub").size();
    auto call = [&](char* buffer, ULONG cb) {
      return row.to_user ? Os2PathToUser(input.c_str(), buffer, cb)
                         : Os2PathFromUser(input.c_str(), nullptr, buffer, cb);
    };
    std::memset(out, '#', sizeof out);
    EXPECT_EQ(call(out, static_cast<ULONG>(length)), ERROR_BUFFER_OVERFLOW);
    EXPECT_EQ(out[0], '#');
    EXPECT_EQ(call(out, static_cast<ULONG>(length + 1)), NO_ERROR);
    EXPECT_EQ(std::strlen(out), length);
    EXPECT_EQ(call(nullptr, 32), ERROR_INVALID_PARAMETER);
  }
  EXPECT_EQ(Os2PathToUser(nullptr, out, sizeof out), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(Os2PathFromUser(nullptr, nullptr, out, sizeof out), ERROR_INVALID_PARAMETER);
}

}  // namespace
}  // namespace pathtest
