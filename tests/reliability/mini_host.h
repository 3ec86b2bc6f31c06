// mini_host.h - a small recording host for the real plug-in, in this test process.
//
// The plug-in runs in the real window system (headless) and loads its settings from a real
// profile file; this host stands in for mirravane's services. It records what reaches the
// line and the sleeps, opens files through the platform's own name mapping as mirravane
// does, and lets a test act inside CoreLoop (e.g. press Cancel at a chosen pass). Service
// functions have no user pointer, so they reach the one MiniHost through a pointer the fixture
// sets for the test's duration.
#pragma once

#include <climits>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <os2ext.h>

#include "plugin_fixture.h"
#include "window_fixture.h"

namespace reliability {

struct MiniHost {
  std::string sent;
  std::string screen;
  std::vector<ULONG> sleeps;
  int passes = 0;
  int fopens = 0, fcloses = 0, reads = 0;
  std::function<void(int pass)> on_pass;

  void Reset() { *this = MiniHost{}; }
};

inline MiniHost*& CurrentHost() {
  static MiniHost* host = nullptr;
  return host;
}

inline void APIENTRY MiniCoreLoop() {
  MiniHost* h = CurrentHost();
  if (h->on_pass) h->on_pass(h->passes);
  ++h->passes;
}
inline FILE* APIENTRY MiniFopen(PCSZ name, PCSZ mode, LONG) {
  ++CurrentHost()->fopens;
  char linux_name[PATH_MAX];
  if (Os2PathToLinux(name, linux_name, sizeof linux_name) != NO_ERROR) return nullptr;
  return std::fopen(linux_name, mode);
}
inline LONG APIENTRY MiniFgetc(FILE* f) {
  ++CurrentHost()->reads;
  return std::fgetc(f);
}
inline LONG APIENTRY MiniFclose(FILE* f) {
  ++CurrentHost()->fcloses;
  return std::fclose(f);
}
inline void APIENTRY MiniPut(CHAR c) { CurrentHost()->sent += c; }
inline LONG APIENTRY MiniAvail() { return 0; }
inline LONG APIENTRY MiniGetc() { return 256; }
inline void APIENTRY MiniCon(CHAR c) { CurrentHost()->screen += c; }
inline void MiniSleep(ULONG ms, void*) { CurrentHost()->sleeps.push_back(ms); }

// The plug-in loaded with its own profile, a frame window, and the MiniHost as its host.
class HostedPlugin : public piptest::WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    plugin_.Load();
    CurrentHost() = &host_;
    Os2SetSleepHook(MiniSleep, nullptr);  // sleeps are recorded, never slept
    PIP_SOCKET& pps = plugin_.pps_;
    pps.hab = hab_;
    pps.dlgHwndFrame = Frame(0, 0, 640, 480);
    pps.CoreLoop = MiniCoreLoop;
    pps.fopen = MiniFopen;
    pps.fgetc = MiniFgetc;
    pps.fclose = MiniFclose;
    pps.ioSerPutChar = MiniPut;
    pps.ioSerQueryAvail = MiniAvail;
    pps.ioSerGetChar = MiniGetc;
    pps.ioConPutChar = MiniCon;
  }
  void TearDown() override {
    Os2SetSleepHook(nullptr, nullptr);
    CurrentHost() = nullptr;
    plugin_.Unload();
    WindowTest::TearDown();
  }

  LONG Init() { return plugin_.e_.pipInit(&plugin_.pps_, &plugin_.ppp_); }
  void Cleanup() {
    if (plugin_.ppp_.PlugPrivate != nullptr) plugin_.e_.pipCleanup(&plugin_.pps_, &plugin_.ppp_);
  }
  LONG Send(const char* platform_name) {
    return plugin_.e_.pipSend(&plugin_.pps_, &plugin_.ppp_, const_cast<PSZ>(platform_name),
                              nullptr);
  }
  LONG RunOptions() { return plugin_.e_.pipSetup(&plugin_.pps_, &plugin_.ppp_); }
  std::int32_t& Delay() { return static_cast<std::int32_t*>(plugin_.ppp_.PlugPrivate)[0]; }

  // The platform's name for a Linux name.
  static std::string Os2Name(const std::string& linux_name) {
    char name[CCHMAXPATH] = "";
    EXPECT_EQ(Os2PathFromLinux(linux_name.c_str(), name, sizeof name), NO_ERROR) << linux_name;
    return name;
  }

  // The top-level windows, in z-order.
  static std::vector<HWND> TopLevelWindows() {
    std::vector<HWND> out;
    for (HWND h = WinQueryWindow(HWND_DESKTOP, QW_TOP); h != NULLHANDLE;
         h = WinQueryWindow(h, QW_NEXT))
      out.push_back(h);
    return out;
  }

  piptest::LoadedPlugin plugin_;
  MiniHost host_;
};

}  // namespace reliability
