// dialog_test.cpp - dialogs from templates, the modal loop, focus and the default keys.
#include <functional>

#include "pmwin_fixture.h"

namespace pmwin_test {
namespace {

using os2::headless::Driver;

// What the dialog procedure saw.
struct Seen {
  // The two parameters of WM_INITDLG: mp2 is the pointer given at creation, mp1 the control that
  // is to get the focus.
  PVOID init_param = nullptr;
  HWND init_focus = NULLHANDLE;
  std::vector<std::pair<USHORT, USHORT>> controls;  // WM_CONTROL (id, code)
  std::vector<USHORT> commands;
  // A test sets these flags before the message in question arrives. With all three off,
  // RecordingProc records and forwards without interfering.
  bool destroy_on_cancel = false;
  bool destroy_on_control = false;
  bool init_returns_true = false;
};
// Points at the running test's seen_ from SetUp to TearDown. RecordingProc uses it unchecked, so
// no dialog with that procedure may get messages outside that span.
Seen* g_seen = nullptr;

MRESULT EXPENTRY RecordingProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_INITDLG:
      g_seen->init_param = mp2;
      g_seen->init_focus = HWNDFROMMP(mp1);
      // TRUE says that the procedure has dealt with the focus itself, so the dialog code leaves it
      // where it is.
      if (g_seen->init_returns_true) return MRFROMSHORT(TRUE);
      break;
    case WM_CONTROL:
      g_seen->controls.push_back({SHORT1FROMMP(mp1), SHORT2FROMMP(mp1)});
      if (g_seen->destroy_on_control) {
        // The notification is recorded before the window goes, so the test can still read it.
        // After the destroy, hwnd is dead and must not reach WinDefDlgProc, hence the immediate
        // return.
        WinDestroyWindow(hwnd);
        return nullptr;
      }
      break;
    case WM_COMMAND:
      g_seen->commands.push_back(SHORT1FROMMP(mp1));
      if (g_seen->destroy_on_cancel && SHORT1FROMMP(mp1) == DID_CANCEL) {
        WinDestroyWindow(hwnd);
        return MRFROMSHORT(TRUE);
      }
      break;
    default:
      break;
  }
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

class DialogTest : public PmwinTest {
 protected:
  void SetUp() override {
    PmwinTest::SetUp();
    g_seen = &seen_;
  }
  // The base class goes first, so messages sent while it tears down still find seen_ through
  // g_seen.
  void TearDown() override {
    PmwinTest::TearDown();
    g_seen = nullptr;
  }
  // A focus of 0xFFFF names no item, and the first tab stop is taken instead.
  HWND Options(PVOID param = nullptr, USHORT focus = 0xFFFF) {
    return CreateDlg(OptionsItems(), RecordingProc, param, focus);
  }
  Seen seen_;
};

TEST_F(DialogTest, InitDlgGetsTheCreationParameterAndTheFocusCandidate) {
  int settings = 7;
  HWND dlg = Options(&settings);
  ASSERT_NE(dlg, NULLHANDLE);
  EXPECT_EQ(seen_.init_param, &settings);
  EXPECT_EQ(seen_.init_focus, WinWindowFromID(dlg, DID_OK));
  EXPECT_FALSE(WinIsWindowVisible(dlg)) << "no WS_VISIBLE in the template: hidden";
  char title[32];
  WinQueryWindowText(dlg, sizeof title, title);
  EXPECT_STREQ(title, "Options");
  EXPECT_EQ(WinQueryWindowUShort(dlg, QWS_ID), kDlgId);
  EXPECT_EQ(WinQueryWindow(dlg, QW_PARENT), static_cast<HWND>(HWND_DESKTOP));
  SWP swp;
  WinQueryWindowPos(WinWindowFromID(dlg, DID_CANCEL), &swp);
  EXPECT_EQ(swp.x, 288) << "dialog units are 2 pels";
  EXPECT_EQ(swp.y, 60);
  // At 2 pels to the unit, a button of 40 by 14 units becomes 80 by 28 pels.
  EXPECT_EQ(swp.cx, 80);
  EXPECT_EQ(swp.cy, 28);
  // Controls send their WM_CONTROL and WM_COMMAND to their owner, so without this link the dialog
  // would hear nothing from its buttons.
  EXPECT_EQ(WinQueryWindow(WinWindowFromID(dlg, DID_OK), QW_OWNER), dlg);
}

TEST_F(DialogTest, ModalDialogReturnsTheDismissValueAndDismissOnlyHides) {
  HWND dlg = Options();
  driver_->ExpectWindow("Options");
  driver_->Press(DID_OK);
  EXPECT_EQ(WinProcessDlg(dlg), static_cast<ULONG>(DID_OK));
  EXPECT_TRUE(WinIsWindow(hab_, dlg)) << "dismissed, not destroyed";
  EXPECT_FALSE(WinIsWindowVisible(dlg));
  // One press must yield exactly one WM_COMMAND. This is checked before the second run below adds
  // another.
  EXPECT_EQ(seen_.commands, std::vector<USHORT>{DID_OK});

  driver_->Press(DID_CANCEL);
  EXPECT_EQ(WinProcessDlg(dlg), static_cast<ULONG>(DID_CANCEL)) << "a dialog can run again";
  EXPECT_EQ(WinProcessDlg(NULLHANDLE), static_cast<ULONG>(DID_ERROR));
}

TEST_F(DialogTest, KeysAndButtonsEndTheDialogWithTheRightValue) {
  struct Row {
    const char* name;
    std::function<void(Driver&)> script;
    ULONG expected;
  } rows[] = {
      {"Esc", [](Driver& d) { d.Esc(); }, DID_CANCEL},
      {"Ctrl-C as a terminal sends it",
       [](Driver& d) { d.Send(os2::present::InputEvent::Char(0x03, KC_CTRL)); }, DID_CANCEL},
      {"C with Ctrl held", [](Driver& d) { d.Send(os2::present::InputEvent::Char('c', KC_CTRL)); },
       DID_CANCEL},
      {"Ctrl-C in the entry field",
       [](Driver& d) {
         // The focus starts on OK, the first tab stop, so one step back wraps to the entry field,
         // the last one. Ctrl-C has to cancel from there too instead of being typed.
         d.BackTab();
         d.ExpectFocus(kFieldId);
         d.Send(os2::present::InputEvent::Char(0x03, KC_CTRL));
       },
       DID_CANCEL},
      {"c alone is a character, then Enter",
       [](Driver& d) {
         // Without Ctrl the c must not cancel. The dialog stays up, and Enter then presses OK,
         // which still has the focus.
         d.Send(os2::present::InputEvent::Char('c'));
         d.Enter();
       },
       DID_OK},
      {"Enter on the first tab stop", [](Driver& d) { d.Enter(); }, DID_OK},
      {"Tab then Enter",
       [](Driver& d) {
         d.Tab();
         d.Enter();
       },
       DID_CANCEL},
      {"Shift-Tab wraps to the field, Enter presses nothing, then Esc",
       [](Driver& d) {
         d.BackTab();
         d.ExpectFocus(kFieldId);
         // If Enter pressed a button from the entry field, the result would be DID_OK; getting
         // DID_CANCEL shows that only the Esc ended the dialog.
         d.Enter();
         d.Esc();
       },
       DID_CANCEL},
      {"Space on a push button", [](Driver& d) { d.Space(); }, DID_OK},
      {"press by text", [](Driver& d) { d.PressText("Cancel"); }, DID_CANCEL},
      {"WM_CLOSE",
       [](Driver& d) {
         // Posted, not sent: the message waits in the queue, and the modal loop handles it after
         // the step has finished.
         d.Do([](Driver& dd) { WinPostMsg(dd.Target(), WM_CLOSE, MPVOID, MPVOID); });
       },
       DID_CANCEL},
      {"dismissed from a step",
       [](Driver& d) { d.Do([](Driver& dd) { WinDismissDlg(dd.Target(), 77); }); }, 77},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    HWND dlg = Options();
    r.script(*driver_);
    EXPECT_EQ(WinProcessDlg(dlg), r.expected);
    // No step may be left over, or it would play into the dialog of the next row.
    EXPECT_EQ(driver_->pending_steps(), 0u);
    WinDestroyWindow(dlg);
  }
}

TEST_F(DialogTest, FocusStartsOnTheNamedItemOrTheFirstTabStop) {
  HWND dlg = Options();
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), WinWindowFromID(dlg, DID_OK));
  WinDestroyWindow(dlg);

  dlg = Options(nullptr, 4);  // item 4: the entry field
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), WinWindowFromID(dlg, kFieldId));
  WinDestroyWindow(dlg);

  seen_.init_returns_true = true;
  // A visible window outside the dialog holds the focus first, so the test can tell that creating
  // the dialog did not move it.
  HWND before = WinCreateWindow(HWND_DESKTOP, WC_STATIC, "", WS_VISIBLE, 0, 0, 1, 1, NULLHANDLE,
                                HWND_TOP, 1, nullptr, nullptr);
  WinSetFocus(HWND_DESKTOP, before);
  dlg = Options();
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), before) << "WM_INITDLG TRUE: the procedure decides";
}

