// fit_test.cpp - what the terminal writes fits 80 x 24 and 60 x 20 and reads whole: the help
// window, the status line during an upload, the keys of a dialog, the command keys' hint.
#include <algorithm>
#include <regex>
#include <string>

#include "terminal_fixture.h"

namespace terminaltest {
namespace {

// Runs the terminal in a tmux session at each size in kSizes and reads the screen as text. The
// tests send keys, wait until the screen shows their effect, and only then check it or send more,
// since the program draws in its own time. ExpectFits measures the rows, while the texts in Size
// and the phrase list show that nothing was cut. Each session ends with Ctrl-A q and must report
// exit status 0.
struct Size {
  int cols, rows;
  // What the status line says, as a person reads it at this width.
  const char* escape_hint;
  // The status line while the dialog opened by Ctrl-A s is up; the next field is the one for the
  // options dialog of Ctrl-A o.
  const char* file_dialog;
  const char* dialog;
};

// A narrow screen loses whole phrases, not letters. The first hint is 75 characters long; its
// short form is 53, and "  e echo" would make that 61, one more than 60 columns hold.
constexpr Size kSizes[] = {
    {80, 24, "Ctrl-A: s send  o options  p protocol  e echo  x hex  l log  ? help  q quit",
     "arrows move  Enter opens  Backspace goes up  Tab Shift-Tab fields  Esc cancels",
     "Tab Shift-Tab move  Space toggles/presses  Enter presses button  Esc cancels"},
    {60, 20, "Ctrl-A: s send  o options  p protocol  ? help  q quit",
     "arrows move  Enter opens  Backspace goes up  Esc cancels",
     "Tab Shift-Tab move  Enter presses button  Esc cancels"},
};

// Every row of the screen fits, and every phrase of the help that shows is whole.
void ExpectFits(const std::string& screen, int cols) {
  for (const std::string& row : Rows(screen)) {
    std::u32string chars;
    // Counts characters, not bytes: UTF-8 continuation bytes have the form 10xxxxxx and are
    // skipped, so a three-byte border character adds 1.
    for (std::size_t i = 0; i < row.size(); ++i)
      if ((static_cast<unsigned char>(row[i]) & 0xC0) != 0x80) chars.push_back(row[i]);
    EXPECT_LE(static_cast<int>(chars.size()), cols) << row;
  }
}

TEST_F(TerminalTest, TheHelpWindowListsEveryKeyAndFits) {
  // Each phrase is later searched for in rows joined by newlines, so one that is wrapped or cut at
  // the edge is not found.
  const char* phrases[] = {"send a file",
                           "the plug-in's options",
                           "the plug-in's Hello button",
                           "receive a file",
                           "choose the protocol",
                           "session log on, off",
                           "send a break",
                           "DTR on, off",
                           "RTS on, off",
                           "pulse DTR (resets boards)",
                           "the line's speed and framing",
                           "plug-in and line information",
                           "local echo on, off",
                           "hex view on, off",
                           "scroll back (or Shift-PgUp)",
                           "this help",
                           "quit, also from a dialog",
                           "sends Ctrl-A itself",
                           "may stay held: Ctrl-S is s",
                           "a page up, down",
                           "the oldest, the newest",
                           "back to the live screen",
                           "the control before",
                           "toggle a box, press",
                           "press the focused button",
                           "cancel and quit",
                           "open folder, send file",
                           "the folder above",
                           "a name; * or ? filters"};
  for (const Size& size : kSizes) {
    SCOPED_TRACE(std::to_string(size.cols) + " x " + std::to_string(size.rows));
    TmuxSession tmux(Command(""), size.cols, size.rows);
    ASSERT_TRUE(tmux.WaitFor("Ctrl-A ? for help")) << tmux.Screen();
    tmux.Keys({"C-a", "?"});
    ASSERT_TRUE(tmux.WaitFor(" Help ")) << tmux.Screen();
    // Page through it, collecting what shows; the box's right edge is at the screen's edge.
    std::string seen;
    // Six pages are the limit; the loop leaves sooner, on the first screen without the word
    // "more".
    for (int page = 0; page < 6; ++page) {
      std::string screen = tmux.Screen();
      ExpectFits(screen, size.cols);
      std::vector<std::string> rows = Rows(screen);
      ASSERT_EQ(static_cast<int>(rows.size()), size.rows) << screen;
      // The first row and the last two are left out: with 24 rows this takes rows 1 to 21.
      for (int r = 1; r < size.rows - 2; ++r) {
        // The border character is three bytes long in UTF-8, so its last occurrence must start
        // three bytes before the end, with nothing after it.
        EXPECT_EQ(rows[r].rfind("\u2502"), rows[r].size() - 3) << "the border, whole: " << rows[r];
        seen += rows[r] + "\n";
      }
      if (screen.find("more") == std::string::npos) break;
      // The old status line is kept to tell when the next page has been drawn; without that wait
      // the same page could be collected twice.
      std::string status = StatusLine(screen);
      tmux.Keys({"PageDown"});
      ASSERT_TRUE(tmux.WaitUntil([&](const std::string& s) { return StatusLine(s) != status; }))
          << screen;
    }
    for (const char* p : phrases) EXPECT_NE(seen.find(p), std::string::npos) << p << "\n" << seen;
    EXPECT_NE(StatusLine(tmux.Screen()).find("Esc or q closes"), std::string::npos);
    // Here q closes the help window and not the program. The window must be gone before Ctrl-A q
    // is sent, or the keys could still go to it.
    tmux.Keys({"q"});
    ASSERT_TRUE(
        tmux.WaitUntil([](const std::string& s) { return s.find(" Help ") == std::string::npos; }));
    tmux.Keys({"C-a", "q"});
    ASSERT_TRUE(tmux.WaitForInHistory("EXIT=0")) << tmux.ScreenWithHistory();
  }
}

TEST_F(TerminalTest, StatusLinesFitDuringAnUploadAndInDialogs) {
  // Two nested folders make a path long enough that the status line has to shorten it.
  std::filesystem::create_directories(dir_ + "/a rather long folder/with examples");
  // The temporary stream closes at the end of this statement, so all 3000 bytes are in the file
  // before the terminal starts.
  std::ofstream(dir_ + "/a rather long folder/with examples/hello.txt") << std::string(3000, 'h');
  // "sending N/3000 bytes", then whole parts only: the share, the rate, the time left, the
  // file's Linux name (shortened in the middle), "Esc cancels".
  const std::regex upload(
      "sending [0-9]+/3000 bytes(  [0-9]+%)?(  [0-9]+ B/s)?(  ETA [0-9]+:[0-9][0-9])?"
      "(  [^ ].*hello\\.txt)?(  Esc cancels)?");
  for (const Size& size : kSizes) {
    SCOPED_TRACE(std::to_string(size.cols) + " x " + std::to_string(size.rows));
    TmuxSession tmux(Command(""), size.cols, size.rows);
    ASSERT_TRUE(tmux.WaitFor("Ctrl-A ? for help")) << tmux.Screen();
    tmux.Keys({"C-a"});
    ASSERT_TRUE(tmux.WaitUntil([&](const std::string& s) {
      return StatusLine(s) == size.escape_hint;
    })) << StatusLine(tmux.Screen());
    tmux.Keys({"s"});
    ASSERT_TRUE(tmux.WaitUntil([&](const std::string& s) {
      return StatusLine(s) == size.file_dialog;
    })) << StatusLine(tmux.Screen());
    tmux.Literal("a rather long folder/with examples/hello.txt");
    tmux.Keys({"Enter"});
    ASSERT_TRUE(tmux.WaitFor("Ascii Transfer")) << tmux.Screen();
    // A rate on the status line shows that the transfer is under way, so the screen taken next is
    // one from the middle of the upload.
    ASSERT_TRUE(tmux.WaitUntil([&](const std::string& s) {
      return StatusLine(s).find("B/s") != std::string::npos || size.cols < 60;
    }));
    // One snapshot serves all the checks below, as the numbers move on while the upload runs.
    std::string screen = tmux.Screen();
    ExpectFits(screen, size.cols);
    std::string status = StatusLine(screen);
    EXPECT_TRUE(std::regex_match(status, upload)) << status;
    // At 80 columns there is room for the time left and the name, so here they are required; at 60
    // the pattern lets them drop out.
    if (size.cols == 80) {
      EXPECT_NE(status.find("ETA"), std::string::npos) << status;
      EXPECT_NE(status.find("  /tmp/\u2026/hello.txt  Esc cancels"), std::string::npos)
          << "the name as a Linux path, shortened in the middle: " << status;
    }
    // The message confirms that the upload has ended before the next command opens the options
    // dialog.
    tmux.Keys({"Escape"});
    ASSERT_TRUE(tmux.WaitFor("upload cancelled after")) << tmux.Screen();
    tmux.Keys({"C-a", "o"});
    ASSERT_TRUE(tmux.WaitUntil([&](const std::string& s) { return StatusLine(s) == size.dialog; }))
        << StatusLine(tmux.Screen());
    ExpectFits(tmux.Screen(), size.cols);
    tmux.Keys({"Escape"});
    // Waits for the dialog's title to go, so that the quit keys reach the terminal and not a
    // dialog still closing.
    ASSERT_TRUE(tmux.WaitUntil(
        [](const std::string& s) { return s.find("ASCII Upload Options") == std::string::npos; }));
    tmux.Keys({"C-a", "q"});
    ASSERT_TRUE(tmux.WaitForInHistory("EXIT=0")) << tmux.ScreenWithHistory();
  }
}

}  // namespace
}  // namespace terminaltest
