// ask_filename_test.cpp - the file selection as the plug-in does it: the starting name it builds
// from a folder or name, the real file dialog a person answers, and the record it lives in.
// Drive C: is mapped to a temporary folder so names like C:\WORK are real.
#include "../../plugins/ascii/pipascii.cpp"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include <file_dialog_view.h>

#include "window_fixture.h"

namespace piptest {
namespace {

class AskFilenameTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    char tmpl[] = "/tmp/askfile-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    std::filesystem::create_directories(root_ + "/c/WORK/UP");
    std::filesystem::create_directories(root_ + "/e/DATA");
    std::ofstream(root_ + "/c/WORK/NOTES.TXT") << "notes\n";
    std::ofstream(root_ + "/c/WORK/OTHER.TXT") << "other\n";
    setenv("OS2_DRIVES", ("C:=" + root_ + "/c;E:=" + root_ + "/e").c_str(), 1);
    // The dialog shows Linux names, "~" for HOME: the test's own folder.
    if (const char* home = getenv("HOME")) old_home_ = home;
    setenv("HOME", root_.c_str(), 1);
    ASSERT_EQ(getcwd(old_cwd_, sizeof old_cwd_), old_cwd_);
    ASSERT_EQ(chdir((root_ + "/c/WORK").c_str()), 0);
  }
  void TearDown() override {
    EXPECT_EQ(chdir(old_cwd_), 0);
    unsetenv("OS2_DRIVES");
    if (old_home_.empty())
      unsetenv("HOME");
    else
      setenv("HOME", old_home_.c_str(), 1);
    std::filesystem::remove_all(root_);
    WindowTest::TearDown();
  }

  // Opens the dialog for `path`, notes the starting name it was given and what a person sees,
  // then leaves with Esc.
  PSZ OpenAndCancel(const std::string& path) {
    std::string copy = path;
    driver_->Do([this](os2::headless::Driver& d) {
      start_ = fdlg.szFullFile;
      os2::pmctls::FileDialogView view(d);
      folder_ = view.Folder();
      filter_ = view.Filter();
      title_ = view.Title();
    });
    driver_->Esc();
    return AskFilename((PSZ) "File to send", copy.data());
  }

  std::string root_;
  char old_cwd_[4096];
  std::string start_, folder_, filter_, title_, old_home_;
};

TEST_F(AskFilenameTest, StartingNamesFromFoldersNamesAndNothing) {
  struct Row {
    std::string path, start, folder, filter;  // folder: the folder line, a Linux name
  };
  const Row rows[] = {
      {"UP", "C:\\WORK\\UP\\*", "~/c/WORK/UP", "*"},
      {"NOTES.TXT", "C:\\WORK\\NOTES.TXT", "~/c/WORK", "*"},
      {"", "C:\\WORK\\\\*", "~/c/WORK", "*"},  // the folder, one backslash, then the filter
      {"E:\\DATA", "E:\\DATA\\*", "~/e/DATA", "*"},
      {"\\DATA", "\\DATA", "~/c", "*"},             // no such name: as it is, a name in the root
      {"/tmp", "C:\\WORK\\/tmp", "~/c/WORK", "*"},  // a forward slash first is relative
      {"C:UP", "C:UP\\*", "~/c/WORK/UP", "*"},      // a colon second counts as absolute
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(OpenAndCancel(row.path), nullptr) << "Esc chooses nothing";
    EXPECT_EQ(start_, row.start);
    EXPECT_EQ(folder_, row.folder);
    EXPECT_EQ(filter_, row.filter);
    EXPECT_EQ(title_, "File to send");
  }
}

TEST_F(AskFilenameTest, NamesThatDoNotFitStartInTheCurrentFolder) {
  struct Row {
    std::string path;
    bool kept;
  };
  std::string dir = "C:\\WORK\\";  // 8 characters
  const Row rows[] = {
      {"\\" + std::string(258, 'a'), true},   // 259 characters: fits
      {"\\" + std::string(259, 'a'), false},  // 260: does not
      {std::string(259 - dir.size(), 'b'), true},
      {std::string(260 - dir.size(), 'b'), false},
      {std::string(4096, 'c'), false},
      {"C:\\WORK\\UP" + std::string(0, 'x'), true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path.size());
    EXPECT_EQ(OpenAndCancel(row.path), nullptr);
    EXPECT_LT(start_.size(), static_cast<std::size_t>(CCHMAXPATH));
    if (row.kept)
      EXPECT_FALSE(start_.empty());
    else
      EXPECT_EQ(start_, "") << "started without a name";
    // A kept name shows its own folder: the root for the names that start with a backslash.
    std::string folder = "~/c/WORK";
    if (row.kept && row.path[0] == '\\') folder = "~/c";
    if (row.kept && row.path.find("UP") != std::string::npos) folder = "~/c/WORK/UP";
    EXPECT_EQ(folder_, folder);
  }
  // A folder whose name fits but not with "\*" and the NUL behind it starts without a name too.
  std::string deep = "C:\\WORK\\UP";
  std::filesystem::path linux_dir = root_ + "/c/WORK/UP";
  while (deep.size() < 258) {
    std::string part(std::min<std::size_t>(100, 258 - deep.size() - 1), 'd');
    deep += "\\" + part;
    linux_dir /= part;
  }
  std::filesystem::create_directories(linux_dir);
  ASSERT_EQ(deep.size(), 258u);  // 258 + "\\*" would need 261 bytes
  EXPECT_EQ(OpenAndCancel(deep), nullptr);
  EXPECT_EQ(start_, "");
}

TEST_F(AskFilenameTest, ChoosingAFileAndTheRecordItLivesIn) {
  driver_->Type(106, "NOTES.TXT");
  driver_->Enter();
  std::string up = "C:\\WORK";
  PSZ first = AskFilename((PSZ) "File to send", up.data());
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(first, "C:\\WORK\\NOTES.TXT");

  // The next call on this thread reuses the record: the first pointer now shows the second name.
  driver_->Type(106, "OTHER.TXT");
  driver_->Enter();
  PSZ second = AskFilename((PSZ) "File to send", up.data());
  EXPECT_EQ(second, first);
  EXPECT_STREQ(first, "C:\\WORK\\OTHER.TXT");

  // Another thread has a record of its own.
  const void* other = nullptr;
  std::thread([&] { other = &fdlg; }).join();
  EXPECT_NE(other, static_cast<const void*>(&fdlg));
}

}  // namespace
}  // namespace piptest
