// controls_test.cpp - the entry field, the message box and dialogs from module resources.
#include <os2ext.h>

#include <cstdlib>
#include <functional>

#include "pmwin_fixture.h"

namespace pmwin_test {
namespace {

using os2::headless::Driver;
using os2::present::InputEvent;

// The program's own resources (hmod 0): dialog 100, and 900 whose size is cut short.
const std::vector<BYTE> g_dialog = BuildTemplate(OptionsItems());
// The entries point into g_dialog's buffer and read its size during start-up, so g_dialog has to
// stay defined above this table and must not be resized later. Entry 900 shares the bytes of entry
// 100 but announces ten fewer, so it disagrees with the size the template carries in itself.
const OS2RESOURCE g_resources[] = {
    {RT_DIALOG, 100, static_cast<ULONG>(g_dialog.size()), g_dialog.data()},
    {RT_DIALOG, 900, static_cast<ULONG>(g_dialog.size() - 10), g_dialog.data()},
};

}  // namespace
}  // namespace pmwin_test

// The 2 is the entry count of g_resources and has to change with it. A namespace-scope const would
// normally be local to its file; declaring it directly after extern "C" gives it external linkage
// and an unmangled name, and the attribute keeps it exported even if the build hides symbols by
// default.
extern "C" __attribute__((visibility("default")))
const OS2RESOURCETABLE os2_resource_table = {OS2_MODULE_MAGIC, 2, pmwin_test::g_resources};