TEST_F(DialogTest, TabCyclesOverEnabledVisibleTabStops) {
  HWND dlg = Options();
  WinEnableWindow(WinWindowFromID(dlg, DID_CANCEL), FALSE);
  WinShowWindow(dlg, TRUE);
  std::vector<ULONG> order;
  // Each pass notes the focus and then tabs on, and the step after the loop notes where the fourth
  // Tab led. That gives five ids: OK, check box, field, then OK and check box again. The vector
  // fills up only while WinProcessDlg runs.
  for (int i = 0; i < 4; ++i) {
    driver_->Do([&order](Driver& d) { order.push_back(d.Describe(d.Focus())->id); });
    driver_->Tab();
  }
  driver_->Do([&order](Driver& d) { order.push_back(d.Describe(d.Focus())->id); });
  // The focus is on the check box by now, so the first step back reaches OK and the second wraps
  // to the field.
  driver_->BackTab();
  driver_->ExpectFocus(DID_OK);
  driver_->BackTab();
  driver_->ExpectFocus(kFieldId);
  driver_->Esc();
  EXPECT_EQ(WinProcessDlg(dlg), static_cast<ULONG>(DID_CANCEL));
  EXPECT_EQ(order, (std::vector<ULONG>{DID_OK, kCheckId, kFieldId, DID_OK, kCheckId}))
      << "disabled Cancel and the static are skipped; Tab and Shift-Tab wrap";
}

