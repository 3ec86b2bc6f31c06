// file_dialog_fixture.h - a test's file dialog: a temporary tree as drive D:, a headless person.
//
// Every test gets a fresh folder tree mapped as D: (OS2_DRIVES) and made the working directory,
// a home folder of its own beside it (HOME, reached through C:, the Linux root), and a headless
// driver whose failures are recorded and fail the test. Look() queues a step that writes down
// what the dialog shows at that moment; Open() runs WinFileDlg to its end. Expected names are
// patterns (Expand): {T} the tree's Linux folder, {H} the home folder, {t} and {h} the same
// folders as the platform names them on C:. The working directory, OS2_DRIVES, HOME and the
// window system are put back afterwards.
#pragma once

#include <gtest/gtest.h>
#include <os2.h>
#include <os2ext.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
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
    if (const char* home = std::getenv("HOME")) saved_home_ = home;
    pattern = (fs::temp_directory_path() / "pmctls-home-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    home_ = fs::canonical(pattern).string();
    setenv("HOME", home_.c_str(), 1);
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
    if (saved_home_)
      setenv("HOME", saved_home_->c_str(), 1);
    else
      unsetenv("HOME");
    std::error_code ignored;
    fs::remove_all(root_, ignored);
    fs::remove_all(home_, ignored);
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
  // A file whose text is its own name, so a test can tell which file a name opened.
  void MakeFile(const std::string& relative) { std::ofstream(root_ + "/" + relative) << relative; }
  void MakeHomeFile(const std::string& relative) {
    fs::create_directories(fs::path(home_ + "/" + relative).parent_path());
    std::ofstream(home_ + "/" + relative) << relative;
  }

  // The tree's folder on drive C: (the Linux root), in the platform's syntax.
  std::string OnDriveC() const { return OnC(root_); }

  std::string Expand(std::string_view pattern) const {
    std::string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
      std::string_view key = pattern.substr(i, 3);
      if (key == "{T}" || key == "{H}" || key == "{t}" || key == "{h}") {
        const std::string& folder = key[1] == 'T' || key[1] == 't' ? root_ : home_;
        out += key[1] == 'T' || key[1] == 'H' ? folder : OnC(folder);
        i += 2;
      } else {
        out += pattern[i];
      }
    }
    return out;
  }

  // What a platform name stands for on Linux: a file's text, as MakeFile wrote it.
  static std::string Contents(const std::string& os2_name) {
    char linux_name[PATH_MAX];
    if (Os2PathToLinux(os2_name.c_str(), linux_name, sizeof linux_name) != NO_ERROR) return "?";
    std::ifstream in(linux_name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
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
  std::string home_;
  FILEDLG fd_{};
  std::vector<Seen> seen_;

 private:
  static std::string OnC(std::string name) {
    for (char& c : name) c = c == '/' ? '\\' : c;
    return "C:" + name;
  }

  fs::path saved_cwd_;
  std::optional<std::string> saved_drives_;
  std::optional<std::string> saved_home_;
};

}  // namespace pmctls_test
