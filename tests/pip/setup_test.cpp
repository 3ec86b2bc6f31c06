// setup_test.cpp - the options dialog as a person uses it, through the headless driver, over
// the real dialog template and a real profile file.
#include <cstring>
#include <string>
#include <vector>

#include "plugin_fixture.h"
#include "window_fixture.h"

namespace piptest {
namespace {

// Both names must match the plug-in's own byte for byte. With a wrong one Stored would find no
// entry, and the tests that expect nothing to be written would pass without proving anything.
const char kApp[] = "Mirravane PIPs";
const char kKey[] = "Ascii by T.Wendlow";

// Mirrors the plug-in's settings block: three 4-byte parts, 12 bytes in all, the size Stored
// insists on.
struct Block {
  LONG delay;
  ULONG show_echo;
  CHAR entrybuf[4];
};

class SetupTest : public WindowTest {
 protected:
  // Load points the profile at a file that does not exist yet, so pipInit yields the defaults,
  // delay 20 and echo on, at the start of each test.
  void SetUp() override {
    WindowTest::SetUp();
    plugin_.Load();
    plugin_.pps_.hab = hab_;
    plugin_.pps_.dlgHwndFrame = Frame(0, 0, 640, 480);
    ASSERT_EQ(plugin_.e_.pipInit(&plugin_.pps_, &plugin_.ppp_), 0);
  }
  void TearDown() override {
    plugin_.Unload();
    WindowTest::TearDown();
  }
  // Refers to the plug-in's live block, so a value written here is what the next dialog opens
  // with.
  Block& block() { return *static_cast<Block*>(plugin_.ppp_.PlugPrivate); }
  // Blocks until the dialog is dismissed, so the driver's steps have to be queued before this
  // call.
  LONG RunSetup() { return plugin_.e_.pipSetup(&plugin_.pps_, &plugin_.ppp_); }
  // True only if an entry exists and is exactly 12 bytes long; cb goes in as the buffer size and
  // comes back as the length read. The buffer is zeroed first so a failed read leaves no stale
  // values.
  bool Stored(Block* out) {
    ULONG cb = sizeof *out;
    std::memset(out, 0, sizeof *out);
    return PrfQueryProfileData(HINI_USERPROFILE, kApp, kKey, out, &cb) && cb == 12;
  }

