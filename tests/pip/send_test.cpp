// send_test.cpp - the upload engine against a recording host: the order and count of every
// service call, the bytes that go out, the count the transfer window shows, Cancel, echo and
// every refusal. The real plug-in runs in the real window system; the host is this test.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "plugin_fixture.h"
#include "window_fixture.h"

namespace piptest {
namespace {

// What one upload leaves behind, together with the answers the host gives it. The service
// functions below take no context argument, so they reach this record through g_rec. Assigning a
// fresh Recorder to rec_ resets everything between rows while g_rec stays valid.
struct Recorder {
  std::vector<std::string> calls;  // "CoreLoop", "fgetc", "put", "sleep", ...
  std::string sent;
  std::vector<ULONG> sleeps;
  std::vector<std::string> count_seen;  // the count field at each CoreLoop
  std::string screen;
  std::vector<LONG> avail;  // what ioSerQueryAvail answers, in turn (then 0)
  std::vector<LONG> getc;   // what ioSerGetChar answers, in turn (then 256)
  // Gets the pass number, counted from 0, so a test can act in the middle of an upload.
  std::function<void(int pass)> on_core_loop;
  int passes = 0;
  bool fopen_fails = false;
  HWND transfer = NULLHANDLE;
};
Recorder* g_rec = nullptr;

std::string Field(ULONG id) {
  HWND w = WinWindowFromID(HWND_DESKTOP, 101);
  char buf[100] = "";
  if (w != NULLHANDLE) WinQueryDlgItemText(w, id, sizeof buf, buf);
  return w == NULLHANDLE ? "<none>" : buf;
}

// The count is read first, so count_seen holds what the previous pass left in the field. The
// window handle is fetched before on_core_loop runs, because the hook may send a message to it.
void APIENTRY RecCoreLoop() {
  g_rec->calls.push_back("CoreLoop");
  g_rec->count_seen.push_back(Field(211));
  if (g_rec->transfer == NULLHANDLE) g_rec->transfer = WinWindowFromID(HWND_DESKTOP, 101);
  if (g_rec->on_core_loop) g_rec->on_core_loop(g_rec->passes);
  ++g_rec->passes;
}
// Logs the mode and the third argument as the plug-in passed them, but opens the file in binary so
// its bytes arrive unchanged.
FILE* APIENTRY RecFopen(PCSZ name, PCSZ mode, LONG zero) {
  g_rec->calls.push_back(std::string("fopen ") + mode + " " + std::to_string(zero));
  return g_rec->fopen_fails ? nullptr : std::fopen(name, "rb");
}
LONG APIENTRY RecFgetc(FILE* f) {
  g_rec->calls.push_back("fgetc");
  return std::fgetc(f);
}
LONG APIENTRY RecFclose(FILE* f) {
  g_rec->calls.push_back("fclose");
  return std::fclose(f);
}
void APIENTRY RecPut(CHAR c) {
  g_rec->calls.push_back("put");
  g_rec->sent += c;
}
// Answers 0 once the list is used up, so a drain that runs until nothing waits comes to an end.
LONG APIENTRY RecAvail() {
  g_rec->calls.push_back("avail");
  if (g_rec->avail.empty()) return 0;
  LONG v = g_rec->avail.front();
  g_rec->avail.erase(g_rec->avail.begin());
  return v;
}
// 256 lies just outside the byte range 0 to 255, so it cannot be mistaken for a received
// character.
LONG APIENTRY RecGetc() {
  g_rec->calls.push_back("getc");
  if (g_rec->getc.empty()) return 256;
  LONG v = g_rec->getc.front();
  g_rec->getc.erase(g_rec->getc.begin());
  return v;
}
void APIENTRY RecCon(CHAR c) { g_rec->screen += c; }
void RecSleep(ULONG ms, void*) {
  g_rec->calls.push_back("sleep");
  g_rec->sleeps.push_back(ms);
}

class SendTest : public WindowTest {
 protected:
  // The order matters: WindowTest supplies hab_ and Frame, and Load zeroes pps_, so the services
  // can only be filled in after it. pipInit comes last and creates the block that Settings writes
  // to.
  void SetUp() override {
    WindowTest::SetUp();
    plugin_.Load();
    g_rec = &rec_;
    Os2SetSleepHook(RecSleep, nullptr);
    PIP_SOCKET& pps = plugin_.pps_;
    pps.hab = hab_;
    pps.dlgHwndFrame = Frame(0, 0, 640, 480);
    pps.CoreLoop = RecCoreLoop;
    pps.fopen = RecFopen;
    pps.fgetc = RecFgetc;
    pps.fclose = RecFclose;
    pps.ioSerPutChar = RecPut;
    pps.ioSerQueryAvail = RecAvail;
    pps.ioSerGetChar = RecGetc;
    pps.ioConPutChar = RecCon;
    ASSERT_EQ(plugin_.e_.pipInit(&pps, &plugin_.ppp_), 0);
    file_ = plugin_.dir_ + "/up.txt";
  }
  // The sleep hook goes before g_rec is cleared, because RecSleep dereferences it.
  void TearDown() override {
    Os2SetSleepHook(nullptr, nullptr);
    g_rec = nullptr;
    plugin_.Unload();
    WindowTest::TearDown();
  }

