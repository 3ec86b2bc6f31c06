// dialog_reading_test.cpp - while a dialog or a message box is open, what the device sends is
// still read: every byte reaches the session log, and the screen behind the dialog shows it.
//
// The device is a pty the test holds; a pty's master blocks its writer once the slave's
// buffer is full, so a writer that gets all of a large block through while the dialog stays
// open shows that mirravane read it meanwhile (a real UART would have dropped it instead).
#include <fcntl.h>
#include <poll.h>

#include <random>

#include "pty_peer.h"
#include "terminal_fixture.h"

namespace terminaltest {
namespace {

using testsupport::PtyPeer;

constexpr std::size_t kBlockBytes = 256 * 1024;

// Writes all of data to fd, waiting for room up to a generous limit; the bytes written.
std::size_t WriteAllOf(int fd, const std::string& data) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);  // room for less than a piece: no wait
  std::size_t done = 0;
  while (done < data.size() && std::chrono::steady_clock::now() < until) {
    pollfd p{fd, POLLOUT, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    ssize_t n = write(fd, data.data() + done, std::min<std::size_t>(data.size() - done, 4096));
    if (n > 0) done += static_cast<std::size_t>(n);
  }
  return done;
}

// Printable lines of random words, numbered, so the screen's last line names its place.
std::string RandomText(std::size_t bytes, unsigned seed) {
  std::mt19937 random(seed);
  std::string text;
  for (int line = 0; text.size() < bytes; ++line) {
    text += "line " + std::to_string(line) + ":";
    int words = 1 + static_cast<int>(random() % 6);
    for (int w = 0; w < words; ++w) {
      text += ' ';
      for (int c = 1 + static_cast<int>(random() % 8); c > 0; --c)
        text += static_cast<char>('a' + random() % 26);
    }
    text += "\r\n";
  }
  return text;
}

bool Gone(TmuxSession& tmux, const std::string& text) {
  return tmux.WaitUntil([&](const std::string& s) { return s.find(text) == std::string::npos; });
}

TEST_F(TerminalTest, WhileADialogIsOpenTheLineIsReadAndNothingIsLost) {
  struct Case {
    const char* key;    // after Ctrl-A
    const char* title;  // what shows that the window is open
  } cases[] = {
      {"o", "ASCII Upload Options"},
      {"p", " Protocol "},
      {"c", "Speed and Framing"},
      {"i", "Protocol: ASCII"},  // a message box
  };
  unsigned seed = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("Ctrl-A ") + c.key);
    PtyPeer device;
    ASSERT_TRUE(device.ok());
    const std::string log = "session-" + std::string(c.key) + ".log";
    TmuxSession tmux(Command("--log " + log + " --line " + device.slave()), 80, 24);
    ASSERT_TRUE(tmux.WaitFor("Ctrl-A ? for help")) << tmux.Screen();
    tmux.Keys({"C-a", c.key});
    ASSERT_TRUE(tmux.WaitFor(c.title)) << tmux.Screen();

    const std::string data = RandomText(kBlockBytes, seed++);
    ASSERT_EQ(WriteAllOf(device.master(), data), data.size()) << "the line was not read";
    const std::string last = data.substr(data.rfind("line ", data.size() - 3));
    ASSERT_TRUE(tmux.WaitFor(last.substr(0, last.size() - 2))) << "behind the window:\n"
                                                               << tmux.Screen();
    EXPECT_NE(tmux.Screen().find(c.title), std::string::npos) << "still open:\n" << tmux.Screen();

    tmux.Keys({"Escape"});
    ASSERT_TRUE(Gone(tmux, c.title)) << tmux.Screen();
    tmux.Keys({"C-a", "q"});
    ASSERT_TRUE(tmux.WaitForInHistory("EXIT=0")) << tmux.ScreenWithHistory();
    EXPECT_TRUE(Read(log) == data)
        << "the log holds " << Read(log).size() << " of " << data.size() << " bytes";
  }
}

// The upload sequence in the middle of a stream opens the file dialog; what follows it is read
// while the dialog is open, and reaches the log and, once the dialog is gone, the screen.
TEST_F(TerminalTest, AnUploadSequenceInAStreamOpensTheFileDialogAndTheRestIsRead) {
  PtyPeer device;
  ASSERT_TRUE(device.ok());
  TmuxSession tmux(Command("--log session.log --line " + device.slave()), 80, 24);
  ASSERT_TRUE(tmux.WaitFor("Ctrl-A ? for help")) << tmux.Screen();
  const std::string data =
      RandomText(16 * 1024, 7) + "\376\377UP" + RandomText(kBlockBytes, 8) + "the end\r\n";
  ASSERT_EQ(WriteAllOf(device.master(), data), data.size()) << "the line was not read";
  ASSERT_TRUE(tmux.WaitFor("File to send")) << tmux.Screen();
  tmux.Keys({"Escape"});
  ASSERT_TRUE(tmux.WaitFor("no file sent")) << tmux.Screen();
  ASSERT_TRUE(tmux.WaitFor("the end")) << tmux.Screen();
  tmux.Keys({"C-a", "q"});
  ASSERT_TRUE(tmux.WaitForInHistory("EXIT=0")) << tmux.ScreenWithHistory();
  EXPECT_TRUE(Read("session.log") == data)
      << "the log holds " << Read("session.log").size() << " of " << data.size() << " bytes";
}

}  // namespace
}  // namespace terminaltest
