// labels_test.cpp - controls named by their labels, and the set and press-default steps, on a
// dialog with every way a control gets its label.
//
// The dialog reads like a line-settings box: a field with its label before it, one whose label
// the template lists after it (but shows to its left), a radio group under a group box, one
// under a static text, a check box with a mnemonic, two buttons that read alike, and a field
// with no label at all. Failures are read as the one line a script's user would see.
#include "pmwin_fixture.h"

namespace pmwin_test {
namespace {

enum : USHORT {
  kPortLabel = 301,
  kPort = 302,
  kSpeedLabel = 303,
  kSpeed = 304,
  kBps = 305,
  kParityBox = 310,
  kNone = 311,
  kEven = 312,
  kOdd = 313,
  kStopLabel = 320,
  kStop1 = 321,
  kStop2 = 322,
  kFlow = 330,
  kApply = 340,
  kApply2 = 341,
  kLoose = 350,
};

constexpr ULONG kShown = WS_VISIBLE | WS_TABSTOP;
constexpr ULONG kRadio = WS_VISIBLE | BS_AUTORADIOBUTTON;

std::vector<Item> LineItems() {
  return {
      Frame("Line", 300, 200, 130, 19),
      Control(5, "~Port:", kPortLabel, 5, 110, 30, 8, WS_VISIBLE | SS_TEXT),
      Control(6, "", kPort, 40, 110, 60, 8, kShown | ES_MARGIN),
      Control(6, "", kSpeed, 40, 98, 30, 8, kShown | ES_MARGIN),
      Control(5, "Speed", kSpeedLabel, 5, 98, 30, 8, WS_VISIBLE | SS_TEXT),
      Control(5, "bps", kBps, 75, 98, 20, 8, WS_VISIBLE | SS_TEXT),
      Control(5, "Parity", kParityBox, 5, 60, 60, 35, WS_VISIBLE | SS_GROUPBOX),
      Control(3, "None", kNone, 10, 80, 40, 8, kRadio | WS_GROUP | WS_TABSTOP),
      Control(3, "Even", kEven, 10, 72, 40, 8, kRadio),
      Control(3, "Odd", kOdd, 10, 64, 40, 8, kRadio),
      Control(5, "Stop bits", kStopLabel, 80, 80, 40, 8, WS_VISIBLE | SS_TEXT),
      Control(3, "1", kStop1, 80, 72, 20, 8, kRadio | WS_GROUP | WS_TABSTOP),
      Control(3, "2", kStop2, 100, 72, 20, 8, kRadio),
      Control(3, "~Hardware flow", kFlow, 5, 45, 80, 10, kShown | BS_AUTOCHECKBOX),
      Control(3, "OK", DID_OK, 150, 110, 40, 14, kShown | BS_PUSHBUTTON),
      Control(3, "Cancel", DID_CANCEL, 150, 90, 40, 14, kShown | BS_PUSHBUTTON),
      Control(3, "Apply", kApply, 150, 70, 40, 14, kShown | BS_PUSHBUTTON),
      Control(3, "apply:", kApply2, 150, 50, 40, 14, kShown | BS_PUSHBUTTON),
      Control(6, "", kLoose, 100, 20, 30, 8, kShown | ES_MARGIN),
      Control(3, "Help", 360, 150, 30, 40, 14, kShown | BS_PUSHBUTTON),
  };
}

const char kLabels[] =
    "its labels: \"Port\", \"Speed\", \"None\", \"Parity\", \"Even\", \"Odd\", \"1\", "
    "\"Stop bits\", \"2\", \"Hardware flow\", \"OK\", \"Cancel\", \"Apply\", \"apply\", "
    "\"Help\"";

PFNWP g_speed_proc = nullptr;

// The speed field refuses 'x', as a field with rules of its own would.
MRESULT EXPENTRY SpeedProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_CHAR && (SHORT1FROMMP(mp1) & KC_CHAR) != 0 && SHORT1FROMMP(mp2) == 'x') {
    WinAlarm(HWND_DESKTOP, WA_ERROR);
    return MRFROMSHORT(TRUE);
  }
  return g_speed_proc(hwnd, msg, mp1, mp2);
}

class LabelsTest : public PmwinTest {
 protected:
  HWND Open() {
    HWND dlg = CreateDlg(LineItems(), nullptr);
    WinSendDlgItemMsg(dlg, kPort, EM_SETTEXTLIMIT, MPFROMSHORT(12), MPVOID);
    g_speed_proc = WinSubclassWindow(WinWindowFromID(dlg, kSpeed), SpeedProc);
    return dlg;
  }
  ULONG IdOf(HWND hwnd) { return hwnd != NULLHANDLE ? WinQueryWindowUShort(hwnd, QWS_ID) : 0; }
};

