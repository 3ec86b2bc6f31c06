// file_dialog_test.cpp - WinFileDlg on real folders, with the headless driver as the person.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "file_dialog_fixture.h"
#include "file_dialog_ids.h"

namespace pmctls_test {
namespace {

using Rows = std::vector<std::string>;

const Rows kRootRows = {"docs\\", "link-to-docs\\", "src\\", "a.txt", "b.TXT", "c.log"};
// The rows are sorted by name and not by creation, since MakeTree writes x.txt before notes.md.
const Rows kDocsRows = {"..\\", "notes.md", "x.txt"};

TEST_F(FileDialogTest, StartsWhereTheStartingNameSays) {
  MakeTree();
  struct Case {
    const char* start;
    const char* folder;
    const char* filter;
    const char* name;
    Rows rows;
    bool message;                    // the dialog says it fell back
    const char* selected = nullptr;  // the first row unless named
  } cases[] = {
      {"D:\\*", "D:\\", "*", "", kRootRows, false},
      {"D:\\*.txt",
       "D:\\",
       "*.txt",
       "",
       {"docs\\", "link-to-docs\\", "src\\", "a.txt", "b.TXT"},
       false},
      {"D:\\.*",
       "D:\\",
       ".*",
       "",
       {".config\\", "docs\\", "link-to-docs\\", "src\\", ".hidden.txt"},
       false},
      {"D:\\docs\\*", "D:\\docs", "*", "", kDocsRows, false},
      {"D:\\docs\\x.txt", "D:\\docs", "*", "x.txt", kDocsRows, false, "x.txt"},
      {"D:\\docs\\", "D:\\docs", "*", "", kDocsRows, false},
      {"D:\\docs", "D:\\docs", "*", "", kDocsRows, false},
      {"D:\\docs\\new.txt", "D:\\docs", "*", "new.txt", kDocsRows, false},
      {"docs\\*.md", "D:\\docs", "*.md", "", {"..\\", "notes.md"}, false},
      {"", "D:\\", "*", "", kRootRows, false},
      {"D:\\nowhere\\*", "D:\\", "*", "", kRootRows, true},
      {"D:\\nowhere\\x.txt", "D:\\", "*", "x.txt", kRootRows, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    // One fixture object serves the whole loop, so the previous snapshot has to go before seen_[0]
    // can mean this case.
    seen_.clear();
    // Steps are queued before Open() because WinFileDlg does not return until the dialog ends. The
    // final Esc is what lets the call come back.
    Look();
    driver_->Esc();
    Result r = Open(c.start);
    ASSERT_EQ(seen_.size(), 1u);
    const Seen& s = seen_[0];
    EXPECT_TRUE(s.open);
    EXPECT_EQ(s.title, "File to send");
    EXPECT_EQ(s.folder, c.folder);
    EXPECT_EQ(s.filter, c.filter);
    EXPECT_EQ(s.name, c.name);
    EXPECT_EQ(s.rows, c.rows);
    // The fallback to the first row needs a non-empty rows list in the case.
    EXPECT_EQ(s.selected, c.selected != nullptr ? c.selected : c.rows.front());
    EXPECT_EQ(!s.message.empty(), c.message) << s.message;
    EXPECT_EQ(s.list_focused, *c.name == '\0');  // a given name takes the focus
    EXPECT_EQ(r.lReturn, DID_CANCEL);
    EXPECT_EQ(r.full, c.start);  // untouched
  }
}

TEST_F(FileDialogTest, EntersFoldersAndGoesUp) {
  MakeTree();
  Look();
  driver_->Enter();  // docs
  Look();
  driver_->Key(VK_BACKSPACE);
  Look();
  Keys({VK_DOWN, VK_DOWN, VK_NEWLINE});  // src
  Look();
  driver_->Enter();  // ..
  Look();
  driver_->Esc();
  Result r = Open("D:\\*");
  struct Step {
    const char* folder;
    const char* selected;
  } expected[] = {
      {"D:\\", "docs\\"},  {"D:\\docs", "..\\"}, {"D:\\", "docs\\"},
      {"D:\\src", "..\\"}, {"D:\\", "src\\"},  // going up selects the folder it came from
  };
  ASSERT_EQ(seen_.size(), std::size(expected));
  for (std::size_t i = 0; i < seen_.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(seen_[i].folder, expected[i].folder);
    EXPECT_EQ(seen_[i].selected, expected[i].selected);
    EXPECT_TRUE(seen_[i].list_focused);
    EXPECT_EQ(seen_[i].message, "");
  }
  // MakeTree puts nothing in src, so the way up is its one row.
  EXPECT_EQ(seen_[3].rows, Rows{"..\\"});
  EXPECT_EQ(r.lReturn, DID_CANCEL);
}

TEST_F(FileDialogTest, ChoosesAFileWithTheKeys) {
  MakeTree();
  struct Case {
    const char* start;
    std::vector<USHORT> keys;
    std::string chosen;
  } cases[] = {
      {"D:\\docs\\*", {VK_DOWN, VK_DOWN, VK_NEWLINE}, "D:\\docs\\x.txt"},
      {"D:\\*", {VK_END, VK_NEWLINE}, "D:\\c.log"},
      {"D:\\*", {VK_NEWLINE, VK_END, VK_NEWLINE}, "D:\\docs\\x.txt"},
      {"D:\\*.txt", {VK_END, VK_UP, VK_NEWLINE}, "D:\\a.txt"},
      {"D:\\*", {VK_DOWN, VK_NEWLINE, VK_END, VK_NEWLINE}, "D:\\link-to-docs\\x.txt"},
      {"D:\\docs\\x.txt", {VK_NEWLINE}, "D:\\docs\\x.txt"},  // the given name, Enter
      {"D:\\*", {VK_END, VK_SPACE}, "D:\\c.log"},            // Space on the list, as Enter
      {"D:\\*", {VK_END, VK_TAB, VK_SPACE}, "D:\\c.log"},    // OK with the selection
      {"D:\\*", {VK_END, VK_TAB, VK_NEWLINE}, "D:\\c.log"},  // Enter on OK
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start + (" -> " + c.chosen));
    Keys(c.keys);
    Result r = Open(c.start);
    // The handle is non-null although its window is already destroyed. It tells the caller that
    // the dialog ran, and must not be used as a window.
    EXPECT_NE(r.hwnd, NULLHANDLE);
    EXPECT_FALSE(WinIsWindow(hab_, r.hwnd));  // a modal dialog is gone on return
    EXPECT_EQ(r.lReturn, DID_OK);
    EXPECT_EQ(r.lSRC, FDS_SUCCESSFUL);
    EXPECT_EQ(r.full, c.chosen);
  }
}

// Typed names are resolved against the folder shown, D:\docs, so ..\a.txt gives D:\a.txt, with
// either kind of slash. A leading backslash means the root of the current drive, so \b.TXT gives
// D:\b.TXT. A full name may point to another drive.
TEST_F(FileDialogTest, ChoosesATypedName) {
  MakeTree();
  struct Case {
    const char* typed;
    bool into_field;  // clicked into the name field, or typed while the list has the focus
    std::string chosen;
  } cases[] = {
      {"x.txt", true, "D:\\docs\\x.txt"},
      {"..\\a.txt", true, "D:\\a.txt"},
      {"../a.txt", true, "D:\\a.txt"},
      {"D:\\c.log", true, "D:\\c.log"},
      {"\\b.TXT", true, "D:\\b.TXT"},
      {"notes.md", false, "D:\\docs\\notes.md"},
      {"", false, ""},  // filled in below: the tree on drive C:
  };
  // The path depends on root_, which exists only at run time. A null typed means that the text
  // typed is the chosen name itself. The index must stay that of the placeholder row, so a case
  // added above it shifts this number.
  cases[6] = {nullptr, true, OnDriveC() + "\\a.txt"};
  for (const Case& c : cases) {
    std::string typed = c.typed != nullptr ? c.typed : c.chosen;
    SCOPED_TRACE(typed);
    // Type() addresses the name field by id, while TypeKeys() sends bare characters to whatever
    // has the focus, here the list. Both must end up in the name field.
    if (c.into_field)
      driver_->Type(FDLG_ID_NAME, typed);
    else
      TypeKeys(typed);
    driver_->Enter();
    Result r = Open("D:\\docs\\*");
    EXPECT_EQ(r.lReturn, DID_OK);
    EXPECT_EQ(r.full, c.chosen);
  }
}

TEST_F(FileDialogTest, TypedFoldersAndFiltersChangeTheList) {
  MakeTree();
  struct Case {
    const char* typed;
    const char* folder;
    const char* filter;
    Rows rows;
  } cases[] = {
      {"*.log", "D:\\", "*.log", {"docs\\", "link-to-docs\\", "src\\", "c.log"}},
      {"docs", "D:\\docs", "*.log", {"..\\"}},  // the filter stays
      {"..\\*", "D:\\", "*", kRootRows},
      {"src\\", "D:\\src", "*", {"..\\"}},
      {"D:\\docs\\*.MD", "D:\\docs", "*.MD", {"..\\", "notes.md"}},
  };
  for (const Case& c : cases) {
    driver_->Type(FDLG_ID_NAME, c.typed);
    driver_->Enter();
    Look();
  }
  driver_->Esc();
  Result r = Open("D:\\*");
  ASSERT_EQ(seen_.size(), std::size(cases));
  for (std::size_t i = 0; i < seen_.size(); ++i) {
    SCOPED_TRACE(cases[i].typed);
    EXPECT_EQ(seen_[i].folder, cases[i].folder);
    EXPECT_EQ(seen_[i].filter, cases[i].filter);
    EXPECT_EQ(seen_[i].rows, cases[i].rows);
    EXPECT_EQ(seen_[i].name, "");  // taken, so the field is cleared
    EXPECT_EQ(seen_[i].message, "");
  }
  EXPECT_EQ(r.lReturn, DID_CANCEL);
  EXPECT_EQ(r.full, "D:\\*");
}

TEST_F(FileDialogTest, RefusesWhatItCannotOpenAndStays) {
  MakeTree();
  struct Case {
    std::string typed;
    const char* message;  // how the message line starts
  } cases[] = {
      {"missing.txt", "Not found: missing.txt"},  {"nodir\\x.txt", "Not found"},
      {"Q:\\x.txt", "Folder or drive not found"}, {"docs\\*\\x", "Wildcards only in the last part"},
      {std::string(257, 'y'), "Name too long"},  // D:\ and 257 characters: 260
  };
  for (const Case& c : cases) {
    driver_->Type(FDLG_ID_NAME, c.typed);
    driver_->Enter();
    Look();
    driver_->Clear(FDLG_ID_NAME);
    Look();
  }
  driver_->Esc();
  Result r = Open("D:\\*");
  ASSERT_EQ(seen_.size(), 2 * std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].typed.substr(0, 20));
    const Seen& refused = seen_[2 * i];
    EXPECT_TRUE(refused.open);
    // rfind with position 0 can match only at the start of the string, so this is a prefix test.
    EXPECT_EQ(refused.message.rfind(cases[i].message, 0), 0u) << refused.message;
    EXPECT_EQ(refused.name, cases[i].typed);  // kept for correcting
    EXPECT_EQ(refused.folder, "D:\\");
    EXPECT_EQ(seen_[2 * i + 1].message, "");  // editing the name clears it
  }
  EXPECT_EQ(r.lReturn, DID_CANCEL);
  EXPECT_EQ(r.full, "D:\\*");
}

