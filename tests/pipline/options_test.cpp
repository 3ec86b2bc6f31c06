// options_test.cpp - the options dialog as a person uses it, through the headless driver, and
// the settings block's way through the real profile file: stored on OK, read back by pipInit,
// and read safely whatever an older or damaged profile holds.
#include <cstring>
#include <string>
#include <vector>

#include "pipline.h"
#include "sim_host.h"

namespace piplinetest {
namespace {

using Options = SimHostTest;

bool Stored(std::vector<BYTE>* out) {
  BYTE buf[1024];
  ULONG cb = sizeof buf;
  if (!PrfQueryProfileData(HINI_USERPROFILE, PRF_APPNAME, PRF_KEYNAME, buf, &cb)) return false;
  out->assign(buf, buf + cb);
  return true;
}

bool Same(const LINE_PARM& a, const LINE_PARM& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST_F(Options, WhatIsTypedIsStoredOnOkAndComesBack) {
  driver_->ExpectWindow("Line Upload Options");
  // A fresh profile opens with the defaults.
  driver_->ExpectText(ENT_CHAR_PAUSE, "0");
  driver_->ExpectText(ENT_LINE_PAUSE, "0");
  driver_->ExpectCheck(RAD_CR, 1);
  driver_->ExpectCheck(CHK_WAIT_ECHO, 1);
  driver_->ExpectText(ENT_WINDOW, "1");
  driver_->ExpectCheck(CHK_VERIFY, 1);
  // Prompt waiting with no prompt given: the device's prompts are learned.
  driver_->ExpectCheck(CHK_WAIT_PROMPT, 1);
  driver_->ExpectText(ENT_PROMPT, "");
  driver_->ExpectText(ENT_TIME_LIMIT, "2000");
  driver_->ExpectCheck(RAD_STOP, 1);
  driver_->ExpectCheck(CHK_SEND_BLANKS, 1);
  driver_->ExpectCheck(CHK_SHOW_ECHO, 1);
  driver_->ExpectFocus(ENT_CHAR_PAUSE);
  // Every setting changed, the way a person does it.
  driver_->Clear(ENT_CHAR_PAUSE);
  driver_->Type(ENT_CHAR_PAUSE, "5");
  driver_->Clear(ENT_LINE_PAUSE);
  driver_->Type(ENT_LINE_PAUSE, "120");
  driver_->Toggle(RAD_CRLF);
  driver_->Toggle(CHK_WAIT_PROMPT);
  driver_->Clear(ENT_WINDOW);
  driver_->Type(ENT_WINDOW, "4");
  driver_->Toggle(CHK_VERIFY);
  driver_->Clear(ENT_PROMPT);
  driver_->Type(ENT_PROMPT, "=== ");
  driver_->Clear(ENT_TIME_LIMIT);
  driver_->Type(ENT_TIME_LIMIT, "2500");
  driver_->Toggle(RAD_GO_ON);
  driver_->Type(ENT_BEFORE, "\\x05");
  driver_->Type(ENT_AFTER, "\\x04");
  driver_->Toggle(CHK_SEND_BLANKS);
  driver_->Toggle(CHK_SHOW_ECHO);
  driver_->ExpectCheck(RAD_CR, 0);
  driver_->ExpectCheck(RAD_STOP, 0);
  driver_->Press(DID_OK);
  ASSERT_EQ(e_.pipSetup(&pps_, &ppp_), 0);

  LINE_PARM expected;
  LineParmDefaults(&expected);
  expected.char_pause = 5;
  expected.line_pause = 120;
  expected.line_end = LINE_END_CRLF;
  expected.wait = WAIT_ECHO;
  expected.window = 4;
  expected.verify = FALSE;
  std::strcpy(expected.prompt, "=== ");
  expected.time_limit = 2500;
  expected.on_time_out = TIME_OUT_GO_ON;
  std::strcpy(expected.before, "\\x05");
  std::strcpy(expected.after, "\\x04");
  expected.send_blanks = FALSE;
  expected.show_echo = FALSE;
  EXPECT_TRUE(Same(parm(), expected));
  std::vector<BYTE> stored;
  ASSERT_TRUE(Stored(&stored));
  ASSERT_EQ(stored.size(), sizeof(LINE_PARM)) << "the block carries its size and version";
  EXPECT_EQ(std::memcmp(stored.data(), &expected, sizeof expected), 0);

  // A new session reads it from the file, and the dialog shows it.
  ASSERT_EQ(e_.pipCleanup(&pps_, &ppp_), 0);
  ASSERT_EQ(e_.pipInit(&pps_, &ppp_), 0);
  EXPECT_TRUE(Same(parm(), expected));
  driver_->ExpectWindow("Line Upload Options");
  driver_->ExpectText(ENT_LINE_PAUSE, "120");
  driver_->ExpectCheck(RAD_CRLF, 1);
  driver_->ExpectText(ENT_PROMPT, "=== ");
  driver_->ExpectText(ENT_BEFORE, "\\x05");
  driver_->ExpectCheck(RAD_GO_ON, 1);
  driver_->ExpectCheck(CHK_SHOW_ECHO, 0);
  driver_->Esc();
  ASSERT_EQ(e_.pipSetup(&pps_, &ppp_), 0);
  EXPECT_EQ(driver_->pending_steps(), 0u);
}

TEST_F(Options, CancelAndEscChangeNothing) {
  LINE_PARM before = parm();
  driver_->Clear(ENT_TIME_LIMIT);
  driver_->Type(ENT_TIME_LIMIT, "7");
  driver_->Toggle(CHK_WAIT_ECHO);
  driver_->Press(DID_CANCEL);
  ASSERT_EQ(e_.pipSetup(&pps_, &ppp_), 0);
  driver_->Toggle(RAD_LF);
  driver_->Esc();
  ASSERT_EQ(e_.pipSetup(&pps_, &ppp_), 0);
  EXPECT_TRUE(Same(parm(), before));
  std::vector<BYTE> stored;
  EXPECT_FALSE(Stored(&stored)) << "nothing was written";
}

// A number field refuses, with the alarm, every key that is no part of a number; what it
// holds within the setting's range is stored (the ends of each range included).
TEST_F(Options, NumberFieldsTakeWhatTheyCan) {
  struct Row {
    ULONG field;
    const char* typed;
    const char* shown;  // what the field holds once typed (its keys and its limit)
    std::size_t refused;
    ULONG LINE_PARM::*member;
    ULONG stored;
  };
  const Row rows[] = {
      {ENT_CHAR_PAUSE, "12a", "12", 1, &LINE_PARM::char_pause, 12},
      {ENT_CHAR_PAUSE, "1234.5678", "1234.567", 0, &LINE_PARM::char_pause, 1234},
      {ENT_CHAR_PAUSE, "0.25 ms", "0.25", 3, &LINE_PARM::char_pause_us, 250},
      {ENT_CHAR_PAUSE, "9999.999", "9999.999", 0, &LINE_PARM::char_pause, MAX_PAUSE},
      {ENT_CHAR_PAUSE, "-3", "3", 1, &LINE_PARM::char_pause, 3},
      {ENT_CHAR_PAUSE, ".5", ".5", 0, &LINE_PARM::char_pause_us, 500},
      {ENT_LINE_PAUSE, "123456", "1234", 0, &LINE_PARM::line_pause, 1234},
      {ENT_LINE_PAUSE, "1.5", "15", 1, &LINE_PARM::line_pause, 15},
      {ENT_LINE_PAUSE, "0", "0", 0, &LINE_PARM::line_pause, 0},
      {ENT_WINDOW, "250", "25", 0, &LINE_PARM::window, 25},
      {ENT_WINDOW, "x8", "8", 1, &LINE_PARM::window, 8},
      {ENT_WINDOW, "1", "1", 0, &LINE_PARM::window, 1},
      {ENT_WINDOW, "99", "99", 0, &LINE_PARM::window, MAX_WINDOW},
      {ENT_TIME_LIMIT, " 42", "42", 1, &LINE_PARM::time_limit, 42},
      {ENT_TIME_LIMIT, "10", "10", 0, &LINE_PARM::time_limit, MIN_TIME_LIMIT},
      {ENT_TIME_LIMIT, "999999", "99999", 0, &LINE_PARM::time_limit, MAX_TIME_LIMIT},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.field << " \"" << row.typed << "\"");
    const std::size_t alarms = driver_->alarms();
    driver_->Clear(row.field);
    driver_->Type(row.field, row.typed);
    driver_->ExpectText(row.field, row.shown);
    driver_->Press(DID_OK);
    ASSERT_EQ(e_.pipSetup(&pps_, &ppp_), 0);
    EXPECT_EQ(parm().*row.member, row.stored);
    EXPECT_EQ(driver_->alarms() - alarms, row.refused);
  }
  // The texts are no numbers: they take every key.
  driver_->Clear(ENT_PROMPT);
  driver_->Type(ENT_PROMPT, "ok 1.5-");
  driver_->Press(DID_OK);
  ASSERT_EQ(e_.pipSetup(&pps_, &ppp_), 0);
  EXPECT_STREQ(parm().prompt, "ok 1.5-");
  EXPECT_TRUE(failures_.empty());
}

// A number outside its field's range (or none at all) is refused on OK: a message box names
// the field and its range, the focus goes back to the field, the dialog stays open and
// nothing is taken or stored.
TEST_F(Options, OkRefusesANumberOutsideItsRange) {
  struct Row {
    ULONG field;
    const char* typed;
    const char* message;
  };
  const Row rows[] = {
      {ENT_WINDOW, "0", "Unanswered characters must be 1 to 99"},
      {ENT_WINDOW, "00", "Unanswered characters must be 1 to 99"},
      {ENT_WINDOW, "", "Unanswered characters must be 1 to 99"},
      {ENT_TIME_LIMIT, "0", "Time limit of each wait must be 10 to 99999 ms"},
      {ENT_TIME_LIMIT, "1", "Time limit of each wait must be 10 to 99999 ms"},
      {ENT_TIME_LIMIT, "9", "Time limit of each wait must be 10 to 99999 ms"},
      {ENT_TIME_LIMIT, "", "Time limit of each wait must be 10 to 99999 ms"},
      {ENT_LINE_PAUSE, "", "Pause after each line must be 0 to 9999 ms"},
      {ENT_CHAR_PAUSE, "12345678", "Pause after each character must be 0 to 9999.999 ms"},
      {ENT_CHAR_PAUSE, "10000", "Pause after each character must be 0 to 9999.999 ms"},
      {ENT_CHAR_PAUSE, ".", "Pause after each character must be 0 to 9999.999 ms"},
      {ENT_CHAR_PAUSE, "", "Pause after each character must be 0 to 9999.999 ms"},
  };
  const LINE_PARM before = parm();
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.field << " \"" << row.typed << "\"");
    driver_->ExpectWindow("Line Upload Options");
    driver_->Clear(row.field);
    driver_->Type(row.field, row.typed);
    driver_->Press(DID_OK);
    driver_->ExpectSee(row.message);
    driver_->Enter();  // the message box's OK
    driver_->ExpectWindow("Line Upload Options");
    driver_->ExpectFocus(row.field);
    driver_->ExpectText(row.field, row.typed);
    driver_->Esc();
    ASSERT_EQ(e_.pipSetup(&pps_, &ppp_), 0);
    EXPECT_EQ(driver_->pending_steps(), 0u);
    EXPECT_TRUE(Same(parm(), before));
  }
  std::vector<BYTE> stored;
  EXPECT_FALSE(Stored(&stored)) << "nothing was written";

