// sim_host.cpp - the test host's services over the simulated clock and the scripted device.
//
// The services are plain functions without a user pointer, so they reach the running test
// through SimHostTest::Current(), set for the test's duration. A timed read steps the clock a
// millisecond at a time, so the device is never asked about a time the plug-in has not
// reached and a byte it sends is returned at the very millisecond it is due.
#include "sim_host.h"

#include <os2ext.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "pipline.h"

namespace piplinetest {

std::string PluginPath() { return std::string(MIRRAVANE_PLUGIN_DIR) + "/pipline.so"; }

namespace {

// Usable only while a test is between SetUp() and TearDown(); outside that Current() is null, so
// no service or hook may be called then.
SimHostTest& Host() { return *SimHostTest::Current(); }

void APIENTRY HostCoreLoop() { Host().Pass(); }
LONG APIENTRY HostTimedGetChar(ULONG ms) { return Host().TimedGetChar(ms); }
LONG APIENTRY HostQueryAvail() { return static_cast<LONG>(Host().device_.Due(Host().rec_.now)); }
LONG APIENTRY HostGetChar() {
  int b = Host().device_.Take(Host().rec_.now);
  // 256 lies outside the byte range, so a received 0xFF cannot be mistaken for no data.
  return b < 0 ? 256 : b;
}
void APIENTRY HostPutChar(CHAR c) {
  SimHostTest& h = Host();
  // The byte is recorded as sent even when the device then loses it. It arrives at the present
  // time, and the clock moves on by wire_ms_ only afterwards.
  h.rec_.sent += c;
  h.device_.Receive(static_cast<std::uint8_t>(c), h.rec_.now);
  h.rec_.now += h.wire_ms_;
}
void APIENTRY HostConPutChar(CHAR c) { Host().rec_.screen += c; }
void APIENTRY HostErrorMsg(PSZ text) { Host().rec_.errors.push_back(text); }
void APIENTRY HostInfoMsg(PSZ text) { Host().rec_.infos.push_back(text); }
FILE* APIENTRY HostFopen(PCSZ name, PCSZ mode, LONG) {
  char linux_name[PATH_MAX];
  if (Os2PathToLinux(name, linux_name, sizeof linux_name) != NO_ERROR) return nullptr;
  ++Host().rec_.opens;
  return std::fopen(linux_name, mode);
}
LONG APIENTRY HostFgetc(FILE* f) {
  // Counts the read that returns EOF too, so reading an 8-byte file through once adds 9.
  ++Host().rec_.file_reads;
  return std::fgetc(f);
}
// A stream that cannot go back (a pipe's) fails both, as the C library's do on a pipe.
LONG APIENTRY HostFseek(FILE* f, LONG offset, LONG origin) {
  if (!Host().seekable_) return -1;
  return std::fseek(f, offset, origin);
}
LONG APIENTRY HostFtell(FILE* f) {
  if (!Host().seekable_) return -1;
  return static_cast<LONG>(std::ftell(f));
}
LONG APIENTRY HostFclose(FILE* f) { return std::fclose(f); }
ULONG HostClock(void*) { return static_cast<ULONG>(Host().rec_.now); }
void HostSleep(ULONG ms, void*) {
  HostRecord& rec = Host().rec_;
  // Stores the count of bytes sent so far with the length: {4, 1} is 1 ms slept after the fourth
  // byte. The clock jumps without a Pass(), so a long sleep shows up in longest_blind.
  rec.sleeps.emplace_back(rec.sent.size(), ms);
  rec.now += ms;
}

}  // namespace

SimHostTest*& SimHostTest::Current() {
  static SimHostTest* current = nullptr;
  return current;
}

void SimHostTest::SetUp() {
  HeadlessWindowTest::SetUp();
  char tmpl[] = "/tmp/piplinetest-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  dir_ = tmpl;
  setenv("USER_INI", (dir_ + "/user.ini").c_str(), 1);

  CHAR failed[256] = "";
  ASSERT_EQ(DosLoadModule(failed, sizeof failed, PluginPath().c_str(), &hmod_), NO_ERROR) << failed;
  // Looks the entry up by ordinal and, with ordinal 0, by name; both have to give the same
  // address. The result is a plain function pointer that the caller casts to the entry's own type.
  auto resolve = [&](ULONG ordinal, const char* name) {
    PFN by_ordinal = nullptr, by_name = nullptr;
    EXPECT_EQ(DosQueryProcAddr(hmod_, ordinal, nullptr, &by_ordinal), NO_ERROR) << name;
    EXPECT_EQ(DosQueryProcAddr(hmod_, 0, name, &by_name), NO_ERROR) << name;
    EXPECT_EQ(by_ordinal, by_name) << "ordinal " << ordinal << " is " << name;
    return reinterpret_cast<void (*)(void)>(by_ordinal);
  };
  e_.pipCustom = reinterpret_cast<PFNPIPCALL>(resolve(1, "pipCustom"));
  e_.pipSend = reinterpret_cast<PFNPIPXFER>(resolve(2, "pipSend"));
  e_.pipIntro = reinterpret_cast<PFNPIPCALL>(resolve(3, "pipIntro"));
  e_.pipSetup = reinterpret_cast<PFNPIPCALL>(resolve(4, "pipSetup"));
  e_.pipInit = reinterpret_cast<PFNPIPCALL>(resolve(5, "pipInit"));
  e_.pipReceive = reinterpret_cast<PFNPIPXFER>(resolve(6, "pipReceive"));
  e_.pipCleanup = reinterpret_cast<PFNPIPCALL>(resolve(7, "pipCleanup"));

  // Set ahead of the hooks and pipInit, because the services and hooks go through Host(), which
  // follows this pointer.
  Current() = this;
  Os2SetSleepHook(HostSleep, nullptr);
  Os2SetClockHook(HostClock, nullptr);
  pps_.PipVersion = PIP_VERSION;
  pps_.hab = hab_;
  pps_.dlgHwndFrame = WinCreateWindow(HWND_DESKTOP, WC_FRAME, "frame", WS_VISIBLE, 0, 0, 640, 384,
                                      NULLHANDLE, HWND_TOP, 7, nullptr, nullptr);
  pps_.CoreLoop = HostCoreLoop;
  pps_.ioSerTimedGetChar = HostTimedGetChar;
  pps_.ioSerQueryAvail = HostQueryAvail;
  pps_.ioSerGetChar = HostGetChar;
  pps_.ioSerPutChar = HostPutChar;
  pps_.ioConPutChar = HostConPutChar;
  pps_.dlgErrorMsg = HostErrorMsg;
  pps_.dlgInfoMsg = HostInfoMsg;
  pps_.fopen = HostFopen;
  pps_.fgetc = HostFgetc;
  pps_.fclose = HostFclose;
  pps_.fseek = HostFseek;
  pps_.ftell = HostFtell;
  ppp_.hmPlugDll = hmod_;
  ASSERT_EQ(e_.pipInit(&pps_, &ppp_), 0);
}

void SimHostTest::TearDown() {
  // PlugPrivate is still null when SetUp() stopped before pipInit; the entry is then not called.
  if (ppp_.PlugPrivate != nullptr) e_.pipCleanup(&pps_, &ppp_);
  Os2SetSleepHook(nullptr, nullptr);
  Os2SetClockHook(nullptr, nullptr);
  Current() = nullptr;
  HeadlessWindowTest::TearDown();
  if (hmod_ != 0) DosFreeModule(hmod_);
  unsetenv("USER_INI");
  std::filesystem::remove_all(dir_);
}

LONG SimHostTest::Send(const std::string& content, const DeviceSetup& setup) {
  // The temporary stream closes at the end of this statement, so the content is written out before
  // pipSend opens the file.
  std::ofstream(FilePath(), std::ios::binary) << content;
  device_ = SimDevice(setup);
  // The clock starts again at 0 for each upload, while actions_ is kept, so times given to At()
  // beforehand count from the start of this run.
  rec_ = HostRecord{};
  CHAR name[CCHMAXPATH];
  EXPECT_EQ(Os2PathFromLinux(FilePath().c_str(), name, sizeof name), NO_ERROR);
  LONG rc = e_.pipSend(&pps_, &ppp_, name, nullptr);
  // The device goes on with what reached it after the plug-in returned.
  device_.Advance(rec_.now + 3600 * 1000);
  return rc;
}

void SimHostTest::At(std::int64_t at_ms, std::function<void()> f) {
  actions_.emplace_back(at_ms, std::move(f));
}

void SimHostTest::Pass() {
  rec_.longest_blind = std::max(rec_.longest_blind, rec_.now - rec_.last_look);
  rec_.last_look = rec_.now;
  for (auto it = actions_.begin(); it != actions_.end();) {
    if (it->first <= rec_.now) {
      auto f = std::move(it->second);
      it = actions_.erase(it);
      f();
    } else {
      ++it;
    }
  }
  // Runs after the due actions but before the window messages are handled, so it sees the windows
  // ahead of this pass's processing.
  if (each_pass_) each_pass_();
  Os2ProcessPending(hab_);
}

int SimHostTest::TimedGetChar(ULONG ms) {
  rec_.timed_reads.push_back(ms);
  std::int64_t end = rec_.now + ms;
  for (;;) {
    // Looks before it checks the time, so a read with 0 ms still makes one pass and takes a byte
    // already due. A read of 50 ms begun at 100 looks at every millisecond from 100 to 150 and
    // then returns 256.
    Pass();
    int b = device_.Take(rec_.now);
    if (b >= 0) return b;
    if (rec_.now >= end) return 256;
    ++rec_.now;
  }
}

std::string SimHostTest::WindowText(ULONG id) const {
  HWND w = WinWindowFromID(HWND_DESKTOP, DLG_TRANSFER);
  char buf[300] = "";
  if (w != NULLHANDLE) WinQueryDlgItemText(w, id, sizeof buf, buf);
  return buf;
}

std::string WithLineEnds(const std::string& text, const std::string& line_end) {
  std::string out;
  for (char c : text) {
    if (c == '\n')
      out += line_end;
    else
      out += c;
  }
  // Closes a last line that lacks its LF: "ab\ncd" with "\r" becomes "ab\rcd\r". An empty text
  // stays empty, as there is no line to end.
  if (!text.empty() && text.back() != '\n') out += line_end;
  return out;
}

}  // namespace piplinetest