// The name given survives even after the person has moved to another folder: in the second case
// Enter opens docs before Esc. Two Tabs lead from the list over OK to Cancel.
TEST_F(FileDialogTest, CancelLeavesTheNameAsGiven) {
  MakeTree();
  struct Case {
    const char* how;
    std::vector<USHORT> keys;
    bool press_cancel;
  } cases[] = {
      {"Esc", {VK_ESC}, false},
      {"Esc in another folder", {VK_NEWLINE, VK_DOWN, VK_ESC}, false},
      {"Cancel pressed", {}, true},
      {"Enter on Cancel", {VK_TAB, VK_TAB, VK_NEWLINE}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    Keys(c.keys);
    if (c.press_cancel) driver_->Press(FDLG_ID_CANCEL);
    Result r = Open("D:\\*");
    EXPECT_NE(r.hwnd, NULLHANDLE);
    EXPECT_FALSE(WinIsWindow(hab_, r.hwnd));
    EXPECT_EQ(r.lReturn, DID_CANCEL);
    // Cancelling is no error: lSRC reports success and lReturn alone tells OK from Cancel.
    EXPECT_EQ(r.lSRC, FDS_SUCCESSFUL);
    EXPECT_EQ(r.full, "D:\\*");
  }
}

// The limit applies to the full name, not to its parts. Both files exist on disk, but 243 + 1 + 20
// = 264 does not fit in szFullFile, so that file is left out of the list and refused when typed,
// where a cut name would point to some other file.
TEST_F(FileDialogTest, NamesTooLongAreNeitherListedNorCut) {
  const std::string deep(240, 'f');  // D:\ + 240: a folder name of 243 characters
  MakeDir(deep);
  MakeFile(deep + "/ok.txt");                // 250 characters in full
  MakeFile(deep + "/twenty_chars_long.tx");  // 264: cannot be named on the platform
  Look();
  driver_->Type(FDLG_ID_NAME, "twenty_chars_long.tx");
  driver_->Enter();
  Look();
  // A name in the field would take precedence over the selected row when OK is pressed, so the
  // refused one is removed first.
  driver_->Clear(FDLG_ID_NAME);
  driver_->Press(FDLG_ID_ROW_FIRST + 1);  // select ok.txt
  driver_->Press(FDLG_ID_OK);
  Result r = Open("D:\\" + deep + "\\*");
  ASSERT_EQ(seen_.size(), 2u);
  EXPECT_EQ(seen_[0].rows, (Rows{"..\\", "ok.txt"}));
  EXPECT_EQ(seen_[1].message.rfind("Name too long", 0), 0u) << seen_[1].message;
  EXPECT_EQ(r.lReturn, DID_OK);
  EXPECT_EQ(r.full, "D:\\" + deep + "\\ok.txt");
  EXPECT_EQ(r.full.size(), 250u);
}

TEST_F(FileDialogTest, ClicksSelectAndASecondClickOpens) {
  MakeTree();
  driver_->Press(FDLG_ID_ROW_FIRST + 2);  // src
  Look();
  driver_->Press(FDLG_ID_ROW_FIRST + 2);
  Look();
  driver_->Press(FDLG_ID_ROW_FIRST);  // "..", selected already: the first click only selects
  Look();
  driver_->Press(FDLG_ID_ROW_FIRST);
  Look();
  driver_->Press(FDLG_ID_ROW_FIRST + 3);  // a.txt
  driver_->Press(FDLG_ID_ROW_FIRST + 3);
  Result r = Open("D:\\*");
  ASSERT_EQ(seen_.size(), 4u);
  EXPECT_EQ(seen_[0].folder, "D:\\");
  EXPECT_EQ(seen_[0].selected, "src\\");
  EXPECT_TRUE(seen_[0].list_focused);
  EXPECT_EQ(seen_[1].folder, "D:\\src");
  EXPECT_EQ(seen_[2].folder, "D:\\src");
  EXPECT_EQ(seen_[2].selected, "..\\");
  EXPECT_EQ(seen_[3].folder, "D:\\");
  EXPECT_EQ(r.lReturn, DID_OK);
  EXPECT_EQ(r.full, "D:\\a.txt");
}

TEST_F(FileDialogTest, LongListsScroll) {
  MakeDir("many");
  // The zero padding makes name order equal number order; unpadded, f10 would sort before f2.
  for (int i = 0; i < 30; ++i)
    MakeFile("many/f" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".txt");
  struct Case {
    USHORT key;
    const char* selected;
    const char* first_row;
    const char* count;
  } cases[] = {
      {0, "..\\", "..\\", "1-12 of 31"},  // 12 rows on a 30-line screen
      {VK_PAGEUP, "..\\", "..\\", "1-12 of 31"},
      {VK_PAGEDOWN, "f11.txt", "f00.txt", "2-13 of 31"},
      {VK_END, "f29.txt", "f18.txt", "20-31 of 31"},
      {VK_UP, "f28.txt", "f18.txt", "20-31 of 31"},
      {VK_PAGEUP, "f16.txt", "f16.txt", "18-29 of 31"},
      {VK_HOME, "..\\", "..\\", "1-12 of 31"},
  };
  for (const Case& c : cases) {
    // Key 0 stands for no key, so the first case records the dialog as it opens.
    if (c.key != 0) driver_->Key(c.key);
    Look();
  }
  driver_->Esc();
  Open("D:\\many\\*");
  ASSERT_EQ(seen_.size(), std::size(cases));
  for (std::size_t i = 0; i < seen_.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(seen_[i].rows.size(), 12u);
    EXPECT_EQ(seen_[i].selected, cases[i].selected);
    EXPECT_EQ(seen_[i].rows.front(), cases[i].first_row);
    EXPECT_EQ(seen_[i].count, cases[i].count);
    EXPECT_TRUE(seen_[i].list_focused);
  }
}

// The focus goes round in a ring: list, OK, Cancel, name field, list. BackTab goes from the list
// straight to the name field.
TEST_F(FileDialogTest, TabMovesBetweenNameListOkAndCancel) {
  MakeTree();
  Look();  // the list
  driver_->Tab();
  driver_->ExpectFocus(FDLG_ID_OK);
  driver_->Tab();
  driver_->ExpectFocus(FDLG_ID_CANCEL);
  driver_->Tab();
  driver_->ExpectFocus(FDLG_ID_NAME);
  driver_->Tab();
  Look();
  driver_->BackTab();
  driver_->ExpectFocus(FDLG_ID_NAME);
  driver_->Key(VK_DOWN);  // the list moves from the name field too, which keeps the focus
  driver_->ExpectFocus(FDLG_ID_NAME);
  Look();
  driver_->Esc();
  Open("D:\\*");
  ASSERT_EQ(seen_.size(), 3u);
  EXPECT_TRUE(seen_[0].list_focused);
  EXPECT_TRUE(seen_[1].list_focused);
  // Down moved the selection one row on from docs\, although the name field had the focus.
  EXPECT_EQ(seen_[2].selected, "link-to-docs\\");
}

// Scripts address controls by number, so the ids and the texts behind them are an interface:
// changing either breaks scripts.
TEST_F(FileDialogTest, AScriptDrivesItByIds) {
  MakeTree();
  std::string error;
  // The literal is raw, so the script itself contains doubled backslashes, which stand for single
  // ones in the text shown. A row's text begins with "> " when selected and two spaces when not.
  // The steps are only loaded here and run inside Open().
  ASSERT_TRUE(driver_->LoadScript(R"(
    expect-window "File to send"
    expect-text 101 "Folder: D:\\"
    expect-text 102 "Filter: *"
    expect-text 200 "> docs\\"
    expect-text 201 "  link-to-docs\\"
    key down
    expect-text 201 "> link-to-docs\\"
    key up
    key enter
    expect-text 101 "Folder: D:\\docs"
    expect-text 103 "1-3 of 3"
    type 106 "nope.txt"
    key enter
    expect-text 104 "Not found: nope.txt"
    clear 106
    type 106 "x.txt"
    press 1
  )",
                                  "file_dialog.script", &error))
      << error;
  Result r = Open("D:\\*");
  EXPECT_EQ(r.lReturn, DID_OK);
  EXPECT_EQ(r.full, "D:\\docs\\x.txt");
}