TEST_F(DialogTest, DestroyFromInsideItsOwnProcedureEndsTheModalLoop) {
  seen_.destroy_on_cancel = true;
  HWND dlg = Options();
  // Fetched now because the dialog cannot be searched once it is gone; the handle is needed to
  // show that the children die with it.
  HWND cancel = WinWindowFromID(dlg, DID_CANCEL);
  driver_->Press(DID_CANCEL);
  // No dismiss value was ever set, so the loop reports DID_ERROR when it finds its window gone.
  EXPECT_EQ(WinProcessDlg(dlg), static_cast<ULONG>(DID_ERROR));
  EXPECT_FALSE(WinIsWindow(hab_, dlg));
  EXPECT_FALSE(WinIsWindow(hab_, cancel));
  EXPECT_EQ(WinSendMsg(dlg, WM_COMMAND, MPFROMSHORT(DID_OK), MPVOID), nullptr);
}

TEST_F(DialogTest, DestroyFromANotificationWhileTheControlsProcedureRuns) {
  seen_.destroy_on_control = true;
  HWND dlg = Options();
  // The check box sends its notification from within its own procedure, so the dialog and the box
  // are destroyed while that procedure has yet to return.
  driver_->Toggle(kCheckId);
  EXPECT_EQ(WinProcessDlg(dlg), static_cast<ULONG>(DID_ERROR));
  EXPECT_FALSE(WinIsWindow(hab_, dlg));
  // Stops the test here if nothing was recorded, because the next line reads element 0.
  ASSERT_EQ(seen_.controls.size(), 1u);
  EXPECT_EQ(seen_.controls[0], (std::pair<USHORT, USHORT>{kCheckId, BN_CLICKED}));
}

