// hostile_settings_test.cpp - what the plug-in does with settings and names no person would
// choose: stored delays at the ends of the 32-bit range, upload folders at and past the
// platform's name limit (one without a terminator at all), odd characters, and file names of
// 259, 260 and 4096 characters.
//
// Each case has one documented result, checked here and, in the sanitizer build, with every
// read and write kept inside its buffer. Sleeps are observed through the sleep hook, never
// slept, so a delay of INT32_MAX costs nothing.
#include <file_dialog_ids.h>

#include <climits>

#include "mini_host.h"
#include "reliability_util.h"

namespace reliability {
namespace {

using HostileSettings = HostedPlugin;

TEST_F(HostileSettings, StoredDelaysAreLoadedAsTheyAreAndNegativesSleepZero) {
  struct Row {
    std::int32_t stored;
    ULONG slept;
    const char* shown;  // the options dialog's field
  };
  const Row rows[] = {
      {INT32_MIN, 0, "000"}, {-1, 0, "000"},      {0, 0, "000"},
      {999, 999, "999"},     {1000, 1000, "999"}, {INT32_MAX, 2147483647u, "999"},
  };
  const std::string file = plugin_.dir_ + "/three.txt";
  WriteFile(file, "ab\n");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.stored);
    Cleanup();
    ASSERT_TRUE(StoreSettings(row.stored, 0));
    ASSERT_EQ(Init(), 0);
    EXPECT_EQ(Delay(), row.stored) << "loaded unchanged";

    host_.Reset();
    EXPECT_EQ(Send(Os2Name(file).c_str()), 0);
    EXPECT_EQ(host_.sent, "ab\r");
    EXPECT_EQ(host_.sleeps, std::vector<ULONG>(3, row.slept));

    // The dialog shows the nearest value it can; Esc keeps the stored one.
    driver_->ExpectWindow("ASCII Upload Options");
    driver_->ExpectText(202, row.shown);
    driver_->Esc();
    EXPECT_EQ(RunOptions(), 0);
    EXPECT_EQ(Delay(), row.stored);
  }
  EXPECT_EQ(driver_->pending_steps(), 0u);
}

// The file dialog's start for an upload folder: what its folder line shows and what its name
// field holds, read as the person sees them; then Esc.
struct DialogStart {
  std::string folder;
  std::string name;
  std::string message;
};

class UploadFolders : public HostedPlugin {
 protected:
  // The folder line writes HOME as "~", which is also the marker of a read past the upload
  // folder: HOME is a folder of the test's own that holds none of the folders shown.
  void SetUp() override {
    HostedPlugin::SetUp();
    if (const char* home = std::getenv("HOME")) saved_home_ = home;
    setenv("HOME", (plugin_.dir_ + "/home").c_str(), 1);
  }
  void TearDown() override {
    if (saved_home_.empty())
      unsetenv("HOME");
    else
      setenv("HOME", saved_home_.c_str(), 1);
    HostedPlugin::TearDown();
  }
  DialogStart OpenAndCancel() {
    DialogStart seen;
    driver_->ExpectWindow("File to send");
    driver_->Do([&seen](os2::headless::Driver& d) {
      seen.folder = d.ControlText(FDLG_ID_FOLDER);
      seen.name = d.ControlText(FDLG_ID_NAME);
      seen.message = d.ControlText(FDLG_ID_MESSAGE);
    });
    driver_->Esc();
    host_.Reset();
    EXPECT_EQ(plugin_.e_.pipSend(&plugin_.pps_, &plugin_.ppp_, nullptr, nullptr), 1)
        << "no file chosen";
    EXPECT_EQ(host_.fopens, 0);
    EXPECT_EQ(WinWindowFromID(HWND_DESKTOP, 101), NULLHANDLE) << "no transfer window";
    EXPECT_EQ(driver_->pending_steps(), 0u);
    return seen;
  }
  void SetUploadDir(std::string_view text, bool terminated = true) {
    std::memset(plugin_.pps_.szUploadDir, 0, sizeof plugin_.pps_.szUploadDir);
    std::memcpy(plugin_.pps_.szUploadDir, text.data(),
                std::min(text.size(), sizeof plugin_.pps_.szUploadDir));
    if (!terminated) {
      ASSERT_EQ(text.size(), sizeof plugin_.pps_.szUploadDir);
    }
  }
  // What the folder line shows for a platform folder: its Linux name ("~" for HOME).
  static std::string Shown(const std::string& os2) {
    char out[PATH_MAX] = "";
    EXPECT_EQ(Os2PathToUser(os2.c_str(), out, sizeof out), NO_ERROR) << os2;
    return std::string(FDLG_FOLDER_PREFIX) + out;
  }
  // A folder whose platform name is exactly `length` characters, made of real folders.
  std::string FolderOfLength(std::size_t length) {
    std::string linux_name = plugin_.dir_;
    const std::size_t base = Os2Name(linux_name).size();
    EXPECT_LT(base + 2, length);
    std::size_t left = length - base;
    while (left > 0) {
      std::size_t part = std::min<std::size_t>(left - 1, 200);
      if (left - 1 - part == 1) --part;  // never leave a single '\' with no name after it
      linux_name += "/" + std::string(part, 'd');
      std::filesystem::create_directories(linux_name);
      left -= part + 1;
    }
    std::string name = Os2Name(linux_name);
    EXPECT_EQ(name.size(), length);
    return name;
  }

