// sim_host.h - the built line upload plug-in in a small host of this test process, in front of
// the scripted device, with the headless driver as the person at the screen.
//
// The module is loaded as mirravane loads it: by ordinal, with each ordinal checked against its
// name. The host serves PIP_SOCKET as mirravane does, on a simulated clock: ioSerPutChar puts
// a byte on the line (wire_ms each), ioSerTimedGetChar returns as soon as the device's next
// byte is due or 256 once msec have passed, DosSleep (through its seam) only moves the clock,
// and CoreLoop and every timed read run one pass of the window system, in which the driver
// takes one step. Tests can act at chosen simulated times (At), e.g. to press Cancel while the
// plug-in waits. Every test gets its own profile file in a temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <pip.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "line_parm.h"
#include "sim_device.h"
#include "window_system_test.h"

namespace piplinetest {

std::string PluginPath();

struct Entries {
  PFNPIPCALL pipIntro, pipInit, pipSetup, pipCleanup, pipCustom;
  PFNPIPXFER pipSend, pipReceive;
};

// What the host saw of one run, beside the device's own record.
struct HostRecord {
  std::int64_t now = 0;  // simulated ms
  std::string sent;      // bytes the plug-in put on the line
  std::string screen;    // bytes it showed on the terminal
  std::vector<std::string> errors;
  std::vector<std::string> infos;
  std::vector<ULONG> timed_reads;  // the msec of every ioSerTimedGetChar
  // Every DosSleep: how many bytes had been sent, and for how long it slept.
  std::vector<std::pair<std::size_t, ULONG>> sleeps;
  std::int64_t longest_blind = 0;  // longest time between two looks at the windows
  std::int64_t last_look = 0;
  int opens = 0;               // fopen calls
  std::size_t file_reads = 0;  // fgetc calls
};

// Public throughout: the host's plain service functions reach into it.
class SimHostTest : public testsupport::HeadlessWindowTest {
 public:
  void SetUp() override;
  void TearDown() override;

  // The settings block the plug-in holds between pipInit and pipCleanup.
  LINE_PARM& parm() { return *static_cast<PLINE_PARM>(ppp_.PlugPrivate); }
  // Writes the file and runs pipSend on it; the device is made from setup first.
  LONG Send(const std::string& content, const DeviceSetup& setup = {});
  // Runs f once the simulated clock has reached at_ms (checked at every pass).
  void At(std::int64_t at_ms, std::function<void()> f);
  std::string FilePath() const { return dir_ + "/up.txt"; }
  std::string WindowText(ULONG id) const;  // a control of the transfer window, "" without one

  // The host's services reach the running test through this.
  static SimHostTest*& Current();
  void Pass();                 // one pass of the host's loop
  int TimedGetChar(ULONG ms);  // ioSerTimedGetChar

  HMODULE hmod_ = 0;
  Entries e_{};
  PIP_SOCKET pps_{};
  PIP_PLUG ppp_{};
  std::string dir_;
  SimDevice device_;
  HostRecord rec_;
  std::int64_t wire_ms_ = 1;
  bool seekable_ = true;  // false: the file's stream fails fseek and ftell, as a pipe's
  std::vector<std::pair<std::int64_t, std::function<void()>>> actions_;
  std::function<void()> each_pass_;  // runs at every pass, after the actions due
};

// The file's bytes as the plug-in should put them on the line with the given line ending.
std::string WithLineEnds(const std::string& text, const std::string& line_end);

}  // namespace piplinetest