TEST_F(DialogTest, CheckBoxTogglesItselfAndReportsItsState) {
  HWND dlg = Options();
  HWND box = WinWindowFromID(dlg, kCheckId);
  struct Row {
    ULONG set;
    ULONG expected;
  } rows[] = {{1, 1}, {0, 0}, {0x10001, 1}, {0x10000, 0}, {2, 1}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.set);
    WinSendMsg(box, BM_SETCHECK, MPFROMLONG(r.set), MPVOID);
    EXPECT_EQ(LONGFROMMR(WinSendMsg(box, BM_QUERYCHECK, MPVOID, MPVOID)), r.expected);
  }
  WinSendMsg(box, BM_SETCHECK, MPFROMSHORT(0), MPVOID);
  driver_->Toggle(kCheckId);
  driver_->ExpectCheck(kCheckId, 1);
  driver_->Space();  // the box has the focus after the click
  driver_->ExpectCheck(kCheckId, 0);
  driver_->Press(DID_OK);
  EXPECT_EQ(WinProcessDlg(dlg), static_cast<ULONG>(DID_OK));
  // Two entries, one for the click and one for the space bar. The BM_SETCHECK messages sent above
  // must not have reported any BN_CLICKED.
  EXPECT_EQ(seen_.controls, (std::vector<std::pair<USHORT, USHORT>>{{kCheckId, BN_CLICKED},
                                                                    {kCheckId, BN_CLICKED}}));
  EXPECT_EQ(LONGFROMMR(WinSendDlgItemMsg(dlg, kCheckId, BM_QUERYCHECK, MPVOID, MPVOID)), 0u);
}

TEST_F(DialogTest, StarvedModalLoopCallsTheHandlerInsteadOfHanging) {
  // This test provokes a failure on purpose and examines it in failures_. No step is queued, so
  // the modal loop has nothing that could end it.
  expect_failures_ = true;
  HWND dlg = Options();
  EXPECT_EQ(WinProcessDlg(dlg), static_cast<ULONG>(DID_ERROR));
  ASSERT_EQ(failures_.size(), 1u);
  EXPECT_NE(failures_[0].find("\"Options\""), std::string::npos) << failures_[0];
  EXPECT_NE(failures_[0].find("no scripted step"), std::string::npos) << failures_[0];
  EXPECT_TRUE(WinIsWindow(hab_, dlg));
}

TEST_F(DialogTest, ModelessDialogRunsInNonBlockingPassesOneStepEach) {
  seen_.destroy_on_cancel = true;
  HWND dlg = Options();
  WinShowWindow(dlg, TRUE);
  driver_->Idle(2);
  driver_->Press(DID_CANCEL);
  int passes = 0;
  // The bound of 10 keeps a press that is never played from turning this into an endless loop.
  while (WinIsWindow(hab_, dlg) && passes < 10) {
    EXPECT_TRUE(Os2ProcessPending(hab_));
    ++passes;
  }
  EXPECT_EQ(passes, 3) << "two idle passes, then the whole press in one pass";
  EXPECT_FALSE(WinIsWindow(hab_, dlg));
  EXPECT_TRUE(Os2ProcessPending(hab_)) << "nothing left: a pass returns at once";
  WinPostMsg(NULLHANDLE, WM_QUIT, MPVOID, MPVOID);
  // A pass returns FALSE once WM_QUIT is waiting but does not remove it, so the program's own
  // WinGetMsg still meets it and returns FALSE as well.
  EXPECT_FALSE(Os2ProcessPending(hab_));
  QMSG q;
  EXPECT_FALSE(WinGetMsg(hab_, &q, NULLHANDLE, 0, 0)) << "WM_QUIT stays queued for the loop";
}