  std::string saved_home_;
};

TEST_F(UploadFolders, TheFileDialogStartsWhereTheFolderSaysOrInTheCurrentFolder) {
  ASSERT_TRUE(StoreSettings(0, 0));
  ASSERT_EQ(Init(), 0);
  char cwd[CCHMAXPATH] = "";
  ASSERT_EQ(DosQueryPathInfo(".", FIL_QUERYFULLNAME, cwd, sizeof cwd), NO_ERROR);
  const std::string here = Shown(cwd);
  // The download folder right behind the upload folder carries a marker (no temporary name has
  // one) that must never show.
  std::memset(plugin_.pps_.szDownloadDir, '~', sizeof plugin_.pps_.szDownloadDir - 1);

  const std::string odd = plugin_.dir_ + "/with space/\xc3\xbcn\xc3\xaf \xe2\x9c\x93";
  std::filesystem::create_directories(odd);
  std::filesystem::create_directories(plugin_.dir_ + "/with space/sub");
  WriteFile(plugin_.dir_ + "/notes.txt", "n");
  const std::string f257 = FolderOfLength(257), f258 = FolderOfLength(258);
  const std::string f259 = FolderOfLength(259);

  struct Row {
    const char* name;
    std::string dir;
    bool terminated;
    std::string folder;  // the folder line
    std::string name_field;
  };
  const Row rows[] = {
      // Room for the "\*" that opens a folder: the dialog starts in it.
      {"257 characters", f257, true, Shown(f257), ""},
      // No room for it: the dialog starts without a name, in the current folder.
      {"258 characters", f258, true, here, ""},
      {"259 characters", f259, true, here, ""},
      // 260 characters and no terminator: only the first 259 are ever read.
      {"260 without a terminator", f259 + "x", false, here, ""},
      {"spaces, UTF-8 and ..", Os2Name(odd) + "\\..\\sub", true,
       Shown(Os2Name(plugin_.dir_ + "/with space/sub")), ""},
      {"a file", Os2Name(plugin_.dir_ + "/notes.txt"), true, Shown(Os2Name(plugin_.dir_)),
       "notes.txt"},
      {"a folder that does not exist", Os2Name(plugin_.dir_) + "\\gone\\deeper", true, here,
       "deeper"},
      {"empty", "", true, here, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SetUploadDir(row.dir, row.terminated);
    DialogStart seen = OpenAndCancel();
    EXPECT_EQ(seen.folder, row.folder);
    EXPECT_EQ(seen.name, row.name_field);
    for (const std::string* text : {&seen.folder, &seen.name, &seen.message})
      EXPECT_EQ(text->find('~'), std::string::npos) << "read past the upload folder: " << *text;
  }
}

TEST_F(HostileSettings, FileNamesAtAndPastTheLimitAreSentWholeOrRefusedWhole) {
  ASSERT_TRUE(StoreSettings(0, 0));
  ASSERT_EQ(Init(), 0);
  const std::string base = Os2Name(plugin_.dir_);
  // A name of exactly n platform characters in the test's folder.
  auto name_of = [&](std::size_t n) {
    std::string name = base + "\\";
    while (name.size() < n) name += (name.size() - base.size()) % 201 == 200 ? '\\' : 'n';
    name.back() = 'n';
    return name;
  };
  auto linux_of = [](const std::string& os2) {
    char out[PATH_MAX];
    return Os2PathToLinux(os2.c_str(), out, sizeof out) == NO_ERROR ? std::string(out) : "";
  };
  const std::string n259 = name_of(259);
  std::filesystem::create_directories(std::filesystem::path(linux_of(n259)).parent_path());
  WriteFile(linux_of(n259), "259\n");
  const std::string odd_linux = plugin_.dir_ + "/with space/\xc3\xbcn\xc3\xaf \xe2\x9c\x93.txt";
  std::filesystem::create_directories(plugin_.dir_ + "/with space");
  WriteFile(odd_linux, "odd\n");
  WriteFile(plugin_.dir_ + "/back\\slash.txt", "unreachable\n");

  struct Row {
    const char* what;
    std::string name;
    LONG result;
    std::string sent;
  };
  const Row rows[] = {
      {"259 characters", n259, 0, "259\r"},
      {"260 characters", n259 + "x", 1, ""},
      {"4096 characters", name_of(4096), 1, ""},
      {"spaces and UTF-8", Os2Name(odd_linux), 0, "odd\r"},
      {"a .. inside",
       base + "\\with space\\..\\with space\\" +
           std::filesystem::path(odd_linux).filename().string(),
       0, "odd\r"},
      // A backslash is a separator on the platform: the Linux file with one in its name is
      // not what this names, and nothing else of that name exists.
      {"a Linux name with a backslash", base + "\\back\\slash.txt", 1, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    host_.Reset();
    EXPECT_EQ(Send(row.name.c_str()), row.result);
    EXPECT_EQ(host_.sent, row.sent);
    EXPECT_EQ(host_.fopens, 1) << "the name went to fopen";
    EXPECT_EQ(host_.fcloses, row.result == 0 ? 1 : 0);
    EXPECT_EQ(WinWindowFromID(HWND_DESKTOP, 101), NULLHANDLE);
  }
}

}  // namespace
}  // namespace reliability
