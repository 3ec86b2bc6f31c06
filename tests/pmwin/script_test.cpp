// script_test.cpp - the headless script format: parsing as a table, and a script driving a
// dialog with its failures naming file:line and what was on the screen.
#include "pmwin_fixture.h"
#include "script.h"

namespace pmwin_test {
namespace {

namespace script = os2::headless::script;
using script::Op;
using script::Step;

// Builds the step a table row expects. Arguments a row leaves out stay zero or empty, so an
// operand that ends up in the wrong field shows as a difference. The line is fixed at 1 because
// each row of the table is a script of one line.
Step Make(Op op, ULONG id = 0, std::string text = "", LONG a = 0, LONG b = 0, USHORT vk = 0,
          ULONG mods = 0) {
  Step s;
  s.op = op;
  s.id = id;
  s.text = std::move(text);
  s.a = a;
  s.b = b;
  s.vk = vk;
  s.modifiers = mods;
  s.line = 1;
  return s;
}

// Turns a step made by Make into one that names its control by label. The rows that use it leave
// the id at 0, so a control is given by a number or by a label, not by both.
Step Labelled(Step s, std::string label) {
  s.label = std::move(label);
  return s;
}

// Each row goes through Parse and then through Format and Parse again. The rows also pin the
// defaults and tolerances of the format: a bare idle means one round, a trailing carriage return
// or # comment is dropped, and modifiers add up, so ctrl-alt-end gives KC_CTRL | KC_ALT. A label
// is kept as written: "~Delay:" still has its mnemonic mark and colon after parsing.
TEST(ScriptParse, GoodLines) {
  struct Row {
    const char* line;
    Step step;
  } rows[] = {
      {"expect-window \"ASCII Upload Options\"",
       Make(Op::kExpectWindow, 0, "ASCII Upload Options")},
      {"expect-no-window \"Ascii Transfer\"", Make(Op::kExpectNoWindow, 0, "Ascii Transfer")},
      {"expect-text 202 \"020\"", Make(Op::kExpectText, 202, "020")},
      {"expect-text 0xCA \"\"", Make(Op::kExpectText, 202, "")},
      {"expect-check 201 1", Make(Op::kExpectCheck, 201, "", 1)},
      {"expect-focus 1", Make(Op::kExpectFocus, 1)},
      {"expect-visible 210 0", Make(Op::kExpectVisible, 210, "", 0)},
      {"expect-see \"Hello!\"", Make(Op::kExpectSee, 0, "Hello!")},
      {"press 1", Make(Op::kPress, 1)},
      {"  press-text \"OK\"   # the button", Make(Op::kPressText, 0, "OK")},
      {"toggle 201", Make(Op::kToggle, 201)},
      {"type 202 \"5\"", Make(Op::kType, 202, "5")},
      {"type 202 \"a \\\"q\\\" \\\\ \\t\"", Make(Op::kType, 202, "a \"q\" \\ \t")},
      {"clear 202", Make(Op::kClear, 202)},
      {"key esc", Make(Op::kKey, 0, "", 0, 0, VK_ESC)},
      {"key enter", Make(Op::kKey, 0, "", 0, 0, VK_NEWLINE)},
      {"key shift-tab", Make(Op::kKey, 0, "", 0, 0, VK_TAB, KC_SHIFT)},
      {"key ctrl-alt-end", Make(Op::kKey, 0, "", 0, 0, VK_END, KC_CTRL | KC_ALT)},
      {"click 320 -5", Make(Op::kClick, 0, "", 320, -5)},
      {"idle", Make(Op::kIdle, 0, "", 1)},
      {"idle 3", Make(Op::kIdle, 0, "", 3)},
      {"resize 800 600\r", Make(Op::kResize, 0, "", 800, 600)},
      {"press-default", Make(Op::kPressDefault)},
      {"set 202 \"5\"", Make(Op::kSet, 202, "5")},
      {"press \"OK\"", Labelled(Make(Op::kPress), "OK")},
      {"set \"~Delay:\" \"005\"", Labelled(Make(Op::kSet, 0, "005"), "~Delay:")},
      {"toggle \"Show Echo\"", Labelled(Make(Op::kToggle), "Show Echo")},
      {"type \"Delay\" \"5\"", Labelled(Make(Op::kType, 0, "5"), "Delay")},
      {"clear \"Delay\"", Labelled(Make(Op::kClear), "Delay")},
      {"expect-text \"Delay\" \"005\"", Labelled(Make(Op::kExpectText, 0, "005"), "Delay")},
      {"expect-check \"a \\\"b\\\"\" 1", Labelled(Make(Op::kExpectCheck, 0, "", 1), "a \"b\"")},
      {"expect-focus \"OK\"", Labelled(Make(Op::kExpectFocus), "OK")},
      {"expect-visible \"ms\" 0", Labelled(Make(Op::kExpectVisible, 0, "", 0), "ms")},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.line);
    script::ParseResult p = script::Parse(r.line);
    ASSERT_TRUE(p.ok()) << p.error;
    ASSERT_EQ(p.steps.size(), 1u);
    EXPECT_EQ(p.steps[0], r.step);
    // The second parse is compared with the steps, not with the source text, since several
    // spellings give one step: 0xCA and 202 both become id 202, and comments and extra blanks are
    // gone by now.
    script::ParseResult again = script::Parse(script::Format(p.steps[0]));
    ASSERT_TRUE(again.ok()) << script::Format(p.steps[0]);
    EXPECT_EQ(again.steps, p.steps) << "Format writes what Parse reads";
  }
}

// The reason is matched as a part of the message, so the wording around it may change, but the
// line number must be exact. Control ids have to fit a USHORT, which is why 70000 is refused. A
// label made only of blanks, a tilde and a colon counts as empty, just like "".
TEST(ScriptParse, BadLinesNameTheLineAndTheReason) {
  struct Row {
    const char* text;
    int line;
    const char* reason;
  } rows[] = {
      {"jump 1", 1, "unknown command jump"},
      {"# ok\n\npress", 3, "takes 1 argument"},
      {"press 1 2", 1, "takes 1 argument"},
      {"press x", 1, "control id"},
      {"press 70000", 1, "control id"},
      {"press -1", 1, "control id"},
      {"expect-text 202 020", 1, "quoted text"},
      {"expect-text 202 \"020", 1, "not closed"},
      {"type 202 \"a\\q\"", 1, "unknown escape"},
      {"type 202 \"a\"b", 1, "runs into"},
      {"expect-check 201 3", 1, "0, 1 or 2"},
      {"expect-visible 201 2", 1, "0 or 1"},
      {"key hyper-esc", 1, "unknown key"},
      {"key \"esc\"", 1, "unknown key"},
      {"idle 0", 1, "1 to 1000000"},
      {"resize 0 10", 1, "screen size"},
      {"click 1 99999999999", 1, "number"},
      {"\"press\" 1", 1, "starts with a command"},
      {"press 1\nkey esc\nbogus", 3, "unknown command"},
      {"press \" ~ : \"", 1, "a label cannot be empty"},
      {"press \"\"", 1, "a label cannot be empty"},
      {"set \"Delay\"", 1, "set takes 2 argument(s)"},
      {"set \"Delay\" 5", 1, "quoted text"},
      {"press-default 1", 1, "press-default takes no arguments"},
      {"press-text 1", 1, "quoted text"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    script::ParseResult p = script::Parse(r.text);
    EXPECT_FALSE(p.ok());
    EXPECT_EQ(p.error_line, r.line);
    EXPECT_NE(p.error.find(r.reason), std::string::npos) << p.error;
    // Parsing is all or nothing: "press 1\nkey esc\nbogus" has two good lines before the bad one,
    // yet no step may come back, or half a script could run.
    EXPECT_TRUE(p.steps.empty());
  }
}

TEST(ScriptParse, LinesKeepTheirNumbers) {
  script::ParseResult p = script::Parse("# header\n\npress 1\r\n  \nkey esc\n");
  ASSERT_TRUE(p.ok());
  ASSERT_EQ(p.steps.size(), 2u);
  EXPECT_EQ(p.steps[0].line, 3);
  EXPECT_EQ(p.steps[1].line, 5);
}

using ScriptRunTest = PmwinTest;

// Loading only queues the steps; they run while WinProcessDlg waits for input. The press on "OK"
// at the end is what ends that loop, so without it the test would have no DID_OK to return.
TEST_F(ScriptRunTest, AScriptDrivesADialog) {
  HWND dlg = CreateDlg(OptionsItems(), nullptr);
  WinSendDlgItemMsg(dlg, kFieldId, EM_SETTEXTLIMIT, MPFROMSHORT(3), MPVOID);
  WinSetDlgItemText(dlg, kFieldId, "020");
  std::string error;
  ASSERT_TRUE(driver_->LoadScript(R"(# the options dialog
expect-window "Options"
expect-text 202 "020"
expect-check 201 0
toggle 201
expect-check 201 1
clear 202
type 202 "5"
expect-text 202 "5"
expect-focus 202
press-text "OK"
)",
                                  "opts.script", &error))
      << error;
  EXPECT_EQ(WinProcessDlg(dlg), static_cast<ULONG>(DID_OK));
  EXPECT_EQ(driver_->pending_steps(), 0u);
  // Dismissing a dialog hides it but does not destroy it, so the field can still be read after
  // WinProcessDlg returns.
  char buf[8];
  WinQueryDlgItemText(dlg, kFieldId, sizeof buf, buf);
  EXPECT_STREQ(buf, "5");
}

// The second of three steps fails. The dialog must then end with DID_ERROR; DID_OK would mean that
// the press after the failed step had still been carried out.
TEST_F(ScriptRunTest, AFailedExpectNamesFileLineAndWhatWasSeen) {
  expect_failures_ = true;
  HWND dlg = CreateDlg(OptionsItems(), nullptr);
  WinSetDlgItemText(dlg, kFieldId, "005");
  std::string error;
  ASSERT_TRUE(driver_->LoadScript("expect-window \"Options\"\nexpect-text 202 \"020\"\npress 1\n",
                                  "opts.script", &error));
  EXPECT_EQ(WinProcessDlg(dlg), static_cast<ULONG>(DID_ERROR));
  ASSERT_EQ(failures_.size(), 1u) << "no second message after the failure";
  EXPECT_EQ(failures_[0], "opts.script:2: expect-text 202 \"020\": saw \"005\"");
  EXPECT_TRUE(driver_->failed());

  // A script that does not parse is reported through the return value and the error string, with
  // the file name and line put in front of the parser's reason.
  EXPECT_FALSE(driver_->LoadScript("press\n", "bad.script", &error));
  EXPECT_EQ(error, "bad.script:1: press takes 1 argument(s)");
}

// Cancel exists but is hidden, so a press by id finds the window and must still fail, as a person
// could not click it. DID_CANCEL here would mean the press had bypassed the screen.
TEST_F(ScriptRunTest, ClicksThatCannotReachTheControlFail) {
  expect_failures_ = true;
  HWND dlg = CreateDlg(OptionsItems(), nullptr);
  WinShowWindow(WinWindowFromID(dlg, DID_CANCEL), FALSE);
  driver_->Press(DID_CANCEL);
  EXPECT_EQ(WinProcessDlg(dlg), static_cast<ULONG>(DID_ERROR));
  ASSERT_EQ(failures_.size(), 1u);
  EXPECT_NE(failures_[0].find("is not visible"), std::string::npos) << failures_[0];
}

// This drives the queue through Os2ProcessPending instead of a dialog loop. An expect-window that
// is not met yet stays at the head of the queue and holds back the step behind it, so three rounds
// leave both pending. Once the window exists, two rounds must be enough to finish them.
TEST_F(ScriptRunTest, ExpectWindowInAPollWaitsForTheWindow) {
  driver_->ExpectWindow("Later");
  driver_->ExpectSee("Later");
  for (int i = 0; i < 3; ++i) Os2ProcessPending(hab_);
  EXPECT_EQ(driver_->pending_steps(), 2u) << "still waiting for the window";
  WinCreateWindow(HWND_DESKTOP, WC_FRAME, "Later", WS_VISIBLE, 0, 0, 50, 50, NULLHANDLE, HWND_TOP,
                  1, nullptr, nullptr);
  Os2ProcessPending(hab_);
  Os2ProcessPending(hab_);
  EXPECT_EQ(driver_->pending_steps(), 0u);
}

TEST_F(ScriptRunTest, AModalBoxOverTheSelectedWindowBecomesTheTarget) {
  HWND dlg = CreateDlg(OptionsItems(), nullptr);
  ULONG box = 0;
  driver_->ExpectWindow("Options");
  // WinMessageBox runs a modal loop of its own, so this step has not returned when the next one is
  // due. The driver has to go on with PressText("No") from inside that loop, or the box would
  // never close and the test would hang.
  driver_->Do([&box](os2::headless::Driver& d) {
    box = WinMessageBox(HWND_DESKTOP, d.Target(), "Sure?", "Question", 0, MB_YESNO);
  });
  driver_->PressText("No");      // in the box, though "Options" was selected
  driver_->PressText("Cancel");  // back in the dialog
  EXPECT_EQ(WinProcessDlg(dlg), static_cast<ULONG>(DID_CANCEL));
  EXPECT_EQ(box, static_cast<ULONG>(MBID_NO));
}

// The expected values turn window coordinates, which count up from the bottom, into character
// cells of 8 x 16 pels, which count down from the top.
TEST_F(ScriptRunTest, CellsFollowTheCharacterGrid) {
  HWND dlg = CreateDlg(OptionsItems(), nullptr);
  os2::present::Rect cells = driver_->Cells(WinWindowFromID(dlg, DID_OK));
  // OK at (143, 47) units inside a frame at (10, 10): (306, 114) pels, 80 x 28.
  EXPECT_EQ(cells.x, 306 / 8);
  // The top edge of the button is at 114 + 28 = 142 from the bottom, which is 338 from the top of
  // a 480 pel screen, so row 21. The divisions round down: 28 pels of height give one row.
  EXPECT_EQ(cells.y, (480 - (114 + 28)) / 16);
  EXPECT_EQ(cells.cx, 10);
  EXPECT_EQ(cells.cy, 1);
}

}  // namespace
}  // namespace pmwin_test