namespace pmwin_test {
namespace {

// Points at the running test's notes_ from SetUp to TearDown and is null otherwise. A window
// procedure has no parameter for the test object, hence the global.
std::vector<std::pair<USHORT, USHORT>>* g_notes = nullptr;

// Stores each WM_CONTROL as (control id, notification code), taken from the low and high half of
// mp1, and still passes the message on, so recording does not change how the dialog behaves.
MRESULT EXPENTRY NotingProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_CONTROL && g_notes != nullptr)
    g_notes->push_back({SHORT1FROMMP(mp1), SHORT2FROMMP(mp1)});
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

class ControlsTest : public PmwinTest {
 protected:
  void SetUp() override {
    PmwinTest::SetUp();
    g_notes = &notes_;
  }
  // The base class goes first: a notification that arrives while it tears down still finds a live
  // vector, and only then is the pointer cleared.
  void TearDown() override {
    PmwinTest::TearDown();
    g_notes = nullptr;
  }
  std::string FieldText(HWND dlg) {
    char buf[64];
    WinQueryDlgItemText(dlg, kFieldId, sizeof buf, buf);
    return buf;
  }
  std::vector<std::pair<USHORT, USHORT>> notes_;
};

// K makes an event from a virtual key, C from a character. The cast in C stops a char above 0x7F
// from being sign-extended where char is signed.
InputEvent K(USHORT vk, ULONG mods = 0) { return InputEvent::Key(vk, mods); }
InputEvent C(char c) { return InputEvent::Char(static_cast<unsigned char>(c)); }

TEST_F(ControlsTest, EntryFieldEditing) {
  // In "left collapses a selection", End puts the cursor at 2, Shift-Left selects the b, and a
  // plain Left drops the selection and stays at 1, so x gives "axb". Moving one further would give
  // "xab". In the last limit row the three selected characters leave before the 9 is counted, so a
  // full field still accepts it.
  struct Row {
    const char* name;
    const char* initial;
    LONG limit;
    std::vector<InputEvent> keys;  // after the field got the focus (all text selected)
    const char* expected;
  } rows[] = {
      {"typing replaces the selection", "020", 3, {C('5')}, "5"},
      {"backspace at the end", "abc", 32, {K(VK_END), K(VK_BACKSPACE)}, "ab"},
      {"delete at the start", "abc", 32, {K(VK_HOME), K(VK_DELETE)}, "bc"},
      {"insert before the last", "abc", 32, {K(VK_END), K(VK_LEFT), C('x')}, "abxc"},
      {"shift-end selects", "abc", 32, {K(VK_HOME), K(VK_END, KC_SHIFT), C('z')}, "z"},
      {"shift-right selects one",
       "abc",
       32,
       {K(VK_HOME), K(VK_RIGHT), K(VK_RIGHT, KC_SHIFT), K(VK_DELETE)},
       "ac"},
      {"left collapses a selection",
       "ab",
       32,
       {K(VK_END), K(VK_LEFT, KC_SHIFT), K(VK_LEFT), C('x')},
       "axb"},
      {"backspace past the start",
       "ab",
       32,
       {K(VK_END), K(VK_BACKSPACE), K(VK_BACKSPACE), K(VK_BACKSPACE)},
       ""},
      {"space types a blank", "ab", 32, {K(VK_END), C(' ')}, "ab "},
      {"the limit refuses the 4th character", "", 3, {C('1'), C('2'), C('3'), C('4')}, "123"},
      {"the limit counts the replaced selection", "123", 3, {C('9')}, "9"},
      {"ctrl characters are not typed", "a", 32, {K(VK_END), InputEvent::Char('b', KC_CTRL)}, "a"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    HWND dlg = CreateDlg(OptionsItems(), NotingProc);
    // The limit goes in before the text because text set from outside is cut to it as well.
    WinSendDlgItemMsg(dlg, kFieldId, EM_SETTEXTLIMIT, MPFROMSHORT(r.limit), MPVOID);
    WinSetDlgItemText(dlg, kFieldId, r.initial);
    // Taking the focus selects the whole text. The rows that edit inside the text therefore begin
    // with Home or End to drop that selection.
    WinSetFocus(HWND_DESKTOP, WinWindowFromID(dlg, kFieldId));
    // The events are only queued here; the modal loop in WinProcessDlg plays them. The closing Esc
    // ends that loop, and without it the script would run dry with the dialog still open.
    for (const InputEvent& e : r.keys) driver_->Send(e);
    driver_->Esc();
    EXPECT_EQ(WinProcessDlg(dlg), static_cast<ULONG>(DID_CANCEL));
    // Ending the loop hides the dialog but keeps its windows, so the field can be read until
    // WinDestroyWindow.
    EXPECT_EQ(FieldText(dlg), r.expected);
    WinDestroyWindow(dlg);
  }
}

TEST_F(ControlsTest, EntryFieldLimitAppliesToTypingAndToSetText) {
  HWND dlg = CreateDlg(OptionsItems(), NotingProc);
  HWND field = WinWindowFromID(dlg, kFieldId);
  WinSendMsg(field, EM_SETTEXTLIMIT, MPFROMSHORT(3), MPVOID);
  WinSetWindowText(field, "12345");
  EXPECT_EQ(FieldText(dlg), "123") << "text set from outside is cut to the limit";
  // Forgets whatever creation and the text set above reported, so the counts below cover the
  // scripted edits alone.
  notes_.clear();
  driver_->Clear(kFieldId);
  driver_->ExpectText(kFieldId, "");
  // With a limit of 3, the characters 9, 8 and 7 are taken and 6 is refused. Together with the
  // clear that makes four EN_CHANGE and one EN_OVERFLOW.
  driver_->Type(kFieldId, "9876");
  driver_->ExpectText(kFieldId, "987");
  driver_->ExpectFocus(kFieldId);
  driver_->Press(DID_OK);
  EXPECT_EQ(WinProcessDlg(dlg), static_cast<ULONG>(DID_OK));
  int changes = 0, overflows = 0;
  for (auto& n : notes_) {
    changes += n == std::pair<USHORT, USHORT>{kFieldId, EN_CHANGE};
    overflows += n == std::pair<USHORT, USHORT>{kFieldId, EN_OVERFLOW};
  }
  EXPECT_EQ(changes, 4) << "one clear and three characters";
  EXPECT_EQ(overflows, 1);
  // Asking for the changed flag also resets it, so the first query yields 1 and the second 0. An
  // additional query in between would break the pair.
  EXPECT_EQ(LONGFROMMR(WinSendMsg(field, EM_QUERYCHANGED, MPVOID, MPVOID)), 1u);
  EXPECT_EQ(LONGFROMMR(WinSendMsg(field, EM_QUERYCHANGED, MPVOID, MPVOID)), 0u);
  WinSendMsg(field, EM_SETSEL, MPFROM2SHORT(1, 3), MPVOID);
  // The selection comes back packed, start in the low 16 bits and end in the high ones: 1 and 3
  // give 0x00030001.
  EXPECT_EQ(LONGFROMMR(WinSendMsg(field, EM_QUERYSEL, MPVOID, MPVOID)), 0x00030001u);
  auto info = driver_->Describe(field);
  EXPECT_EQ(info->sel_start, 1);
  EXPECT_EQ(info->sel_end, 3);
  EXPECT_EQ(info->text_limit, 3);
}

TEST_F(ControlsTest, ClickPutsTheCursorUnderThePointer) {
  HWND dlg = CreateDlg(OptionsItems(), NotingProc);
  WinSetDlgItemText(dlg, kFieldId, "020");
  os2::present::Rect r = driver_->Rect(WinWindowFromID(dlg, kFieldId));
  // A character cell is 8 pels wide. One pel in is cell 0, so the click drops the selection, puts
  // the cursor at 0, and 7 makes "7020". The second click at 8 * 2 + 1 = 17 pels falls in cell 2,
  // and the dash lands between "70" and "20".
  driver_->Click(r.x + 1, r.y + r.cy / 2);
  driver_->Send(C('7'));
  driver_->Click(r.x + 8 * 2 + 1, r.y + 1);
  driver_->Send(C('-'));
  driver_->Esc();
  WinProcessDlg(dlg);
  EXPECT_EQ(FieldText(dlg), "70-20");
}

// The procedure that NoXProc replaced. NoXProc calls through it without a check, so it must be set
// before the field gets its next message.
PFNWP g_field_proc = nullptr;

// Refuses the character 'x' with an alarm and hands every other message to the field.
MRESULT EXPENTRY NoXProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  // KC_CHAR says that the low half of mp2 holds a character; without that test a key event that
  // carries none could be compared with 'x'. Returning TRUE marks the key as handled, so the field
  // never sees it.
  if (msg == WM_CHAR && (SHORT1FROMMP(mp1) & KC_CHAR) != 0 && SHORT1FROMMP(mp2) == 'x') {
    WinAlarm(HWND_DESKTOP, WA_ERROR);
    return MRFROMSHORT(TRUE);
  }
  return g_field_proc(hwnd, msg, mp1, mp2);
}

TEST_F(ControlsTest, SubclassedFieldFiltersKeysAndItsAlarmReachesTheBackend) {
  HWND dlg = CreateDlg(OptionsItems(), NotingProc);
  HWND field = WinWindowFromID(dlg, kFieldId);
  g_field_proc = WinSubclassWindow(field, NoXProc);
  ASSERT_NE(g_field_proc, nullptr);
  driver_->Clear(kFieldId);
  // The a and the b reach the field, while each x raises an alarm instead: two changes and two
  // alarms.
  driver_->Type(kFieldId, "axbx");
  driver_->ExpectText(kFieldId, "ab");
  driver_->Press(DID_OK);
  EXPECT_EQ(WinProcessDlg(dlg), static_cast<ULONG>(DID_OK));
  EXPECT_EQ(driver_->alarms(), 2u);
  int changes = 0;
  for (auto& n : notes_) changes += n == std::pair<USHORT, USHORT>{kFieldId, EN_CHANGE};
  EXPECT_EQ(changes, 2) << "two characters; a refused key changes nothing";

  // The program's own text is not a key; putting the old procedure back ends the filter.
  WinSetWindowText(field, "x");
  EXPECT_EQ(FieldText(dlg), "x");
  // The call returns the procedure it replaces, which shows that NoXProc was the active one. After
  // that a typed x is appended to the "x" already there, and the alarm count stays at 2.
  EXPECT_EQ(WinSubclassWindow(field, g_field_proc), NoXProc);
  driver_->Type(kFieldId, "x");
  driver_->Esc();
  WinProcessDlg(dlg);
  EXPECT_EQ(FieldText(dlg), "xx");
  EXPECT_EQ(driver_->alarms(), 2u);

  // Refusals: no window, no procedure, a root; an alarm of no known kind or off the desktop.
  EXPECT_EQ(WinSubclassWindow(NULLHANDLE, NoXProc), nullptr);
  EXPECT_EQ(WinSubclassWindow(HWND_DESKTOP, NoXProc), nullptr);
  EXPECT_EQ(WinSubclassWindow(field, nullptr), nullptr);
  EXPECT_FALSE(WinAlarm(HWND_DESKTOP, WA_ERROR + 1));
  EXPECT_FALSE(WinAlarm(field, WA_NOTE));
  EXPECT_EQ(driver_->alarms(), 2u);
  for (ULONG kind : {WA_WARNING, WA_NOTE, WA_ERROR}) EXPECT_TRUE(WinAlarm(HWND_DESKTOP, kind));
  EXPECT_EQ(driver_->alarms(), 5u);
  WinDestroyWindow(dlg);
  EXPECT_EQ(WinSubclassWindow(field, NoXProc), nullptr) << "a destroyed field";
}

TEST_F(ControlsTest, MessageBoxButtonsAndKeys) {
  struct Row {
    const char* name;
    ULONG style;
    std::function<void(Driver&)> script;
    ULONG expected;
  } rows[] = {
      {"OK/Cancel, Cancel pressed", MB_OKCANCEL, [](Driver& d) { d.PressText("Cancel"); },
       MBID_CANCEL},
      {"OK alone, Esc", MB_OK, [](Driver& d) { d.Esc(); }, MBID_OK},
      {"Yes/No ignores Esc", MB_YESNO,
       [](Driver& d) {
         // Esc must leave the box standing, which the window check right after it proves; only the
         // No button then ends it.
         d.Esc();
         d.ExpectWindow("Caption");
         d.Press(MBID_NO);
       },
       MBID_NO},
      {"Enter presses the focused first button", MB_YESNOCANCEL, [](Driver& d) { d.Enter(); },
       MBID_YES},
      {"Tab, Enter", MB_ABORTRETRYIGNORE,
       [](Driver& d) {
         // The focus starts on the first button, Abort, so one Tab moves it to Retry.
         d.Tab();
         d.Enter();
       },
       MBID_RETRY},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Every step is queued before WinMessageBox, because that call returns only once a step has
    // dismissed the box.
    driver_->ExpectWindow("Caption");
    driver_->ExpectSee("second line");
    r.script(*driver_);
    EXPECT_EQ(WinMessageBox(HWND_DESKTOP, NULLHANDLE, "first line\nsecond line", "Caption", 7,
                            r.style | MB_INFORMATION),
              r.expected);
    EXPECT_EQ(WinQueryWindow(HWND_DESKTOP, QW_TOP), NULLHANDLE) << "the box is gone";
  }
}

// The statics' texts of the box titled caption, top to bottom, and its place; read from a step.
struct SeenBox {
  std::vector<std::string> lines;
  os2::present::Rect rect{};
};

void ReadBox(Driver& d, const char* caption, SeenBox* seen) {
  HWND box = d.FindWindow(caption);
  seen->rect = d.Rect(box);
  for (HWND h = WinQueryWindow(box, QW_TOP); h != NULLHANDLE; h = WinQueryWindow(h, QW_NEXT)) {
    // The statics carry the id 0xFFFF, the buttons ids of their own.
    if (WinQueryWindowUShort(h, QWS_ID) != 0xFFFF) continue;  // the buttons
    char text[256];
    WinQueryWindowText(h, sizeof text, text);
    seen->lines.push_back(text);
  }
}

TEST_F(ControlsTest, MessageBoxWrapsLongTextAtWordEndsWithinTheScreen) {
  const std::string reason =
      "The upload stopped: no echo of the character 'x' (byte 0x78) came within 2000 ms, so "
      "line 12 of /home/ann/projects/firmware/boot/main.py was not confirmed by the device";
  const std::string word(100, 'w');  // longer than a line: cut, nothing lost
  struct Row {
    std::string text;
    LONG screen_cols;
    std::string joined;  // the lines, joined by blanks
  } rows[] = {{reason, 80, reason},
              {reason, 50, reason},
              {"short\n" + word, 80, "short " + word.substr(0, 76) + " " + word.substr(76)}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text.substr(0, 12) + " at " + std::to_string(r.screen_cols));
    driver_->SetScreenSize(r.screen_cols * 8, 480);
    SeenBox seen;
    // This step has to come before the press, while the box still exists. It fills seen by
    // reference, which works because WinMessageBox plays the step before it returns.
    driver_->Do([&](Driver& d) { ReadBox(d, "Stopped", &seen); });
    driver_->Press(MBID_OK);
    EXPECT_EQ(WinMessageBox(HWND_DESKTOP, NULLHANDLE, r.text.c_str(), "Stopped", 0, MB_OK),
              MBID_OK);
    std::string joined;
    for (const std::string& l : seen.lines) {
      // The text may use four columns less than the screen. At 80 columns that is 76, so the word
      // of 100 is cut into 76 and 24.
      EXPECT_LE(static_cast<LONG>(l.size()), r.screen_cols - 4) << l;
      EXPECT_TRUE(l.empty() || (l.front() != ' ' && l.back() != ' ')) << "[" << l << "]";
      // Each break uses up one blank or newline, so joining the lines with single blanks restores
      // the text. Only the cut word gains a blank, which its row expects.
      joined += (joined.empty() ? "" : " ") + l;
    }
    EXPECT_EQ(joined, r.joined) << "every word, in order, broken only at blanks";
    EXPECT_GE(seen.rect.x, 0);
    EXPECT_LE(seen.rect.x + seen.rect.cx, r.screen_cols * 8);
  }
}