  // Two refused at once: the first in the dialog is named; once it is put right, the next;
  // once both are, OK takes everything.
  driver_->Clear(ENT_WINDOW);
  driver_->Type(ENT_WINDOW, "0");
  driver_->Clear(ENT_TIME_LIMIT);
  driver_->Type(ENT_TIME_LIMIT, "0");
  driver_->Press(DID_OK);
  driver_->ExpectSee("Unanswered characters must be 1 to 99");
  driver_->Enter();
  driver_->ExpectFocus(ENT_WINDOW);
  driver_->Type(ENT_WINDOW, "3");  // the focus selected the text: this replaces it
  driver_->Press(DID_OK);
  driver_->ExpectSee("Time limit of each wait must be 10 to 99999 ms");
  driver_->Enter();
  driver_->ExpectFocus(ENT_TIME_LIMIT);
  driver_->Type(ENT_TIME_LIMIT, "250");
  driver_->Press(DID_OK);
  ASSERT_EQ(e_.pipSetup(&pps_, &ppp_), 0);
  EXPECT_EQ(driver_->pending_steps(), 0u);
  EXPECT_EQ(parm().window, 3u);
  EXPECT_EQ(parm().time_limit, 250u);
  ASSERT_TRUE(Stored(&stored));
  EXPECT_TRUE(failures_.empty());
}