TEST_F(FileDialogTest, TitleAndPlace) {
  MakeTree();
  struct Case {
    const char* title;
    ULONG fl;
    const char* seen_title;
    bool centred;
  } cases[] = {
      {"File to send", FDS_OPEN_DIALOG | FDS_CENTER, "File to send", true},
      {nullptr, FDS_OPEN_DIALOG | FDS_CENTER, "Open", true},
      {"At x/y", FDS_OPEN_DIALOG, "At x/y", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seen_title);
    seen_.clear();
    os2::present::Rect rect;
    Look();
    // The rectangle has to be read while the dialog is up. The step holds a reference to rect, so
    // it must run before this pass of the loop ends, which the WinFileDlg call below sees to.
    driver_->Do([&](os2::headless::Driver& d) { rect = d.Rect(d.Target()); });
    driver_->Esc();
    // The structure is filled here because Open() leaves x and y at zero. The empty szFullFile
    // starts the dialog in the working directory.
    std::memset(&fd_, 0, sizeof fd_);
    fd_.x = 16;
    fd_.y = 32;
    fd_.cbSize = sizeof fd_;
    fd_.fl = c.fl;
    fd_.pszTitle = const_cast<PSZ>(c.title);
    EXPECT_NE(WinFileDlg(HWND_DESKTOP, HWND_DESKTOP, &fd_), NULLHANDLE);
    ASSERT_EQ(seen_.size(), 1u);
    EXPECT_EQ(seen_[0].title, c.seen_title);
    // With FDS_CENTER the given 16 and 32 are ignored. The check compares the margins on both
    // sides of a 640 by 480 screen, so a difference of 8 means 4 pixels off centre.
    if (c.centred) {
      EXPECT_LE(std::abs(rect.x - (640 - rect.x - rect.cx)), 8) << rect.x;
      EXPECT_LE(std::abs(rect.y - (480 - rect.y - rect.cy)), 16) << rect.y;
    } else {
      EXPECT_EQ(rect.x, 16);
      EXPECT_EQ(rect.y, 32);
    }
  }
}