TEST_F(DialogTest, BadTemplatesCreateNothing) {
  const std::vector<BYTE> good = BuildTemplate(OptionsItems());
  // Byte offset of item n: a header of 14 bytes, then 30 for each item, so item 2 starts at 74.
  auto item = [](int n) { return static_cast<std::size_t>(14 + 30 * n); };
  struct Row {
    const char* name;
    // Header fields hit below: 0 size, 2 type, 6 offset of the items, 10 focus item. Within an
    // item: +2 child count, +4 class name length, +6 its offset or the class index if that length
    // is 0, +10 text, +26 presentation parameters, +28 control data. There are six items, so a
    // focus item of 6 is the first value out of range.
    std::function<void(std::vector<BYTE>&)> damage;
  } rows[] = {
      {"size below the header", [](auto& b) { Put16(b, 0, 13); }},
      {"template type", [](auto& b) { Put16(b, 2, 1); }},
      {"item array past the end", [](auto& b) { Put16(b, 6, static_cast<unsigned>(b.size())); }},
      {"item array inside the header", [](auto& b) { Put16(b, 6, 4); }},
      {"more children than items", [&](auto& b) { Put16(b, item(0) + 2, 9); }},
      {"text past the end",
       [&](auto& b) { Put16(b, item(1) + 10, static_cast<unsigned>(b.size() - 1)); }},
      {"class index 0", [&](auto& b) { Put16(b, item(2) + 6, 0); }},
      {"class name past the end",
       [&](auto& b) {
         // A name of 8 bytes that starts 2 bytes before the end runs 6 bytes over.
         Put16(b, item(2) + 4, 8);
         Put16(b, item(2) + 6, static_cast<unsigned>(b.size() - 2));
       }},
      {"unknown class name",
       [&](auto& b) {
         Put16(b, item(2) + 4, 3);
         Put16(b, item(2) + 6, 0);  // three header bytes as a class name
       }},
      {"control data past the end",
       [&](auto& b) { Put16(b, item(0) + 28, static_cast<unsigned>(b.size() - 1)); }},
      {"control data count too big",
       [&](auto& b) {
         // Reads the little-endian offset of the item's control data; the shift binds tighter than
         // the |. The first two bytes found there are the count, and 0x4000 claims 16384.
         std::size_t at = b[item(0) + 28] | b[item(0) + 29] << 8;
         Put16(b, at, 0x4000);
       }},
      {"presentation parameters past the end",
       [&](auto& b) { Put16(b, item(5) + 26, static_cast<unsigned>(b.size() - 2)); }},
      {"focus item out of range", [](auto& b) { Put16(b, 10, 6); }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // A fresh copy for each row, so one row's damage cannot cause the refusal in the next.
    std::vector<BYTE> bytes = good;
    r.damage(bytes);
    EXPECT_EQ(WinCreateDlg(HWND_DESKTOP, NULLHANDLE, RecordingProc,
                           reinterpret_cast<PDLGTEMPLATE>(bytes.data()), nullptr),
              NULLHANDLE);
    EXPECT_EQ(WinQueryWindow(HWND_DESKTOP, QW_TOP), NULLHANDLE) << "nothing half-made stays";
  }
  std::vector<BYTE> bytes = good;
  EXPECT_NE(WinCreateDlg(HWND_DESKTOP, NULLHANDLE, RecordingProc,
                         reinterpret_cast<PDLGTEMPLATE>(bytes.data()), nullptr),
            NULLHANDLE)
      << "the undamaged template works";
}

TEST_F(DialogTest, DeepNestingIsRefused) {
  std::vector<Item> chain;
  // Every item but the last has the next one as its only child, so 80 items nest 80 deep. That
  // depth must be refused and 30 accepted, which places the limit somewhere between.
  for (int i = 0; i < 80; ++i) {
    Item it = i == 0 ? Frame("deep", 1, 10, 10, 1) : Control(5, "", 1, 0, 0, 1, 1, 0);
    it.children = i + 1 < 80 ? 1 : 0;
    chain.push_back(it);
  }
  EXPECT_EQ(CreateDlg(chain, RecordingProc), NULLHANDLE);
  chain.resize(30);
  // After the cut, the last item still announces a child that no longer exists. Without this reset
  // the template would be refused for that instead of testing the depth.
  chain.back().children = 0;
  EXPECT_NE(CreateDlg(chain, RecordingProc), NULLHANDLE);
}

TEST_F(DialogTest, PresentationParametersReachTheDrawingView) {
  std::vector<Item> items = OptionsItems();
  // One parameter is three little-endian 32-bit values: the attribute, the byte count of its value
  // (4) and the colour itself, 12 bytes in all.
  items[5].pres = Le32(PP_FOREGROUNDCOLOR);
  auto more = Le32(4);
  items[5].pres.insert(items[5].pres.end(), more.begin(), more.end());
  auto rgb = Le32(0x00112233);
  items[5].pres.insert(items[5].pres.end(), rgb.begin(), rgb.end());
  items[5].has_pres = true;
  HWND dlg = CreateDlg(items, RecordingProc);
  auto info = driver_->Describe(WinWindowFromID(dlg, kLabelId));
  // The result is optional, so it has to be checked before the lines below read through it.
  ASSERT_TRUE(info);
  EXPECT_EQ(info->foreground, std::optional<ULONG>(0x00112233));
  EXPECT_EQ(info->kind, os2::present::Kind::kStatic);
  auto frame = driver_->Describe(dlg);
  EXPECT_EQ(frame->frame_flags, static_cast<ULONG>(FCF_TITLEBAR));
  EXPECT_EQ(frame->kind, os2::present::Kind::kFrame);
}

}  // namespace
}  // namespace pmwin_test