TEST_F(LabelsTest, ALabelFindsTheControlAPersonWouldMean) {
  HWND dlg = Open();
  struct Row {
    const char* label;
    ULONG id;         // 0: no single control
    const char* why;  // the start of the failure line, when id is 0
  };
  const Row rows[] = {
      {"Port", kPort, nullptr},
      {"  ~port: ", kPort, nullptr},
      {"SPEED", kSpeed, "the static after the field, on its left"},
      {"Hardware flow", kFlow, nullptr},
      {"Even", kEven, nullptr},
      {"Parity", kNone, "a group box names its group's first button"},
      {"Stop bits:", kStop1, nullptr},
      {"ok", DID_OK, nullptr},
      {"bps", 0, "no control is labelled \"bps\" in \"Line\"; "},
      {"Apply", 0, "the label \"Apply\" fits 2 controls in \"Line\"; "},
      {"Baud", 0, "no control is labelled \"Baud\" in \"Line\"; "},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    std::string why;
    HWND found = driver_->ControlByLabel(row.label, &why);
    EXPECT_EQ(IdOf(found), row.id);
    if (row.id == 0) {
      EXPECT_EQ(why, std::string(row.why) + kLabels);
    }
  }
  WinDestroyWindow(dlg);
}

TEST_F(LabelsTest, SetFillsFieldsBoxesAndGroupsByLabel) {
  HWND dlg = Open();
  WinSetDlgItemText(dlg, kPort, "old");
  std::string error;
  ASSERT_TRUE(driver_->LoadScript(R"(expect-window "Line"
set "Port" "/dev/ttyS0"
set "Speed" "9600"
set "Parity" "even"
set "Stop bits" "2"
set "2" "2"
set "Hardware flow" "Yes"
expect-text "Port" "/dev/ttyS0"
expect-text 304 "9600"
expect-check "Even" 1
expect-check "None" 0
expect-check "Hardware flow" 1
set "Hardware flow" "off"
set "Odd" "Odd"
expect-focus "Odd"
press-default
)",
                                  "line.script", &error))
      << error;
  EXPECT_EQ(WinProcessDlg(dlg), static_cast<ULONG>(DID_OK)) << "no default button: OK";
  EXPECT_EQ(driver_->pending_steps(), 0u);
  EXPECT_EQ(driver_->alarms(), 0u);
  EXPECT_EQ(LONGFROMMR(WinSendDlgItemMsg(dlg, kFlow, BM_QUERYCHECK, MPVOID, MPVOID)), 0u);
  EXPECT_EQ(LONGFROMMR(WinSendDlgItemMsg(dlg, kOdd, BM_QUERYCHECK, MPVOID, MPVOID)), 1u);
  EXPECT_EQ(LONGFROMMR(WinSendDlgItemMsg(dlg, kEven, BM_QUERYCHECK, MPVOID, MPVOID)), 0u);
  EXPECT_EQ(LONGFROMMR(WinSendDlgItemMsg(dlg, kStop2, BM_QUERYCHECK, MPVOID, MPVOID)), 1u);

  // A default push button is what press-default presses.
  WinSendDlgItemMsg(dlg, DID_CANCEL, BM_SETDEFAULT, MPFROMSHORT(TRUE), MPVOID);
  driver_->PressDefault();
  EXPECT_EQ(WinProcessDlg(dlg), static_cast<ULONG>(DID_CANCEL));
  WinDestroyWindow(dlg);
}

TEST_F(LabelsTest, AStepThatCannotBeDoneSaysWhyInOneLine) {
  expect_failures_ = true;
  struct Row {
    const char* step;
    std::string message;  // after "line.script:1: <step>: "
  };
  const Row rows[] = {
      {"set \"Speed\" \"9x6\"", "the field refused 'x' (character 2 of \"9x6\"); it shows \"9\""},
      {"set \"Port\" \"/dev/ttyUSB10\"",
       "the field refused '0' (character 13 of \"/dev/ttyUSB10\"); it shows \"/dev/ttyUSB1\""},
      {"set \"Hardware flow\" \"maybe\"",
       "a check box takes on or off (yes/no, 1/0, true/false), not \"maybe\""},
      {"set \"Parity\" \"Mark\"",
       "no button \"Mark\" in the group; its buttons: \"None\", \"Even\", \"Odd\""},
      {"set \"OK\" \"1\"",
       "control 1 \"OK\" takes no value: set fills an entry field, a check box or a radio group"},
      {"toggle \"Parity\"", "\"Parity\" names a group of radio buttons; set chooses one of them"},
      {"press \"Apply\"",
       "the label \"Apply\" fits 2 controls in \"Line\"; " + std::string(kLabels)},
      {"expect-text \"Baud\" \"9600\"",
       "no control is labelled \"Baud\" in \"Line\"; " + std::string(kLabels)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.step);
    // A driver that failed stays failed: each row gets a fresh one.
    failures_.clear();
    scope_.reset();
    driver_ = std::make_unique<os2::headless::Driver>();
    driver_->SetFailureHandler([this](const std::string& m) { failures_.push_back(m); });
    scope_ = std::make_unique<os2::present::ScopedBackend>(*driver_);
    HWND dlg = Open();
    std::string error;
    ASSERT_TRUE(driver_->LoadScript(row.step, "line.script", &error)) << error;
    EXPECT_EQ(WinProcessDlg(dlg), static_cast<ULONG>(DID_ERROR));
    ASSERT_EQ(failures_.size(), 1u);
    EXPECT_EQ(failures_[0], "line.script:1: " + std::string(row.step) + ": " + row.message);
    WinDestroyWindow(dlg);
  }
}

}  // namespace
}  // namespace pmwin_test