TEST_F(ControlsTest, MessageBoxIsCentredAndGivesTheFocusBack) {
  HWND frame = WinCreateWindow(HWND_DESKTOP, WC_FRAME, "Host", WS_VISIBLE, 0, 0, 100, 100,
                               NULLHANDLE, HWND_TOP, 1, nullptr, nullptr);
  WinSetFocus(HWND_DESKTOP, frame);
  // Starts far outside the tolerance, so the test fails if the step never runs. The one pel
  // allowed below covers the halving of odd sizes.
  LONG dx = 99, dy = 99;
  driver_->Do([&](Driver& d) {
    os2::present::Rect r = d.Rect(d.FindWindow("Note"));
    dx = (r.x + r.cx / 2) - 320;
    dy = (r.y + r.cy / 2) - 240;
  });
  driver_->Press(MBID_OK);
  EXPECT_EQ(WinMessageBox(HWND_DESKTOP, frame, "centred", "Note", 0, MB_OK), MBID_OK);
  EXPECT_LE(std::abs(dx), 1);
  EXPECT_LE(std::abs(dy), 1);
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), frame);
}

MRESULT EXPENTRY ParamProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  // Keeps the creation parameter in the window, where the test can read it after WinLoadDlg has
  // returned.
  if (msg == WM_INITDLG) WinSetWindowPtr(hwnd, QWL_USER, mp2);
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

