// dialogs_test.cpp - the terminal's own dialogs as a person uses them, through the headless
// driver, over the program's compiled templates (linked into this test as into mirravane and
// found the same way, with NULLHANDLE as the module).
//
// The checks the callers pass in stand for the device and the file system: each says what OK
// would do, and a refusal must keep the dialog open with the reason and what was typed.
#include <os2.h>

#include <string>
#include <vector>

#include "terminal/dialog_ids.h"
#include "terminal/terminal_dialogs.h"
#include "window_system_test.h"

namespace mirravane {
namespace {

// Plays a person's steps against the speed, protocol and log dialogs and compares what each Ask
// call returns. The steps are queued on driver_ first, because the Ask call opens the dialog and
// does not return until it has closed; expectations about the open dialog therefore stand above
// the call, and those about its result below. The checks passed in record what they were asked,
// which shows whether a value got past the dialog's own tests. Every dialog has frame_ as its
// owner.
class DialogsTest : public testsupport::HeadlessWindowTest {
 protected:
  void SetUp() override {
    // The base comes first: it initialises this thread and installs the driver the frame is
    // created under. Its TearDown also destroys the frame, as a child of the desktop.
    HeadlessWindowTest::SetUp();
    frame_ = WinCreateWindow(HWND_DESKTOP, WC_FRAME, "frame", WS_VISIBLE, 0, 0, 640, 480,
                             NULLHANDLE, HWND_TOP, 7, nullptr, nullptr);
  }
  HWND frame_ = NULLHANDLE;
};

TEST_F(DialogsTest, SpeedAndFramingRefuseWhatIsWrongAndKeepTheDialog) {
  std::vector<LineSettings> asked;
  // The value is recorded before the answer is chosen, so the first call sees a size of 1 and
  // refuses; later calls return an empty string, which accepts.
  SettingsCheck apply = [&](const LineSettings& s) {
    asked.push_back(s);
    return asked.size() == 1 ? std::string("the device does not support 9600 7E2 rtscts")
                             : std::string();
  };
  driver_->ExpectWindow("Speed and Framing");
  driver_->ExpectText(ENT_LS_SPEED, "115200");
  driver_->ExpectText(ENT_LS_FRAMING, "8N1");
  driver_->ExpectCheck(RAD_LS_NONE, 1);
  driver_->ExpectFocus(ENT_LS_SPEED);
  // The dialog has to refuse these itself. "96OO" ends in letters, 12345 is a number but no
  // standard rate, and "8N1x" is good framing with a character too many.
  struct Refusal {
    const char* speed;
    const char* framing;
    const char* said;
  } refusals[] = {
      {"96OO", "8N1", "the speed is a standard rate, such as 9600 or 115200"},
      {"12345", "8N1", "the speed is a standard rate, such as 9600 or 115200"},
      {"9600", "9N1", "framing is data bits, parity, stop bits: 8N1, 7E1, 8N2"},
      {"9600", "8X1", "framing is data bits, parity, stop bits: 8N1, 7E1, 8N2"},
      {"9600", "8N1x", "framing is data bits, parity, stop bits: 8N1, 7E1, 8N2"},
  };
  // One dialog stays open through all five rounds; each Set replaces the text the refusal before
  // it left in the field.
  for (const Refusal& r : refusals) {
    driver_->Set("Speed", r.speed);
    driver_->Set("Framing", r.framing);
    driver_->Press(DID_OK);
    driver_->ExpectText(TXT_LS_MESSAGE, r.said);
    driver_->ExpectText(ENT_LS_SPEED, r.speed);
  }
  driver_->Set("Speed", "9600");
  // Lower case is taken too: this has to come out as 7 data bits, even parity and 2 stop bits in
  // want.
  driver_->Set("Framing", "7e2");
  driver_->Toggle(RAD_LS_RTSCTS);
  driver_->Press(DID_OK);  // the device refuses
  driver_->ExpectText(TXT_LS_MESSAGE, "the device does not support 9600 7E2 rtscts");
  // The speed is already 9600, so setting the same text must also count as a change that clears
  // the message.
  driver_->Set("Speed", "9600");  // a change clears the message
  driver_->ExpectText(TXT_LS_MESSAGE, "");
  driver_->Press(DID_OK);  // now it takes them

  std::string error;
  // The steps queued above play inside this call. The empty settings are what the dialog shows
  // first: 115200, 8N1, no flow control.
  std::optional<LineSettings> got = AskLineSettings(frame_, {}, apply, &error);
  EXPECT_EQ(error, "");
  const LineSettings want{9600, 7, Parity::kEven, 2, FlowControl::kRtsCts};
  ASSERT_EQ(got, want);
  // Two calls are the device's refusal and its acceptance. Had one of the five bad pairs slipped
  // through, there would be more.
  ASSERT_EQ(asked.size(), 2u) << "the refused values never reached the device";
  EXPECT_EQ(asked[0], want);

  // A second dialog with the same check: a valid speed is typed, but Esc must leave asked at two
  // entries.
  driver_->ExpectWindow("Speed and Framing");
  driver_->Set("Speed", "300");
  driver_->Esc();
  EXPECT_EQ(AskLineSettings(frame_, {}, apply, &error), std::nullopt) << "Esc changes nothing";
  EXPECT_EQ(asked.size(), 2u);
}

TEST_F(DialogsTest, TheProtocolListMovesScrollsAndTakes) {
  std::vector<ProtocolRow> rows;
  for (int i = 0; i < 10; ++i)
    rows.push_back({"P" + std::to_string(i), "protocol " + std::to_string(i)});
  // With this eight-letter name in the list the descriptions still line up: "P0" is followed by
  // eight spaces, ten columns in all.
  rows[1].name = "LONGNAME";
  // Eight of the ten rows show at once. PgDn moves by those eight, from 0 to 8. End goes to row 9
  // and scrolls by 10 - 8 = 2, so the count reads "3-10 of 10" and P9 stands in PR_ROW_7.
  struct Case {
    const char* name;
    std::size_t current;
    std::vector<std::function<void(os2::headless::Driver&)>> steps;
    std::optional<std::size_t> taken;
  } cases[] = {
      {"Enter takes the one in use", 3, {[](auto& d) { d.Enter(); }}, 3},
      {"Down, Down, Up",
       0,
       {[](auto& d) { d.Key(VK_DOWN); }, [](auto& d) { d.Key(VK_DOWN); },
        [](auto& d) { d.Key(VK_UP); }, [](auto& d) { d.Enter(); }},
       1},
      {"Up stops at the top", 0, {[](auto& d) { d.Key(VK_UP); }, [](auto& d) { d.Space(); }}, 0},
      {"End scrolls to the last",
       0,
       {[](auto& d) { d.Key(VK_END); }, [](auto& d) { d.ExpectText(TXT_PR_COUNT, "3-10 of 10"); },
        [](auto& d) { d.ExpectText(PR_ROW_7, "> P9        protocol 9"); },
        [](auto& d) { d.ExpectFocus(PR_ROW_7); }, [](auto& d) { d.Key(VK_NEWLINE); }},
       9},
      {"PgDn, then OK",
       0,
       {[](auto& d) { d.Key(VK_PAGEDOWN); }, [](auto& d) { d.Press(DID_OK); }},
       8},
      {"a click picks, a second click takes",
       0,
       {[](auto& d) { d.Press(PR_ROW_2); },
        [](auto& d) { d.ExpectText(PR_ROW_2, "> P2        protocol 2"); },
        [](auto& d) { d.Press(PR_ROW_2); }},
       2},
      {"Esc takes nothing",
       4,
       {[](auto& d) { d.Key(VK_DOWN); }, [](auto& d) { d.Esc(); }},
       std::nullopt},
      {"Tab to Cancel, Enter",
       4,
       {[](auto& d) { d.Tab(); }, [](auto& d) { d.Tab(); },
        [](auto& d) { d.ExpectFocus(DID_CANCEL); }, [](auto& d) { d.Enter(); }},
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    driver_->ExpectWindow("Protocol");
    driver_->ExpectText(TXT_PR_COUNT, c.current < 8 ? "1-8 of 10" : "3-10 of 10");
    // The ">" marks the selected row and "(in use)" the current protocol. When the dialog opens
    // both are on the same row, so P0 carries them when current is 0 and neither otherwise.
    driver_->ExpectText(PR_ROW_FIRST, c.current == 0 ? "> P0        protocol 0 (in use)"
                                                     : "  P0        protocol 0");
    for (const auto& step : c.steps) step(*driver_);
    std::string error;
    EXPECT_EQ(AskProtocol(frame_, rows, c.current, &error), c.taken);
    EXPECT_EQ(error, "");
    // Steps left over would mean the dialog closed before the script was through, even if the
    // result happened to match.
    EXPECT_EQ(driver_->pending_steps(), 0u);
  }
}

TEST_F(DialogsTest, TheLogNameIsCheckedBeforeTheDialogCloses) {
  std::vector<std::string> tried;
  // Stands for opening the file: a text is the reason for a refusal, an empty one lets the dialog
  // close.
  NameCheck open = [&](const std::string& name) {
    tried.push_back(name);
    return name.starts_with("/nowhere/") ? "cannot open the log " + name + ": No such file" : "";
  };
  const std::string long_name = std::string(300, 'n') + ".log";
  driver_->ExpectWindow("Session Log");
  driver_->ExpectText(ENT_LOG_NAME, "mirravane-1.log");
  driver_->ExpectText(TXT_LOG_FOLDER, "in /home/ann");
  driver_->ExpectFocus(ENT_LOG_NAME);
  // An empty name is refused by the dialog itself and does not reach the check, so it is missing
  // from tried below.
  driver_->Set("Log file", "");
  driver_->Press(DID_OK);
  driver_->ExpectText(TXT_LOG_MESSAGE, "name the file to log to");
  driver_->Set("Log file", "/nowhere/x.log");
  driver_->Enter();  // Enter in the field presses Start
  driver_->ExpectText(TXT_LOG_MESSAGE, "cannot open the log /nowhere/x.log: No such file");
  driver_->ExpectText(ENT_LOG_NAME, "/nowhere/x.log");
  // 304 characters have to pass through the field, the check and the result uncut.
  driver_->Set("Log file", long_name);
  driver_->Press(DID_OK);
  std::string error;
  EXPECT_EQ(AskLogName(frame_, "mirravane-1.log", "in /home/ann", open, &error), long_name)
      << "a long name whole";
  EXPECT_EQ(tried, (std::vector<std::string>{"/nowhere/x.log", long_name}));

  driver_->ExpectWindow("Session Log");
  driver_->Esc();
  EXPECT_EQ(AskLogName(frame_, "a.log", "", open, &error), std::nullopt);
  EXPECT_EQ(tried.size(), 2u);
}

// A path needs room: the dialog takes the screen's width less a column each side, its field
// and texts grow with it, and the buttons stay at its right edge, all inside the screen.
TEST_F(DialogsTest, TheLogDialogIsAsWideAsTheScreenAllows) {
  NameCheck open = [](const std::string&) { return std::string(); };
  // A column is 8 pixels wide and a row 16 high here, so 80 columns make a screen of 640 by 384.
  for (LONG cols : {80, 100}) {
    SCOPED_TRACE(cols);
    driver_->SetScreenSize(cols * 8, 24 * 16);
    os2::present::Rect dlg{}, field{}, message{}, cancel{};
    driver_->ExpectWindow("Session Log");
    // The windows exist only while the dialog is open, so their places are read in a step of the
    // script and kept in the locals above for the checks after the call.
    driver_->Do([&](os2::headless::Driver& d) {
      dlg = d.Rect(d.Target());
      field = d.Rect(d.Control(ENT_LOG_NAME));
      message = d.Rect(d.Control(TXT_LOG_MESSAGE));
      cancel = d.Rect(d.Control(DID_CANCEL));
    });
    driver_->Esc();
    std::string error;
    EXPECT_EQ(AskLogName(frame_, "a.log", "", open, &error), std::nullopt) << error;
    // At 80 columns this is 78 * 8 = 624 pixels, at 100 columns 784.
    EXPECT_EQ(dlg.cx, (cols - 2) * 8);
    EXPECT_GE(dlg.x, 0);
    EXPECT_LE(dlg.x + dlg.cx, cols * 8);
    EXPECT_GE(field.cx, (cols - 16) * 8) << "the field grows with the dialog";
    EXPECT_LE(field.x + field.cx, dlg.x + dlg.cx);
    EXPECT_GE(message.cx, (cols - 6) * 8);
    // The button's right edge may lie at most three columns, 24 pixels, inside the dialog's own.
    EXPECT_GE(cancel.x + cancel.cx, dlg.x + dlg.cx - 3 * 8) << "Cancel stays at the right edge";
    EXPECT_LE(cancel.x + cancel.cx, dlg.x + dlg.cx);
  }
}

}  // namespace
}  // namespace mirravane