// A refused call returns NULLHANDLE and reports the reason in lSRC with lReturn 0. With cbSize 0
// the structure is not written at all, so both fields keep their 77.
TEST_F(FileDialogTest, BadArgumentsRunNothing) {
  MakeTree();
  EXPECT_EQ(WinFileDlg(HWND_DESKTOP, HWND_DESKTOP, nullptr), NULLHANDLE);
  struct Case {
    const char* what;
    void (*spoil)(FILEDLG&);
    HWND parent;
    const char* drives;  // OS2_DRIVES for the call, nullptr: as set up
    LONG lReturn;
    LONG lSRC;
  } cases[] = {
      {"cbSize 0", [](FILEDLG& f) { f.cbSize = 0; }, HWND_DESKTOP, nullptr, 77, 77},
      {"cbSize one short", [](FILEDLG& f) { f.cbSize = sizeof(FILEDLG) - 1; }, HWND_DESKTOP,
       nullptr, 0, FDS_ERR_INVALID_VERSION},
      {"modeless", [](FILEDLG& f) { f.fl |= FDS_MODELESS; }, HWND_DESKTOP, nullptr, 0,
       FDS_ERR_INVALID_DIALOG},
      {"save as", [](FILEDLG& f) { f.fl = FDS_SAVEAS_DIALOG; }, HWND_DESKTOP, nullptr, 0,
       FDS_ERR_INVALID_DIALOG},
      {"custom template", [](FILEDLG& f) { f.fl |= FDS_CUSTOM; }, HWND_DESKTOP, nullptr, 0,
       FDS_ERR_INVALID_DIALOG},
      {"no terminator", [](FILEDLG& f) { std::memset(f.szFullFile, 'x', CCHMAXPATH); },
       HWND_DESKTOP, nullptr, 0, FDS_ERR_INVALID_PATHFILE},
      {"parent not a window", [](FILEDLG&) {}, 0x00420042, nullptr, 0, FDS_ERR_INVALID_DIALOG},
      {"no drive at all", [](FILEDLG&) {}, HWND_DESKTOP, "C:=", 0, FDS_ERR_INVALID_DRIVE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The structure is rebuilt as a valid request for every case, so that a failure comes from
    // what spoil changes, or from the case's parent or drives, and not from an earlier case.
    std::memset(&fd_, 0, sizeof fd_);
    fd_.cbSize = sizeof fd_;
    fd_.fl = FDS_OPEN_DIALOG | FDS_CENTER;
    fd_.lReturn = 77;
    fd_.lSRC = 77;
    std::strcpy(fd_.szFullFile, "D:\\*");
    c.spoil(fd_);
    // The whole buffer is copied by length, because the case without a terminator has no end for a
    // C string to stop at.
    std::string before(fd_.szFullFile, CCHMAXPATH);
    if (c.drives != nullptr) setenv(OS2_DRIVES_VARIABLE, c.drives, 1);
    EXPECT_EQ(WinFileDlg(c.parent, HWND_DESKTOP, &fd_), NULLHANDLE);
    // The drive map is put back before the checks, so the next case finds D: again.
    setenv(OS2_DRIVES_VARIABLE, ("D:=" + root_).c_str(), 1);
    EXPECT_EQ(fd_.lReturn, c.lReturn);
    EXPECT_EQ(fd_.lSRC, c.lSRC);
    EXPECT_EQ(std::string(fd_.szFullFile, CCHMAXPATH), before);
    EXPECT_EQ(WinQueryWindow(HWND_DESKTOP, QW_TOP), NULLHANDLE);  // no window left behind
  }
}

}  // namespace
}  // namespace pmctls_test