  LoadedPlugin plugin_;
};

// The limits 0 and 999 apply to the text alone: 1234 shows as "999" and -7 as "000", yet after Esc
// the block still holds the original number.
TEST_F(SetupTest, FieldShowsTheStoredDelayInThreeDigits) {
  struct Row {
    LONG delay;
    const char* text;
  };
  const Row rows[] = {{20, "020"}, {0, "000"},    {999, "999"},
                      {5, "005"},  {1234, "999"}, {-7, "000"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.delay);
    block().delay = row.delay;
    driver_->ExpectWindow("ASCII Upload Options");
    driver_->ExpectText(202, row.text);
    driver_->ExpectCheck(201, 1);
    driver_->Esc();
    EXPECT_EQ(RunSetup(), 0);
    EXPECT_EQ(block().delay, row.delay) << "Esc stores nothing";
    // Zero proves the dialog lived long enough for every queued check to run.
    EXPECT_EQ(driver_->pending_steps(), 0u);
  }
  Block stored;
  EXPECT_FALSE(Stored(&stored)) << "Cancel wrote nothing";
}

TEST_F(SetupTest, OkStoresTheTypedDelayByTheDecimalRule) {
  struct Row {
    const char* typed;  // key by key: the field refuses every character but a digit
    LONG stored;
  };
  // Refused keys are skipped and the rest still count, so "-5" stores 5 and "12a" stores 12. The
  // field holds three characters, so the fourth 9 of "9999" is lost. An empty field stores 0.
  const Row rows[] = {{"5", 5},  {"12a", 12}, {"abc", 0}, {"", 0},
                      {"-5", 5}, {" 7", 7},   {"-", 0},   {"9999", 999}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.typed);
    driver_->ExpectWindow("ASCII Upload Options");
    // The field opens with three digits already in it, so without clearing there would be no room
    // for typed ones.
    driver_->Clear(202);
    driver_->Type(202, row.typed);
    driver_->Press(DID_OK);
    EXPECT_EQ(RunSetup(), 0);
    EXPECT_EQ(block().delay, row.stored);
    Block stored;
    ASSERT_TRUE(Stored(&stored));
    EXPECT_EQ(stored.delay, row.stored);
  }
  // The next dialog opens with what OK stored.
  driver_->ExpectText(202, "999");
  driver_->Esc();
  EXPECT_EQ(RunSetup(), 0);
}

TEST_F(SetupTest, DelayFieldTakesOnlyDigitKeys) {
  struct Row {
    const char* name;
    const char* typed;   // after the field was cleared, key by key
    const char* shown;   // what the field then shows
    std::size_t alarms;  // one for every key the field refused
    LONG stored;         // what OK stores: the number shown
  };
  // For "-1 .5+", six keys are pressed, '1' and '5' are taken and the other four each raise an
  // alarm, leaving "15".
  const Row rows[] = {
      {"letters change nothing", "abc", "", 3, 0},
      {"an exponent is no number", "1e3", "13", 1, 13},
      {"signs, blanks and points", "-1 .5+", "15", 4, 15},
      {"high and symbol characters", "7\xe9\xff#", "7", 3, 7},
      {"digits alone", "042", "042", 0, 42},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The driver's alarm count runs on across rows, so each row compares against its own starting
    // value.
    const std::size_t before = driver_->alarms();
    driver_->ExpectWindow("ASCII Upload Options");
    driver_->Clear(202);
    driver_->Type(202, row.typed);
    driver_->ExpectText(202, row.shown);
    driver_->Press(DID_OK);
    EXPECT_EQ(RunSetup(), 0);
    EXPECT_EQ(driver_->alarms() - before, row.alarms);
    EXPECT_EQ(block().delay, row.stored);
    Block stored;
    ASSERT_TRUE(Stored(&stored));
    EXPECT_EQ(stored.delay, row.stored);
  }

  // Refused keys leave the text as it was, selection and all; editing keys, Tab and Esc work.
  block().delay = 20;
  const std::size_t before = driver_->alarms();
  driver_->ExpectText(202, "020");
  driver_->Type(202, "x");  // clicks into the field, End, 'x'
  driver_->ExpectText(202, "020");
  // From "020" with the cursor at the end: Backspace leaves "02", Left moves before the '2',
  // Delete leaves "0", and '9' typed at Home gives "90".
  driver_->Key(VK_BACKSPACE);
  driver_->Key(VK_LEFT);
  driver_->Key(VK_DELETE);
  driver_->Key(VK_HOME);
  // Sent as a bare key because Type would first move the cursor to the end and produce "09".
  driver_->Send(os2::present::InputEvent::Char('9'));
  driver_->ExpectText(202, "90");
  driver_->Tab();
  driver_->ExpectFocus(DID_OK);
  driver_->Esc();
  EXPECT_EQ(RunSetup(), 0);
  EXPECT_EQ(driver_->alarms() - before, 1u);
  EXPECT_EQ(block().delay, 20) << "Esc stores nothing";

  // Only keys are filtered: text the program sets itself is taken as it is.
  driver_->Do([](os2::headless::Driver& d) {
    // Setting the text raises no alarm, and OK then reads digits up to the first other character:
    // "4x2" stores 4.
    WinSetDlgItemText(d.Target(), 202, "4x2");
    EXPECT_EQ(d.ControlText(202), "4x2");
  });
  driver_->Press(DID_OK);
  EXPECT_EQ(RunSetup(), 0);
  EXPECT_EQ(block().delay, 4) << "the decimal rule on what the field shows";
  EXPECT_EQ(driver_->alarms() - before, 1u);
}

TEST_F(SetupTest, ScriptsFillTheDialogByTheLabelsItShows) {
  // What `mirravane setup --set "Delay=5" --set "Show Echo=off"` does: the plug-in's own dialog,
  // filled as a person would, then its default button (OK, as it has none of its own).
  std::string error;
  // Loading only queues the steps; they run inside RunSetup below. "show echo" in lower case
  // checks that labels are matched without regard to case.
  ASSERT_TRUE(driver_->LoadScript(R"(expect-window "ASCII Upload Options"
expect-text "Delay" "020"
set "Delay" "5"
set "show echo" "off"
expect-text "Delay" "5"
expect-check "Show Echo" 0
press-default
)",
                                  "setup.script", &error))
      << error;
  EXPECT_EQ(RunSetup(), 0);
  EXPECT_EQ(driver_->pending_steps(), 0u);
  Block stored;
  ASSERT_TRUE(Stored(&stored));
  EXPECT_EQ(stored.delay, 5);
  EXPECT_EQ(stored.show_echo, 0u);
}

// Unlike Type, which carries on after a refused key, Set fails at the first one: "1e3" stops at
// 'e' with "1" in the field, where typing it would give "13".
TEST_F(SetupTest, ASettingTheFieldRefusesFailsAndStoresNothing) {
  expect_failures_ = true;
  struct Row {
    const char* value;
    const char* message;
  };
  const Row rows[] = {
      {"1e3",
       "set \"Delay\" \"1e3\": the field refused 'e' (character 2 of \"1e3\"); it shows \"1\""},
      {"1000",
       "set \"Delay\" \"1000\": the field refused '0' (character 4 of \"1000\"); it shows "
       "\"100\""},
      {"-5", "set \"Delay\" \"-5\": the field refused '-' (character 1 of \"-5\"); it shows \"\""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.value);
    failures_.clear();
    // The scope refers to the driver, so it must go before the driver is replaced. Each row gets a
    // new driver so that a failed run cannot affect the next.
    scope_.reset();
    driver_ = std::make_unique<os2::headless::Driver>();
    driver_->SetFailureHandler([this](const std::string& m) { failures_.push_back(m); });
    scope_ = std::make_unique<os2::present::ScopedBackend>(*driver_);
    driver_->Set("Delay", row.value);
    driver_->PressDefault();
    EXPECT_EQ(RunSetup(), 0);
    // Exactly one failure: the queued PressDefault neither reports another nor stores the block.
    ASSERT_EQ(failures_.size(), 1u);
    EXPECT_EQ(failures_[0], row.message);
    EXPECT_EQ(block().delay, 20);
    Block stored;
    EXPECT_FALSE(Stored(&stored)) << "a dialog that did not end with OK writes nothing";
  }
}