// A stored block from before the dialog checked its numbers: no unanswered characters and a
// limit of 0 ms are used, and shown, as the nearest sound values, and OK stores those.
TEST_F(Options, AStoredBlockWithNonsenseShowsTheValuesUsed) {
  LINE_PARM old;
  LineParmDefaults(&old);
  old.window = 0;
  old.time_limit = 0;
  old.wait = WAIT_ECHO | WAIT_PROMPT;
  ASSERT_TRUE(PrfWriteProfileData(HINI_USERPROFILE, PRF_APPNAME, PRF_KEYNAME, &old, sizeof old));
  ASSERT_EQ(e_.pipCleanup(&pps_, &ppp_), 0);
  ASSERT_EQ(e_.pipInit(&pps_, &ppp_), 0);
  EXPECT_EQ(parm().window, 1u);
  EXPECT_EQ(parm().time_limit, static_cast<ULONG>(MIN_TIME_LIMIT));
  driver_->ExpectWindow("Line Upload Options");
  driver_->ExpectText(ENT_WINDOW, "1");
  driver_->ExpectText(ENT_TIME_LIMIT, "10");
  driver_->Press(DID_OK);
  ASSERT_EQ(e_.pipSetup(&pps_, &ppp_), 0);
  std::vector<BYTE> stored;
  ASSERT_TRUE(Stored(&stored));
  ASSERT_EQ(stored.size(), sizeof(LINE_PARM));
  LINE_PARM now;
  std::memcpy(&now, stored.data(), sizeof now);
  EXPECT_EQ(now.window, 1u);
  EXPECT_EQ(now.time_limit, static_cast<ULONG>(MIN_TIME_LIMIT));
  EXPECT_TRUE(failures_.empty());
}