TEST_F(ControlsTest, DialogsLoadFromTheProgramsResources) {
  int settings = 0;
  HWND dlg = WinLoadDlg(HWND_DESKTOP, NULLHANDLE, ParamProc, 0, 100, &settings);
  ASSERT_NE(dlg, NULLHANDLE);
  EXPECT_EQ(WinQueryWindowPtr(dlg, QWL_USER), &settings);
  EXPECT_NE(WinWindowFromID(dlg, kFieldId), NULLHANDLE);
  WinDestroyWindow(dlg);

  // Reading the last error also resets it, so the code checked next belongs to the load of 101.
  // The mask keeps the error code and drops the severity above it.
  WinGetLastError(hab_);
  EXPECT_EQ(WinLoadDlg(HWND_DESKTOP, NULLHANDLE, ParamProc, 0, 101, nullptr), NULLHANDLE);
  EXPECT_EQ(WinGetLastError(hab_) & 0xFFFF, static_cast<ULONG>(PMERR_RESOURCE_NOT_FOUND));
  EXPECT_EQ(WinLoadDlg(HWND_DESKTOP, NULLHANDLE, ParamProc, 0, 900, nullptr), NULLHANDLE)
      << "a resource shorter than its template's own size";
  // Id 100 loaded above, so the refusal has to come from the module handle.
  EXPECT_EQ(WinLoadDlg(HWND_DESKTOP, NULLHANDLE, ParamProc, 0x7777, 100, nullptr), NULLHANDLE);

  // WinDlgBox loads, runs and destroys the dialog in a single call, so its script must be queued
  // beforehand. It gets no procedure here, and OK still ends it.
  driver_->ExpectWindow("Options");
  driver_->Toggle(kCheckId);
  driver_->Press(DID_OK);
  EXPECT_EQ(WinDlgBox(HWND_DESKTOP, NULLHANDLE, nullptr, 0, 100, nullptr),
            static_cast<ULONG>(DID_OK));
  EXPECT_EQ(WinQueryWindow(HWND_DESKTOP, QW_TOP), NULLHANDLE) << "WinDlgBox destroys it";
}

}  // namespace
}  // namespace pmwin_test
