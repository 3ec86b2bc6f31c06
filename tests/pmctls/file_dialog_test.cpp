// file_dialog_test.cpp - WinFileDlg on real folders, with the headless driver as the person.
//
// The caller gives and gets platform names (D:\docs\x.txt); the person sees and types Linux
// names (/tmp/pmctls-1/docs, ~/x): each test checks both sides of that line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "file_dialog_fixture.h"
#include "file_dialog_ids.h"

namespace pmctls_test {
namespace {

using Rows = std::vector<std::string>;

// The tree's own folder is below /tmp, which is on C:, so it has a folder above it.
const Rows kRootRows = {"../", "docs/", "link-to-docs/", "src/", "a.txt", "b.TXT", "c.log"};
// Name order, not creation order: MakeTree writes x.txt before notes.md. With the filter "*",
// "../" comes first, so the first file is at index 1.
const Rows kDocsRows = {"../", "notes.md", "x.txt"};

// Each case opens a fresh dialog on one starting name, takes one Look and cancels. The name splits
// into a folder, a filter and a proposed file name: D:\docs\x.txt gives {T}/docs, "*" and x.txt,
// while D:\docs, being a folder, gives an empty name. A start folder that cannot be used falls
// back to {T} with a message, yet keeps the file name, as D:\nowhere\x.txt shows.
TEST_F(FileDialogTest, StartsWhereTheStartingNameSays) {
  MakeTree();
  // An addition to MakeTree's folders, so rows that use kRootRows have to be patched in the loop
  // below.
  MakeDir("ut");
  MakeFile("ut/p3.py");
  MakeHomeFile("sub/h.txt");
  struct Case {
    std::string start;   // the caller's szFullFile (a pattern)
    const char* folder;  // the folder line, a pattern
    const char* filter;
    const char* name;
    Rows rows;
    const char* message = "";        // a pattern
    const char* selected = nullptr;  // the first row unless named
  } cases[] = {
      {"D:\\*", "{T}", "*", "", kRootRows},
      {"D:\\*.txt",
       "{T}",
       "*.txt",
       "",
       {"../", "docs/", "link-to-docs/", "src/", "ut/", "a.txt", "b.TXT"}},
      {"D:\\.*",
       "{T}",
       ".*",
       "",
       {"../", ".config/", "docs/", "link-to-docs/", "src/", "ut/", ".hidden.txt"}},
      {"D:\\docs\\*", "{T}/docs", "*", "", kDocsRows},
      {"D:\\docs\\x.txt", "{T}/docs", "*", "x.txt", kDocsRows, "", "x.txt"},
      {"D:\\docs\\", "{T}/docs", "*", "", kDocsRows},
      {"D:\\docs", "{T}/docs", "*", "", kDocsRows},
      {"D:\\docs\\new.txt", "{T}/docs", "*", "new.txt", kDocsRows},
      {"docs\\*.md", "{T}/docs", "*.md", "", {"../", "notes.md"}},
      {"{t}\\ut\\*", "{T}/ut", "*", "", {"../", "p3.py"}},  // the same folder named on C:
      {"{h}\\*", "~", "*", "", {"../", "sub/"}},            // the home folder
      {"{h}\\sub\\h.txt", "~/sub", "*", "h.txt", {"../", "h.txt"}, "", "h.txt"},
      {"D:\\nowhere\\*", "{T}", "*", "", kRootRows, "Start folder not found: {T}/nowhere"},
      {"D:\\nowhere\\x.txt", "{T}", "*", "x.txt", kRootRows, "Start folder not found: {T}/nowhere"},
      {"Q:\\data\\*", "{T}", "*", "", kRootRows, "Start folder outside the folders in OS2_DRIVES"},
  };
  for (Case& c : cases) {
    // Written back into the case because the start is needed three times: for the trace, for Open
    // and for the check that the caller's buffer is unchanged.
    c.start = Expand(c.start);
    // kRootRows describes MakeTree alone. Index 4 is the slot after "src/" and before "a.txt",
    // where "ut/" sorts. Cases with their own row list already name "ut/" where it belongs and do
    // not compare equal, so they are left alone.
    if (c.rows == kRootRows) c.rows.insert(c.rows.begin() + 4, "ut/");
    SCOPED_TRACE(c.start);
    // seen_ lives as long as the test, not the dialog; without this the size check and seen_[0]
    // would refer to an earlier case.
    seen_.clear();
    // Steps have to be queued before Open, because WinFileDlg does not return until the dialog has
    // ended. The Esc is what ends it.
    Look();
    driver_->Esc();
    Result r = Open(c.start);
    ASSERT_EQ(seen_.size(), 1u);
    const Seen& s = seen_[0];
    EXPECT_TRUE(s.open);
    EXPECT_EQ(s.title, "File to send");
    EXPECT_EQ(s.folder, Expand(c.folder));
    EXPECT_EQ(s.filter, c.filter);
    EXPECT_EQ(s.name, c.name);
    EXPECT_EQ(s.rows, c.rows);
    // The selection follows the proposed name only when that file is listed: x.txt is selected in
    // {T}/docs, but new.txt does not exist, so "../" stays selected there.
    EXPECT_EQ(s.selected, c.selected != nullptr ? c.selected : c.rows.front());
    EXPECT_EQ(s.message, Expand(c.message));
    EXPECT_EQ(s.list_focused, *c.name == '\0');  // a given name takes the focus
    EXPECT_EQ(r.lReturn, DID_CANCEL);
    EXPECT_EQ(r.full, c.start);  // untouched
  }
}

// One dialog takes the whole walk, so each key press depends on the selection left by the step
// before. The five Looks are compared with expected[] in order once Open has returned.
TEST_F(FileDialogTest, EntersFoldersAndGoesUp) {
  MakeTree();
  Look();
  Keys({VK_DOWN, VK_NEWLINE});  // docs
  Look();
  driver_->Key(VK_BACKSPACE);
  Look();
  // Going up left "docs/" selected, so two steps down pass "link-to-docs/" and reach "src/".
  // Counted from "../" it would take three.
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
      {"{T}", "../"},     {"{T}/docs", "../"}, {"{T}", "docs/"},
      {"{T}/src", "../"}, {"{T}", "src/"},  // going up selects the folder it came from
  };
  // An ASSERT, since the loop below indexes expected[] by the position in seen_, and seen_[3] is
  // read after it.
  ASSERT_EQ(seen_.size(), std::size(expected));
  for (std::size_t i = 0; i < seen_.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(seen_[i].folder, Expand(expected[i].folder));
    EXPECT_EQ(seen_[i].selected, expected[i].selected);
    EXPECT_TRUE(seen_[i].list_focused);
    EXPECT_EQ(seen_[i].message, "");
  }
  // src is empty, but the way up is still offered as a row.
  EXPECT_EQ(seen_[3].rows, Rows{"../"});
  EXPECT_EQ(r.lReturn, DID_CANCEL);
}

// ".." is the folder above on Linux: on the drive above when there is one, nowhere when there
// is none; what the caller gets is named on whichever drive holds the file.
TEST_F(FileDialogTest, GoingUpLeavesADriveForTheFolderAboveIt) {
  MakeTree();
  // With D: on {T}/docs, the folder above is reached through C: and the chosen file is named
  // {t}\c.log. "C:=" takes drive C: away and "C:=/nowhere" maps it to a folder that does not
  // exist; in both cases Backspace stays in {T}/docs. In the last case C: is {T}: the first
  // Backspace reaches it and the second has nowhere to go, so "docs/" stays selected.
  struct Case {
    const char* drives;
    std::vector<USHORT> keys;
    const char* folder;  // after the keys
    const char* selected;
    bool above;          // the folder shown has a ".." row
    const char* chosen;  // after End and Enter there
  } cases[] = {
      {"D:={T}/docs", {VK_BACKSPACE}, "{T}", "docs/", true, "{t}\\c.log"},
      {"D:={T}/docs", {VK_NEWLINE}, "{T}", "docs/", true, "{t}\\c.log"},  // the ".." row
      {"C:=;D:={T}/docs", {VK_BACKSPACE}, "{T}/docs", "notes.md", false, "D:\\x.txt"},
      {"C:=/nowhere;D:={T}/docs", {VK_BACKSPACE}, "{T}/docs", "notes.md", false, "D:\\x.txt"},
      {"C:={T};D:={T}/docs", {VK_BACKSPACE, VK_BACKSPACE}, "{T}", "docs/", false, "C:\\c.log"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.drives);
    // Replaces the mapping from SetUp for this case; it has to be in place before Open, which
    // starts at D:\*. TearDown restores the value from before the test.
    setenv(OS2_DRIVES_VARIABLE, Expand(c.drives).c_str(), 1);
    seen_.clear();
    Keys(c.keys);
    // Looks before End and Enter are queued, since Enter on the last row chooses the file and
    // closes the dialog.
    Look();
    Keys({VK_END, VK_NEWLINE});
    Result r = Open("D:\\*");
    ASSERT_EQ(seen_.size(), 1u);
    EXPECT_EQ(seen_[0].folder, Expand(c.folder));
    EXPECT_EQ(seen_[0].selected, c.selected);
    // Without a folder above, the first row is an ordinary entry such as "notes.md", which is also
    // why that row is the one selected.
    EXPECT_EQ(seen_[0].rows.front() == "../", c.above);
    EXPECT_EQ(r.lReturn, DID_OK);
    EXPECT_EQ(r.full, Expand(c.chosen));
  }
}

// Each case reaches a file by keys alone and checks the name handed back. With D:\*.txt the last
// two rows are a.txt and b.TXT, so End then Up lands on a.txt. Going through link-to-docs keeps
// the link's name in the result instead of the folder it points to.
TEST_F(FileDialogTest, ChoosesAFileWithTheKeys) {
  MakeTree();
  struct Case {
    const char* start;
    std::vector<USHORT> keys;
    std::string chosen;
  } cases[] = {
      {"D:\\docs\\*", {VK_DOWN, VK_DOWN, VK_NEWLINE}, "D:\\docs\\x.txt"},
      {"D:\\*", {VK_END, VK_NEWLINE}, "D:\\c.log"},
      {"D:\\*", {VK_DOWN, VK_NEWLINE, VK_END, VK_NEWLINE}, "D:\\docs\\x.txt"},
      {"D:\\*.txt", {VK_END, VK_UP, VK_NEWLINE}, "D:\\a.txt"},
      {"D:\\*", {VK_DOWN, VK_DOWN, VK_NEWLINE, VK_END, VK_NEWLINE}, "D:\\link-to-docs\\x.txt"},
      {"D:\\docs\\x.txt", {VK_NEWLINE}, "D:\\docs\\x.txt"},  // the given name, Enter
      {"D:\\*", {VK_END, VK_SPACE}, "D:\\c.log"},            // Space on the list, as Enter
      {"D:\\*", {VK_END, VK_TAB, VK_SPACE}, "D:\\c.log"},    // OK with the selection
      {"D:\\*", {VK_END, VK_TAB, VK_NEWLINE}, "D:\\c.log"},  // Enter on OK
      // Shown as {T}/docs, handed on in the form the caller started with.
      {"{t}\\docs\\*", {VK_END, VK_NEWLINE}, "{t}\\docs\\x.txt"},
  };
  for (const Case& c : cases) {
    // The parentheses matter: start and " -> " are both plain C strings and cannot be added, so
    // the literal is joined to the std::string first.
    SCOPED_TRACE(c.start + (" -> " + c.chosen));
    Keys(c.keys);
    Result r = Open(Expand(c.start));
    // The handle is returned non-null even though the window no longer exists; it tells that the
    // dialog ran, and cannot be used as a window.
    EXPECT_NE(r.hwnd, NULLHANDLE);
    EXPECT_FALSE(WinIsWindow(hab_, r.hwnd));  // a modal dialog is gone on return
    EXPECT_EQ(r.lReturn, DID_OK);
    EXPECT_EQ(r.lSRC, FDS_SUCCESSFUL);
    EXPECT_EQ(r.full, Expand(c.chosen));
  }
}

// What a person may type into the name field, and what it opens: a file (handed to the caller
// in the platform's form), a folder or a filter (shown in Linux's form), or a refusal.
TEST_F(FileDialogTest, TypedNamesAndWhatTheyOpen) {
  MakeTree();
  MakeHomeFile("h.txt");
  MakeHomeFile("ut/p3.py");
  MakeHomeFile("ut/p4.py");
  // Also creates the home folder's "sub", which the "~/sub" rows open and "~/sub/../ut/p3.py"
  // passes through.
  MakeHomeFile("sub/deep.txt");
  enum Kind { kFile, kFolder, kRefused };
  struct Case {
    const char* typed;  // a pattern
    // Decides which steps are queued as well as which checks run: a file closes the dialog, while
    // a folder, filter or refusal leaves it open.
    Kind kind;
    const char* result;  // kFile: the caller's name; kFolder: the folder line; kRefused: message
    const char* filter = "*";
    const char* home = "{H}";       // HOME for the row; nullptr: unset
    // Rows that drop C: with "C:=" leave the home folder on no drive, because it lies beside the
    // tree and not in it. That is how {H}/h.txt comes to be refused although the file exists.
    const char* drives = "D:={T}";  // OS2_DRIVES for the row
  } cases[] = {
      {"x.txt", kFile, "D:\\docs\\x.txt"},
      {"./x.txt", kFile, "D:\\docs\\x.txt"},
      {"../a.txt", kFile, "D:\\a.txt"},
      {"{T}/c.log", kFile, "D:\\c.log"},
      {"{T}/docs/../b.TXT", kFile, "D:\\b.TXT"},
      {"//{T}//docs/./notes.md", kFile, "D:\\docs\\notes.md"},
      {"../link-to-docs/x.txt", kFile, "D:\\link-to-docs\\x.txt"},
      {"~/h.txt", kFile, "{h}\\h.txt"},
      {"~/sub/../ut/p3.py", kFile, "{h}\\ut\\p3.py"},
      {"{H}/ut/p4.py", kFile, "{h}\\ut\\p4.py"},
      {"{T}/a.txt", kFile, "C:\\a.txt", "*", "{H}", "C:={T}"},  // on the drive that holds it
      {"..", kFolder, "{T}"},
      {"../src/", kFolder, "{T}/src"},
      {"~", kFolder, "~"},
      {"~/sub", kFolder, "~/sub"},
      {"{H}/sub/", kFolder, "~/sub"},  // below HOME: written with "~"
      {"/", kFolder, "/"},
      {"~", kFolder, "/", "*", "/"},  // HOME=/ abbreviates nothing
      {"*.md", kFolder, "{T}/docs", "*.md"},
      {"~/ut/*.py", kFolder, "~/ut", "*.py"},
      {"../*.TXT", kFolder, "{T}", "*.TXT"},
      {"missing.txt", kRefused, "Not found: missing.txt"},
      {"~x", kRefused, "Not found: ~x"},  // "~name" is a name like any other
      {"D:\\c.log", kRefused, "Names with a backslash cannot be used: D:\\c.log"},
      {"..\\a.txt", kRefused, "Names with a backslash cannot be used: ..\\a.txt"},
      // A Linux file with a backslash in its name exists, but the platform cannot name it.
      {"../back\\slash.txt", kRefused, "Names with a backslash cannot be used: ../back\\slash.txt"},
      {"~/h.txt", kRefused, "~ needs HOME set to a folder: ~/h.txt", "*", nullptr},
      {"~/h.txt", kRefused, "~ needs HOME set to a folder: ~/h.txt", "*", "relative/home"},
      {"{H}/h.txt", kRefused, "Outside the folders in OS2_DRIVES: {H}/h.txt", "*", "{H}",
       "C:=;D:={T}"},
      {"../../..", kRefused, "Outside the folders in OS2_DRIVES: ../../..", "*", "{H}",
       "C:=;D:={T}"},
      {"src/*/x", kRefused, "Wildcards only in the last part: src/*/x"},
  };
  for (const Case& c : cases) {
    const std::string typed = Expand(c.typed);
    SCOPED_TRACE(typed + (c.home != nullptr ? std::string(" HOME=") + c.home : " no HOME"));
    // HOME is set again for every row, so a row that unsets it or makes it relative does not
    // affect the next one.
    if (c.home != nullptr)
      setenv("HOME", Expand(c.home).c_str(), 1);
    else
      unsetenv("HOME");
    setenv(OS2_DRIVES_VARIABLE, Expand(c.drives).c_str(), 1);
    seen_.clear();
    driver_->Type(FDLG_ID_NAME, typed);
    driver_->Enter();
    // Only a dialog that stays open needs a Look and an Esc. Queued after a file was chosen, they
    // would be left over for the next dialog, or for TearDown to report as unused.
    if (c.kind != kFile) {
      Look();
      driver_->Esc();
    }
    // The comparison uses the unexpanded pattern. That row maps C: to the tree and has no D:, so
    // its dialog has to start from C:\docs to be in the same folder as the others.
    const std::string start = std::string(c.drives) == "C:={T}" ? "C:\\docs\\*" : "D:\\docs\\*";
    Result r = Open(start);
    if (c.kind == kFile) {
      EXPECT_EQ(r.lReturn, DID_OK);
      EXPECT_EQ(r.full, Expand(c.result));
      // MakeFile writes the relative path as the text, so the whole text cannot be compared with
      // the chosen name: D:\link-to-docs\x.txt holds "docs/x.txt". The last part, x.txt, matches
      // either way. The row's OS2_DRIVES is still set here, which C:\a.txt needs in order to lead
      // back to the tree.
      const std::string file = r.full.substr(r.full.rfind('\\') + 1);
      EXPECT_TRUE(Contents(r.full).ends_with(file)) << "opens that file: " << Contents(r.full);
      continue;
    }
    EXPECT_EQ(r.lReturn, DID_CANCEL);
    ASSERT_EQ(seen_.size(), 1u);
    if (c.kind == kFolder) {
      EXPECT_EQ(seen_[0].folder, Expand(c.result));
      EXPECT_EQ(seen_[0].filter, c.filter);
      // A folder or filter that was accepted leaves neither a message nor text in the field; a
      // refusal below leaves both and does not change the folder.
      EXPECT_EQ(seen_[0].message, "");
      EXPECT_EQ(seen_[0].name, "");
    } else {
      EXPECT_EQ(seen_[0].message, Expand(c.result));
      EXPECT_EQ(seen_[0].folder, Expand("{T}/docs"));
      EXPECT_EQ(seen_[0].name, typed);  // kept for correcting
    }
  }
}

TEST_F(FileDialogTest, NamesTypedWhileTheListHasTheFocusGoToTheNameField) {
  MakeTree();
  // The start proposes no name, so the list has the focus when the characters arrive. TypeKeys
  // names no target control, unlike Type with FDLG_ID_NAME, so the dialog itself has to pass the
  // text on.
  TypeKeys("../a.txt");
  driver_->Enter();
  Result r = Open("D:\\docs\\*");
  EXPECT_EQ(r.lReturn, DID_OK);
  EXPECT_EQ(r.full, "D:\\a.txt");
}

// Names with control characters, bidi overrides or bytes that are not UTF-8 are listed, shown
// escaped wherever the dialog writes them, chosen by keys or by the escapes typed back, and the
// caller gets the name that opens that very file.
TEST_F(FileDialogTest, NamesWithControlAndBidiCharactersShowEscapedAndOpenTheirFile) {
  const std::string rlo = "\xe2\x80\xae";  // U+202E, right-to-left override
  // Creates "odd" too, which the files below need: MakeFile does not create folders.
  MakeDir("odd/rlo" + rlo + "dir");
  MakeFile("odd/rlo" + rlo + "dir/in.txt");
  for (const std::string& name : {"a" + rlo + "txt.exe", std::string("tab\there.txt"),
                                  std::string("esc\x1b[31m.txt"), std::string("bad\xff.txt")})
    MakeFile("odd/" + name);
  const Rows shown = {"../",          "rlo\\u202edir/",   "a\\u202etxt.exe",
                      "bad\\xff.txt", "esc\\x1b[31m.txt", "tab\\x09here.txt"};
  // Tells whether text still holds one of the raw characters used in this test. The cast to
  // unsigned char is needed where char is signed: the bytes of ordinary UTF-8 letters would be
  // negative there and count as below 0x20.
  auto raw_inside = [&](const std::string& text) {
    for (char c : text)
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f || c == '\xff') return true;
    // The override is three bytes, none of which the loop flags by itself, so it has to be
    // searched for as a sequence.
    return text.find(rlo) != std::string::npos;
  };
  struct Case {
    const char* how;
    std::string start;
    std::vector<USHORT> keys;
    std::string typed;  // then Enter, unless empty
    // Holds raw bytes, as MakeFile wrote them. The literal for the folder case is split before
    // "dir" because d is a hex digit and would be read as part of \xae.
    const char* opens;  // the chosen file's text; nullptr: nothing chosen
    const char* folder = "{T}/odd";
    const char* message = "";
  } cases[] = {
      {"keys", "D:\\odd\\*", {VK_DOWN, VK_DOWN, VK_NEWLINE}, "", "odd/a\xe2\x80\xaetxt.exe"},
      {"typed escapes", "D:\\odd\\*", {}, "a\\u202etxt.exe", "odd/a\xe2\x80\xaetxt.exe"},
      {"a typed tab", "D:\\odd\\*", {}, "tab\\x09here.txt", "odd/tab\there.txt"},
      {"a typed byte", "D:\\odd\\*", {}, "bad\\xFF.txt", "odd/bad\xff.txt"},
      {"into the folder",
       "D:\\odd\\*",
       {},
       "rlo\\u202edir/in.txt",
       "odd/rlo\xe2\x80\xae"
       "dir/in.txt"},
      {"the start's name", "D:\\odd\\esc\x1b[31m.txt", {VK_NEWLINE}, "", "odd/esc\x1b[31m.txt"},
      {"the folder line",
       "D:\\odd\\*",
       {VK_DOWN, VK_NEWLINE},
       "",
       nullptr,
       "{T}/odd/rlo\\u202edir"},
      {"refused",
       "D:\\odd\\*",
       {},
       "no\\u202esuch",
       nullptr,
       "{T}/odd",
       "Not found: no\\u202esuch"},
      {"refused, typed raw",
       "D:\\odd\\*",
       {},
       "no" + rlo + "such",
       nullptr,
       "{T}/odd",
       "Not found: no\\u202esuch"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    seen_.clear();
    // The first Look is taken before any key, so seen_[0] shows the dialog as it opened, whatever
    // the case does next.
    Look();
    Keys(c.keys);
    if (!c.typed.empty()) {
      driver_->Type(FDLG_ID_NAME, c.typed);
      driver_->Enter();
    }
    if (c.opens == nullptr) {
      Look();
      driver_->Esc();
    }
    Result r = Open(c.start);
    ASSERT_GE(seen_.size(), 1u);
    for (const Seen& s : seen_) {
      // The name field is included, so text typed with a raw override and refused has to come back
      // escaped there too, not just in the message.
      for (const std::string* text : {&s.folder, &s.filter, &s.message, &s.name, &s.selected})
        EXPECT_FALSE(raw_inside(*text)) << *text;
      for (const std::string& row : s.rows) EXPECT_FALSE(raw_inside(row)) << row;
    }
    // Starts ending in "*" propose no file, so the full list is checked. The other start names a
    // file, and what matters there is how the dialog writes that name into the field.
    if (c.start.back() == '*') {
      EXPECT_EQ(seen_[0].rows, shown);
    } else {
      EXPECT_EQ(seen_[0].name, "esc\\x1b[31m.txt");  // the start's name, escaped
    }
    if (c.opens != nullptr) {
      EXPECT_EQ(r.lReturn, DID_OK);
      // Compared in full, unlike a check of the last part: the text is the file's path below the
      // tree, so another oddly named file could not pass for it.
      EXPECT_EQ(Contents(r.full), c.opens) << "the caller's name opens that file";
      continue;
    }
    EXPECT_EQ(r.lReturn, DID_CANCEL);
    ASSERT_EQ(seen_.size(), 2u);
    EXPECT_EQ(seen_[1].folder, Expand(c.folder));
    EXPECT_EQ(seen_[1].message, c.message);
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
      {"*.log", "{T}", "*.log", {"../", "docs/", "link-to-docs/", "src/", "c.log"}},
      {"docs", "{T}/docs", "*.log", {"../"}},  // the filter stays
      {"../*", "{T}", "*", kRootRows},
      {"src/", "{T}/src", "*", {"../"}},
      {"{T}/docs/*.MD", "{T}/docs", "*.MD", {"../", "notes.md"}},
  };
  for (const Case& c : cases) {
    driver_->Type(FDLG_ID_NAME, Expand(c.typed));
    driver_->Enter();
    Look();
  }
  driver_->Esc();
  Result r = Open("D:\\*");
  // One Look per case, so cases[i] and seen_[i] describe the same moment.
  ASSERT_EQ(seen_.size(), std::size(cases));
  for (std::size_t i = 0; i < seen_.size(); ++i) {
    SCOPED_TRACE(cases[i].typed);
    EXPECT_EQ(seen_[i].folder, Expand(cases[i].folder));
    EXPECT_EQ(seen_[i].filter, cases[i].filter);
    EXPECT_EQ(seen_[i].rows, cases[i].rows);
    EXPECT_EQ(seen_[i].name, "");  // taken, so the field is cleared
    EXPECT_EQ(seen_[i].message, "");
  }
  EXPECT_EQ(r.lReturn, DID_CANCEL);
  // Moving between folders and filters does not write to the caller's buffer; after Esc it still
  // holds the start.
  EXPECT_EQ(r.full, "D:\\*");
}

// A single dialog survives all refusals. Two Looks are queued per case: seen_[2 * i] follows the
// Enter and seen_[2 * i + 1] follows the clearing of the field, so case 3 is found at 6 and 7.
TEST_F(FileDialogTest, RefusesWhatItCannotOpenAndStays) {
  MakeTree();
  struct Case {
    std::string typed;
    const char* message;  // how the message line starts
  } cases[] = {
      {"missing.txt", "Not found: missing.txt"},
      {"nodir/x.txt", "Not found"},
      {"Q:\\x.txt", "Names with a backslash cannot be used"},
      {"docs/*/x", "Wildcards only in the last part"},
      {std::string(257, 'y'), "Name too long"},  // D:\ and 257 characters: 260
  };
  for (const Case& c : cases) {
    driver_->Type(FDLG_ID_NAME, c.typed);
    driver_->Enter();
    Look();
    // Also empties the field for the next case, because a refused name stays in it.
    driver_->Clear(FDLG_ID_NAME);
    Look();
  }
  driver_->Esc();
  Result r = Open("D:\\*");
  ASSERT_EQ(seen_.size(), 2 * std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // Cut to 20 characters so that the name of 257 letters does not fill the trace.
    SCOPED_TRACE(cases[i].typed.substr(0, 20));
    const Seen& refused = seen_[2 * i];
    EXPECT_TRUE(refused.open);
    // rfind with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(refused.message.rfind(cases[i].message, 0), 0u) << refused.message;
    EXPECT_EQ(refused.name, cases[i].typed);  // kept for correcting
    EXPECT_EQ(refused.folder, root_);
    EXPECT_EQ(seen_[2 * i + 1].message, "");  // editing the name clears it
  }
  EXPECT_EQ(r.lReturn, DID_CANCEL);
  EXPECT_EQ(r.full, "D:\\*");
}

// Covers the ways to leave without a file. In the second case the dialog has moved into docs and
// selected notes.md by the time Esc comes, and the caller's D:\* must still be unchanged. From the
// list, two Tabs pass OK and reach Cancel.
TEST_F(FileDialogTest, CancelLeavesTheNameAsGiven) {
  MakeTree();
  struct Case {
    const char* how;
    std::vector<USHORT> keys;
    bool press_cancel;
  } cases[] = {
      {"Esc", {VK_ESC}, false},
      {"Esc in another folder", {VK_DOWN, VK_NEWLINE, VK_DOWN, VK_ESC}, false},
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
    // Cancelling is not an error: lReturn tells that the person cancelled, while lSRC still
    // reports success.
    EXPECT_EQ(r.lSRC, FDS_SUCCESSFUL);
    EXPECT_EQ(r.full, "D:\\*");
  }
}

// The limit applies to the full platform name, not to what is typed. The typed name has just 20
// characters, but with D:\, the folder and a separator it comes to 3 + 240 + 1 + 20 = 264. The
// file exists, so the refusal is about length and not "Not found".
TEST_F(FileDialogTest, NamesTooLongAreNeitherListedNorCut) {
  const std::string deep(240, 'f');  // D:\ + 240: a folder name of 243 characters
  MakeDir(deep);
  MakeFile(deep + "/ok.txt");                // 250 characters in full
  MakeFile(deep + "/twenty_chars_long.tx");  // 264: cannot be named on the platform
  Look();
  driver_->Type(FDLG_ID_NAME, "twenty_chars_long.tx");
  driver_->Enter();
  Look();
  // OK opens what is typed in the name field if there is something, so the refused name has to go
  // before the selected row can be taken.
  driver_->Clear(FDLG_ID_NAME);
  // Row 0 is "../". The file with the overlong name is not listed, so ok.txt is row 1 and the last
  // one.
  driver_->Press(FDLG_ID_ROW_FIRST + 1);  // select ok.txt
  driver_->Press(FDLG_ID_OK);
  Result r = Open("D:\\" + deep + "\\*");
  ASSERT_EQ(seen_.size(), 2u);
  EXPECT_EQ(seen_[0].rows, (Rows{"../", "ok.txt"}));
  EXPECT_EQ(seen_[1].message.rfind("Name too long", 0), 0u) << seen_[1].message;
  EXPECT_EQ(r.lReturn, DID_OK);
  EXPECT_EQ(r.full, "D:\\" + deep + "\\ok.txt");
  EXPECT_EQ(r.full.size(), 250u);
}

// Row ids count from the first row shown, so FDLG_ID_ROW_FIRST + 3 is "src/" in the tree's folder.
// Opening a folder takes two clicks, and the row numbers then refer to the new list.
TEST_F(FileDialogTest, ClicksSelectAndASecondClickOpens) {
  MakeTree();
  driver_->Press(FDLG_ID_ROW_FIRST + 3);  // src
  Look();
  driver_->Press(FDLG_ID_ROW_FIRST + 3);
  Look();
  // Entering src selected "../" by itself. The Look after this click must still show src, which
  // proves that a row selected without a click does not count as clicked once.
  driver_->Press(FDLG_ID_ROW_FIRST);  // "..", selected already: the first click only selects
  Look();
  driver_->Press(FDLG_ID_ROW_FIRST);
  Look();
  driver_->Press(FDLG_ID_ROW_FIRST + 4);  // a.txt
  driver_->Press(FDLG_ID_ROW_FIRST + 4);
  Result r = Open("D:\\*");
  ASSERT_EQ(seen_.size(), 4u);
  EXPECT_EQ(seen_[0].folder, root_);
  EXPECT_EQ(seen_[0].selected, "src/");
  EXPECT_TRUE(seen_[0].list_focused);
  EXPECT_EQ(seen_[1].folder, root_ + "/src");
  EXPECT_EQ(seen_[2].folder, root_ + "/src");
  EXPECT_EQ(seen_[2].selected, "../");
  EXPECT_EQ(seen_[3].folder, root_);
  EXPECT_EQ(r.lReturn, DID_OK);
  EXPECT_EQ(r.full, "D:\\a.txt");
}

// "../" and 30 files make 31 rows, so row index n is file n - 1. Page Down moves the selection by
// 12, from index 0 to 12, which is f11.txt, and scrolls just far enough to show it: rows 2 to 13.
// Page Up from f28.txt, index 29, goes to index 17, f16.txt, which becomes the first row shown:
// rows 18 to 29.
TEST_F(FileDialogTest, LongListsScroll) {
  MakeDir("many");
  // The leading zero keeps name order equal to number order; otherwise f10.txt would sort before
  // f2.txt and the expected rows would be wrong.
  for (int i = 0; i < 30; ++i)
    MakeFile("many/f" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".txt");
  struct Case {
    // 0 stands for no key: that case looks at the list as it opened.
    USHORT key;
    const char* selected;
    const char* first_row;
    const char* count;
  } cases[] = {
      {0, "../", "../", "1-12 of 31"},  // 12 rows on a 30-line screen
      {VK_PAGEUP, "../", "../", "1-12 of 31"},
      {VK_PAGEDOWN, "f11.txt", "f00.txt", "2-13 of 31"},
      {VK_END, "f29.txt", "f18.txt", "20-31 of 31"},
      {VK_UP, "f28.txt", "f18.txt", "20-31 of 31"},
      {VK_PAGEUP, "f16.txt", "f16.txt", "18-29 of 31"},
      {VK_HOME, "../", "../", "1-12 of 31"},
  };
  for (const Case& c : cases) {
    if (c.key != 0) driver_->Key(c.key);
    Look();
  }
  driver_->Esc();
  Open("D:\\many\\*");
  ASSERT_EQ(seen_.size(), std::size(cases));
  for (std::size_t i = 0; i < seen_.size(); ++i) {
    SCOPED_TRACE(i);
    // Rows() gives the rows on the screen, not the 31 in the list.
    EXPECT_EQ(seen_[i].rows.size(), 12u);
    EXPECT_EQ(seen_[i].selected, cases[i].selected);
    EXPECT_EQ(seen_[i].rows.front(), cases[i].first_row);
    EXPECT_EQ(seen_[i].count, cases[i].count);
    EXPECT_TRUE(seen_[i].list_focused);
  }
}

TEST_F(FileDialogTest, TabMovesBetweenNameListOkAndCancel) {
  MakeTree();
  Look();  // the list
  driver_->Tab();
  // A queued step like the others: it checks the focus when its turn comes in the running dialog,
  // not here, where no window exists yet.
  driver_->ExpectFocus(FDLG_ID_OK);
  driver_->Tab();
  driver_->ExpectFocus(FDLG_ID_CANCEL);
  driver_->Tab();
  driver_->ExpectFocus(FDLG_ID_NAME);
  // The fourth Tab closes the circle from the name field back to the list, as the second Look
  // confirms.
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
  EXPECT_EQ(seen_[2].selected, "docs/");
}

TEST_F(FileDialogTest, AScriptDrivesItByIds) {
  MakeTree();
  std::string error;
  // The script uses bare control numbers, so a change to the dialog's ids breaks it even though
  // the other tests still compile. 101 to 104 are the folder, filter, count and message lines, 106
  // the name field, and 200 onwards the rows, whose text starts with "> " when selected and two
  // spaces when not. Loading just queues the steps; Open below runs them. "1-3 of 3" counts "../"
  // together with the two files in docs.
  ASSERT_TRUE(driver_->LoadScript(Expand(R"(
    expect-window "File to send"
    expect-text 101 "Folder: {T}"
    expect-text 102 "Filter: *"
    expect-text 200 "> ../"
    expect-text 201 "  docs/"
    key down
    expect-text 201 "> docs/"
    key enter
    expect-text 101 "Folder: {T}/docs"
    expect-text 103 "1-3 of 3"
    type 106 "nope.txt"
    key enter
    expect-text 104 "Not found: nope.txt"
    clear 106
    type 106 "x.txt"
    press 1
  )"),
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
    // The cases share seen_ and fd_, so both are reset for each one.
    seen_.clear();
    os2::present::Rect rect;
    Look();
    // The rectangle has to be read while the dialog is open, so this step sits before Esc. It
    // captures rect by reference, which is valid because WinFileDlg runs the step before this pass
    // of the loop ends.
    driver_->Do([&](os2::headless::Driver& d) { rect = d.Rect(d.Target()); });
    driver_->Esc();
    // Filled in by hand instead of through Open, which clears the structure and would lose x and
    // y. The file name is left empty here, and the dialog opens all the same.
    std::memset(&fd_, 0, sizeof fd_);
    fd_.x = 16;
    fd_.y = 32;
    fd_.cbSize = sizeof fd_;
    fd_.fl = c.fl;
    fd_.pszTitle = const_cast<PSZ>(c.title);
    EXPECT_NE(WinFileDlg(HWND_DESKTOP, HWND_DESKTOP, &fd_), NULLHANDLE);
    ASSERT_EQ(seen_.size(), 1u);
    EXPECT_EQ(seen_[0].title, c.seen_title);
    if (c.centred) {
      // Compares the margins on both sides of a 640 by 480 screen. A dialog 400 wide at x = 116
      // has margins of 116 and 124; they differ by 8, which just passes, so being 4 pixels off
      // centre is allowed. x = 16 and y = 32 are also set in these cases, so this shows that
      // FDS_CENTER overrides them.
      EXPECT_LE(std::abs(rect.x - (640 - rect.x - rect.cx)), 8) << rect.x;
      EXPECT_LE(std::abs(rect.y - (480 - rect.y - rect.cy)), 16) << rect.y;
    } else {
      EXPECT_EQ(rect.x, 16);
      EXPECT_EQ(rect.y, 32);
    }
  }
}

TEST_F(FileDialogTest, BadArgumentsRunNothing) {
  MakeTree();
  EXPECT_EQ(WinFileDlg(HWND_DESKTOP, HWND_DESKTOP, nullptr), NULLHANDLE);
  struct Case {
    const char* what;
    // Damages an otherwise valid structure in one respect. The lambdas capture nothing, so they
    // convert to plain function pointers.
    void (*spoil)(FILEDLG&);
    HWND parent;
    const char* drives;  // OS2_DRIVES for the call, nullptr: as set up
    // With cbSize 0 both fields keep their 77, as nothing is written to the structure. A size one
    // byte short is refused too, but there the error is reported in lSRC and lReturn becomes 0.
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
    std::memset(&fd_, 0, sizeof fd_);
    fd_.cbSize = sizeof fd_;
    fd_.fl = FDS_OPEN_DIALOG | FDS_CENTER;
    // 77 is a marker that differs from the 0 written on failure, so an untouched field can be told
    // from a cleared one.
    fd_.lReturn = 77;
    fd_.lSRC = 77;
    std::strcpy(fd_.szFullFile, "D:\\*");
    c.spoil(fd_);
    // Copied with an explicit length, since the "no terminator" case fills the buffer with x and a
    // plain C string copy would run past its end. It also makes the later comparison cover the
    // bytes after the terminator.
    std::string before(fd_.szFullFile, CCHMAXPATH);
    if (c.drives != nullptr) setenv(OS2_DRIVES_VARIABLE, c.drives, 1);
    EXPECT_EQ(WinFileDlg(c.parent, HWND_DESKTOP, &fd_), NULLHANDLE);
    // Puts D: back at once, so the case without drives cannot make a following case fail for the
    // wrong reason.
    setenv(OS2_DRIVES_VARIABLE, ("D:=" + root_).c_str(), 1);
    EXPECT_EQ(fd_.lReturn, c.lReturn);
    EXPECT_EQ(fd_.lSRC, c.lSRC);
    EXPECT_EQ(std::string(fd_.szFullFile, CCHMAXPATH), before);
    EXPECT_EQ(WinQueryWindow(HWND_DESKTOP, QW_TOP), NULLHANDLE);  // no window left behind
  }
}

}  // namespace
}  // namespace pmctls_test