TEST_F(Options, StoredBlocksFromOlderOrDamagedProfiles) {
  LINE_PARM defaults;
  LineParmDefaults(&defaults);
  LINE_PARM chosen = defaults;
  chosen.char_pause = 33;
  chosen.window = 7;
  std::strcpy(chosen.prompt, "ok");

  struct Row {
    const char* name;
    std::vector<BYTE> bytes;
    LINE_PARM expected;
  };
  auto image = [](LINE_PARM p, ULONG cb) {
    p.cb = cb;
    std::vector<BYTE> b(sizeof p);
    std::memcpy(b.data(), &p, sizeof p);
    b.resize(cb);
    return b;
  };
  LINE_PARM older = chosen;
  std::memcpy(older.prompt, defaults.prompt, sizeof older.prompt);  // it had no texts yet
  std::vector<BYTE> longer = image(chosen, sizeof chosen);
  longer.resize(sizeof chosen + 16, 0xEE);
  std::vector<BYTE> garbage(sizeof(LINE_PARM));
  for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<BYTE>(i * 37 + 11);
  const Row rows[] = {
      {"this version's", image(chosen, sizeof chosen), chosen},
      {"older and shorter", image(chosen, offsetof(LINE_PARM, prompt)), older},
      {"longer", longer, defaults},
      {"garbage", garbage, defaults},
      {"three bytes", {1, 2, 3}, defaults},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(PrfWriteProfileData(HINI_USERPROFILE, PRF_APPNAME, PRF_KEYNAME,
                                    const_cast<BYTE*>(row.bytes.data()),
                                    static_cast<ULONG>(row.bytes.size())));
    ASSERT_EQ(e_.pipCleanup(&pps_, &ppp_), 0);
    ASSERT_EQ(e_.pipInit(&pps_, &ppp_), 0);
    EXPECT_TRUE(Same(parm(), row.expected));
  }
  // What the dialog then stores is this version's block again.
  driver_->Press(DID_OK);
  ASSERT_EQ(e_.pipSetup(&pps_, &ppp_), 0);
  std::vector<BYTE> stored;
  ASSERT_TRUE(Stored(&stored));
  EXPECT_EQ(stored.size(), sizeof(LINE_PARM));
}

TEST_F(Options, BothWindowsFitAnEightyByTwentyFourTerminal) {
  driver_->SetScreenSize(640, 384);
  pps_.dlgHwndFrame = NULLHANDLE;  // centred on the screen itself
  driver_->ExpectWindow("Line Upload Options");
  driver_->Do([](os2::headless::Driver& d) {
    os2::present::Rect cells = d.Cells(d.Target());
    EXPECT_LE(cells.cx, 80);
    EXPECT_LE(cells.cy, 24);
    EXPECT_GE(cells.x, 0);
    EXPECT_GE(cells.y, 0);
    for (const char* label :
         {"Pause after each character", "Pause after each line", "Line ending", "Prompt",
          "Time limit of each wait", "Send before the file", "Send after the file"})
      EXPECT_NE(d.ControlByText(label), NULLHANDLE) << label;
  });
  driver_->Esc();
  ASSERT_EQ(e_.pipSetup(&pps_, &ppp_), 0);

  bool seen = false;
  At(0, [&] {
    driver_->ExpectWindow("Line Upload");
    driver_->Do([&](os2::headless::Driver& d) {
      os2::present::Rect cells = d.Cells(d.Target());
      EXPECT_LE(cells.cx, 80);
      EXPECT_LE(cells.cy, 24);
      seen = true;
    });
  });
  EXPECT_EQ(Send("a\n"), 0);
  EXPECT_TRUE(seen);
  EXPECT_TRUE(failures_.empty());
}

}  // namespace
}  // namespace piplinetest