  // Writes delay and echo straight into the first two 4-byte fields of the live block, bypassing
  // the profile. It needs the block pipInit made.
  void Settings(LONG delay, BOOL echo) {
    auto* block = static_cast<LONG*>(plugin_.ppp_.PlugPrivate);
    block[0] = delay;
    block[1] = static_cast<LONG>(echo);
  }
  // The stream is a temporary, closed at the end of its statement, so the content is on disk
  // before pipSend opens the file.
  LONG Send(const std::string& content) {
    std::ofstream(file_, std::ios::binary) << content;
    return plugin_.e_.pipSend(&plugin_.pps_, &plugin_.ppp_, file_.data(), nullptr);
  }
  int Count(const std::string& call) const {
    return static_cast<int>(std::count(rec_.calls.begin(), rec_.calls.end(), call));
  }

  LoadedPlugin plugin_;
  Recorder rec_;
  std::string file_;
};

// The only pass reads end of file at once, so nothing is put or slept and the count still shows
// its initial "-".
TEST_F(SendTest, EmptyFile) {
  Settings(20, 1);
  EXPECT_EQ(Send(""), 0);
  EXPECT_EQ(rec_.calls, (std::vector<std::string>{"fopen r 0", "CoreLoop", "fgetc", "fclose"}));
  EXPECT_EQ(rec_.count_seen, (std::vector<std::string>{"-"}));
  EXPECT_EQ(WinWindowFromID(HWND_DESKTOP, 101), NULLHANDLE) << "the window is destroyed";
}

TEST_F(SendTest, FileSentToItsEndInOrder) {
  Settings(7, 0);
  EXPECT_EQ(Send("ab\nc"), 0);
  const std::vector<std::string> pass = {"CoreLoop", "fgetc", "put", "sleep"};
  std::vector<std::string> expected = {"fopen r 0"};
  // Four bytes take four full passes; a fifth runs CoreLoop and fgetc only to meet the end of the
  // file.
  for (int i = 0; i < 4; ++i) expected.insert(expected.end(), pass.begin(), pass.end());
  expected.insert(expected.end(), {"CoreLoop", "fgetc", "fclose"});
  EXPECT_EQ(rec_.calls, expected);
  EXPECT_EQ(rec_.sent, "ab\rc");
  EXPECT_EQ(rec_.sleeps, (std::vector<ULONG>{7, 7, 7, 7}));
  // Written after each byte, before the count grows: "0" after the first byte.
  EXPECT_EQ(rec_.count_seen, (std::vector<std::string>{"-", "0", "1", "2", "3"}));
  EXPECT_EQ(WinWindowFromID(HWND_DESKTOP, 101), NULLHANDLE);
}

TEST_F(SendTest, EveryByteGoesOutAsReadButLineFeed) {
  Settings(0, 0);
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  // These land at indexes 256 to 258. The closing 0xFF checks that a byte read as 255 is not taken
  // for EOF, which is negative.
  all += "\r\n\xff";
  EXPECT_EQ(Send(all), 0);
  std::string expected = all;
  expected[10] = '\r';
  expected[257] = '\r';  // a CR LF pair delivered as two bytes goes out as two CRs
  EXPECT_EQ(rec_.sent, expected);
  EXPECT_EQ(rec_.sleeps, std::vector<ULONG>(259, 0)) << "delay 0 still sleeps";
}

// Passed on unchanged as a ULONG, -5 would become a sleep of 4294967291 ms.
TEST_F(SendTest, NegativeDelaySleepsZero) {
  Settings(-5, 0);
  EXPECT_EQ(Send("xy"), 0);
  EXPECT_EQ(rec_.sleeps, (std::vector<ULONG>{0, 0}));
}

// With k = 3, passes 0 to 2 send "abc"; pass 3 reads 'd' after Cancel and drops it, which makes
// four fgetc calls.
TEST_F(SendTest, CancelInPassKDropsTheByteReadThen) {
  for (int k : {0, 1, 3}) {
    SCOPED_TRACE(k);
    rec_ = Recorder{};
    Settings(1, 0);
    rec_.on_core_loop = [k](int pass) {
      // WinSendMsg returns only after the window has handled the message, so Cancel is already
      // noted when CoreLoop returns to the plug-in.
      if (pass == k)
        WinSendMsg(g_rec->transfer, WM_COMMAND, MPFROMSHORT(DID_CANCEL),
                   MPFROM2SHORT(CMDSRC_PUSHBUTTON, 0));
    };
    EXPECT_EQ(Send("abcdef"), 0);
    EXPECT_EQ(rec_.sent, std::string("abcdef").substr(0, k));
    EXPECT_EQ(Count("fgetc"), k + 1) << "the pass that saw Cancel still read a byte";
    EXPECT_EQ(Count("fclose"), 1);
    EXPECT_EQ(WinWindowFromID(HWND_DESKTOP, 101), NULLHANDLE);
  }
}

TEST_F(SendTest, EchoDrainsWhatWaits) {
  struct Row {
    const char* name;
    BOOL echo;
    std::vector<LONG> avail, getc;
    std::string screen;
    int avail_calls, getc_calls;
  };
  // Two bytes are sent, and each starts a drain. For "bytes waiting" the first drain asks three
  // times (2, 1, 0) and shows "ok"; the second asks once and gets 0, so there are 4 avail and 2
  // getc calls. 0x10000 has its low 16 bits clear, so it would read as off if cut to a short.
  const Row rows[] = {
      {"silent remote", 1, {}, {}, "", 2, 0},
      {"bytes waiting", 1, {2, 1, 0}, {'o', 'k'}, "ok", 4, 2},
      {"256: nothing shown, asked again", 1, {1, 1, 0}, {256, 'z'}, "z", 4, 2},
      {"negative count ends the drain", 1, {-3}, {}, "", 2, 0},
      {"echo off", 0, {5}, {'x'}, "", 0, 0},
      {"any non-zero is on", 0x10000, {1, 0}, {'q'}, "q", 3, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    rec_ = Recorder{};
    rec_.avail = row.avail;
    rec_.getc = row.getc;
    Settings(0, row.echo);
    EXPECT_EQ(Send("ab"), 0);
    EXPECT_EQ(rec_.screen, row.screen);
    EXPECT_EQ(Count("avail"), row.avail_calls);
    EXPECT_EQ(Count("getc"), row.getc_calls);
  }
}

// Each refusal changes one thing and puts it back, so the next call can fail only for its own
// reason. The empty call lists show that a refusal comes before any host service is used.
TEST_F(SendTest, RefusalsAndFailures) {
  PIP_SOCKET& pps = plugin_.pps_;
  PIP_PLUG& ppp = plugin_.ppp_;
  std::ofstream(file_) << "data";
  PSZ list[] = {file_.data(), nullptr};

  EXPECT_EQ(plugin_.e_.pipSend(&pps, &ppp, file_.data(), list), 1) << "path with multipath";
  EXPECT_EQ(plugin_.e_.pipSend(&pps, &ppp, nullptr, list), 1) << "multipath alone";
  pps.hab = 0;
  EXPECT_EQ(plugin_.e_.pipSend(&pps, &ppp, nullptr, nullptr), 1) << "no path, no anchor block";
  EXPECT_TRUE(rec_.calls.empty());
  EXPECT_EQ(plugin_.e_.pipSend(&pps, &ppp, file_.data(), nullptr), 0) << "a path needs no hab";
  EXPECT_EQ(rec_.sent, "data");
  pps.hab = hab_;

  rec_ = Recorder{};
  rec_.fopen_fails = true;
  EXPECT_EQ(plugin_.e_.pipSend(&pps, &ppp, file_.data(), nullptr), 1);
  EXPECT_EQ(rec_.calls, (std::vector<std::string>{"fopen r 0"}));
  EXPECT_EQ(WinWindowFromID(HWND_DESKTOP, 101), NULLHANDLE) << "destroyed after fopen failed";

  // A module without the transfer window's template: nothing is opened or read.
  rec_ = Recorder{};
  HMODULE plugin_module = ppp.hmPlugDll;
  ppp.hmPlugDll = 0;  // the test program itself, which has no dialog resources
  EXPECT_EQ(plugin_.e_.pipSend(&pps, &ppp, file_.data(), nullptr), 1);
  EXPECT_TRUE(rec_.calls.empty());
  ppp.hmPlugDll = plugin_module;

  void* block = ppp.PlugPrivate;
  ppp.PlugPrivate = nullptr;
  EXPECT_EQ(plugin_.e_.pipSend(&pps, &ppp, file_.data(), nullptr), 1) << "no settings block";
  // Unload calls pipCleanup only when this pointer is set, so leaving it null would leak the
  // block.
  ppp.PlugPrivate = block;
  // Bits 4-7 now read 4 instead of the 3 the plug-in serves.
  pps.PipVersion = 0x40;
  EXPECT_EQ(plugin_.e_.pipSend(&pps, &ppp, file_.data(), nullptr), 1) << "version";
  pps.PipVersion = 0x30;
  EXPECT_TRUE(rec_.calls.empty());
}

}  // namespace
}  // namespace piptest