TEST_F(SetupTest, CheckBoxAndTheWholeBlock) {
  struct Row {
    ULONG stored;
    bool toggle;
    int shown;
    ULONG after;
  };
  // 0x10000 shows as checked and comes back as 1, so OK normalises the flag even when the box was
  // not touched.
  const Row rows[] = {
      {1, false, 1, 1}, {1, true, 1, 0}, {0, true, 0, 1}, {0x10000, false, 1, 1}, {0, false, 0, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.stored);
    block().show_echo = row.stored;
    // Three characters and the terminating NUL fill all four bytes. The dialog has to carry them
    // through to the profile unchanged.
    std::memcpy(block().entrybuf, "Zq\x01", 4);
    driver_->ExpectCheck(201, row.shown);
    if (row.toggle) driver_->Toggle(201);
    driver_->Press(DID_OK);
    EXPECT_EQ(RunSetup(), 0);
    EXPECT_EQ(block().show_echo, row.after);
    Block stored;
    ASSERT_TRUE(Stored(&stored));
    EXPECT_EQ(stored.show_echo, row.after);
    EXPECT_EQ(std::memcmp(stored.entrybuf, "Zq\x01", 4), 0) << "all 12 bytes are written";
  }
}

// Both dialogs are edited before they are left, so a stray store would show: the first would leave
// 7 and the second, with its field cleared, 0 instead of 33.
TEST_F(SetupTest, CancelAndOtherCommandsChangeNothing) {
  block().delay = 33;
  driver_->Clear(202);
  driver_->Type(202, "7");
  driver_->Toggle(201);
  driver_->Press(DID_CANCEL);
  EXPECT_EQ(RunSetup(), 0);
  driver_->Clear(202);
  driver_->Do([](os2::headless::Driver& d) {
    // Posted rather than sent, so the dialog handles it from its own message queue after this step
    // has returned. A command other than OK ends the dialog without storing.
    WinPostMsg(d.Target(), WM_COMMAND, MPFROMSHORT(77), MPFROM2SHORT(CMDSRC_OTHER, 0));
  });
  EXPECT_EQ(RunSetup(), 0);
  EXPECT_EQ(block().delay, 33);
  EXPECT_EQ(block().show_echo, 1u);
  Block stored;
  EXPECT_FALSE(Stored(&stored));
}

TEST_F(SetupTest, PlacementAndRefusals) {
  // With no frame window the dialog is centred on the screen and has no owner.
  plugin_.pps_.dlgHwndFrame = NULLHANDLE;
  SWP screen = Pos(HWND_DESKTOP);
  driver_->Do([&](os2::headless::Driver& d) {
    HWND dlg = d.FindWindow("ASCII Upload Options");
    SWP swp = Pos(dlg);
    EXPECT_EQ(swp.x, (screen.cx - swp.cx) / 2);
    EXPECT_EQ(swp.y, (screen.cy - swp.cy) / 2);
    // At two pixels per horizontal dialog unit, 189 units make 378 pixels.
    EXPECT_EQ(swp.cx, 378) << "189 dialog units";
    EXPECT_EQ(WinQueryWindow(dlg, QW_OWNER), NULLHANDLE);
  });
  driver_->Esc();
  EXPECT_EQ(RunSetup(), 0);

  plugin_.pps_.hab = 0;
  EXPECT_EQ(RunSetup(), 1) << "no anchor block";
  plugin_.pps_.hab = hab_;
  void* kept = plugin_.ppp_.PlugPrivate;
  plugin_.ppp_.PlugPrivate = nullptr;
  EXPECT_EQ(RunSetup(), 1) << "no settings block";
  // Put back so that Unload, which skips a null pointer, still cleans up the block.
  plugin_.ppp_.PlugPrivate = kept;
  HMODULE module = plugin_.ppp_.hmPlugDll;
  plugin_.ppp_.hmPlugDll = 0;
  EXPECT_EQ(RunSetup(), 1) << "a dialog that cannot be loaded";
  plugin_.ppp_.hmPlugDll = module;
  // A refused call must not leave a dialog window behind.
  EXPECT_EQ(driver_->FindWindow("ASCII Upload Options"), NULLHANDLE);
  Block stored;
  EXPECT_FALSE(Stored(&stored));
}

}  // namespace
}  // namespace piptest
