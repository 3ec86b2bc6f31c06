// file_dialog_fixture.h - a test's file dialog: a temporary tree as drive D:, a headless person.
//
// Every test gets a fresh folder tree mapped as D: (OS2_DRIVES) and made the working directory,
// and a headless driver whose failures are recorded and fail the test. Look() queues a step
// that writes down what the dialog shows at that moment; Open() runs WinFileDlg to its end.
// The working directory, OS2_DRIVES and the window system are put back afterwards.
#pragma once

#include <gtest/gtest.h>
#include <os2.h>
#include <os2ext.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "file_dialog_view.h"
#include "window_system_test.h"

namespace pmctls_test {

namespace fs = std::filesystem;

// What the person saw at one step.
struct Seen {
  bool open = false;
  std::string title, folder, filter, count, message, name, selected;
  std::vector<std::string> rows;
  bool list_focused = false;
};

struct Result {
  HWND hwnd = NULLHANDLE;
  LONG lReturn = 0;
  LONG lSRC = 0;
  std::string full;  // szFullFile afterwards
};

class FileDialogTest : public testsupport::HeadlessWindowTest {
 protected:
  void SetUp() override {
    HeadlessWindowTest::SetUp();
    saved_cwd_ = fs::current_path();
    if (const char* drives = std::getenv(OS2_DRIVES_VARIABLE)) saved_drives_ = drives;
    std::string pattern = (fs::temp_directory_path() / "pmctls-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = fs::canonical(pattern).string();
    setenv(OS2_DRIVES_VARIABLE, ("D:=" + root_).c_str(), 1);
    fs::current_path(root_);
  }

  void TearDown() override {
    EXPECT_EQ(driver_->pending_steps(), 0u) << "steps left unused";
    HeadlessWindowTest::TearDown();
    fs::current_path(saved_cwd_);
    if (saved_drives_)
      setenv(OS2_DRIVES_VARIABLE, saved_drives_->c_str(), 1);
    else
      unsetenv(OS2_DRIVES_VARIABLE);
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  // The usual tree: two folders, a link to one, files of three kinds, hidden entries, and
  // names the dialog must not offer (a backslash in the name, a dangling link).
  void MakeTree() {
    MakeDir("docs");
    MakeFile("docs/x.txt");
    MakeFile("docs/notes.md");
    MakeDir("src");
    MakeDir(".config");
    MakeFile("a.txt");
    MakeFile("b.TXT");
    MakeFile("c.log");
    MakeFile(".hidden.txt");
    MakeFile("back\\slash.txt");
    fs::create_directory_symlink(root_ + "/docs", root_ + "/link-to-docs");
    fs::create_symlink(root_ + "/nowhere", root_ + "/dangling.txt");
  }
  void MakeDir(const std::string& relative) { fs::create_directories(root_ + "/" + relative); }
  void MakeFile(const std::string& relative) { std::ofstream(root_ + "/" + relative) << "x\n"; }

  // The tree's folder on drive C: (the Linux root), in the platform's syntax.
  std::string OnDriveC() const {
    std::string name = "C:" + root_;
    for (char& c : name) c = c == '/' ? '\\' : c;
    return name;
  }

  void Look() {
    driver_->Do([this](os2::headless::Driver& d) {
      os2::pmctls::FileDialogView v(d);
      Seen s;
      s.open = v.IsOpen();
      s.title = v.Title();
      s.folder = v.Folder();
      s.filter = v.Filter();
      s.count = v.Count();
      s.message = v.Message();
      s.name = v.Name();
      s.selected = v.Selected();
      s.rows = v.Rows();
      s.list_focused = v.ListFocused();
      seen_.push_back(std::move(s));
    });
  }
  void Keys(const std::vector<USHORT>& keys) {
    for (USHORT vk : keys) driver_->Key(vk);
  }
  // Characters typed wherever the focus is.
  void TypeKeys(const std::string& text) {
    for (char c : text)
      driver_->Send(os2::present::InputEvent::Char(static_cast<unsigned char>(c)));
  }

  Result Open(const std::string& start, ULONG fl = FDS_OPEN_DIALOG | FDS_CENTER,
              const char* title = "File to send") {
    std::memset(&fd_, 0, sizeof fd_);
    fd_.cbSize = sizeof fd_;
    fd_.fl = fl;
    fd_.pszTitle = const_cast<PSZ>(title);
    std::strncpy(fd_.szFullFile, start.c_str(), CCHMAXPATH - 1);
    Result r;
    r.hwnd = WinFileDlg(HWND_DESKTOP, HWND_DESKTOP, &fd_);
    r.lReturn = fd_.lReturn;
    r.lSRC = fd_.lSRC;
    r.full = fd_.szFullFile;
    return r;
  }

  std::string root_;
  FILEDLG fd_{};
  std::vector<Seen> seen_;

 private:
  fs::path saved_cwd_;
  std::optional<std::string> saved_drives_;
};

}  // namespace pmctls_test
