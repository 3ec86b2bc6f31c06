// fake_host.h - a built external-protocol module in a small host of this test process, whose
// line is one end of a socket pair and whose other end is a real transfer program (lrzsz,
// gkermit) run by the test as the far side.
//
// The module is loaded as mirravane loads it, by ordinal, each ordinal checked against its
// name. The services work as the host's do, on the real clock: CoreLoop and the waiting calls
// read the socket into a receive buffer, ioSerPutData writes it whole (reading meanwhile, so
// neither side can block the other), fopen "wb" writes NAME.part in the download folder and
// fclose moves it to NAME, a stream left open is removed after the call, the transfer window
// records what it is shown and answers Cancel when the test's rule says so (and after a long
// bound, so a transfer that hangs fails instead of hanging the test). Each test has its own
// folders and profile, and TMPDIR, so the module's private folders can be looked for.
#pragma once

#include <gtest/gtest.h>

#include <pip.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ext_parm.h"
#include "window_system_test.h"

namespace exttest {

struct Entries {
  PFNPIPCALL pipIntro, pipInit, pipSetup, pipCleanup, pipCustom;
  PFNPIPXFER pipSend, pipReceive;
};

// The far side: a real program on the other end of the line.
struct Peer {
  int pid = 0;
  int status = -1;  // its exit status once collected; -1 for a signal
  std::string errors_file;
  // Waits for it to end (generous bound, then kills it); its exit status.
  int Wait();
  std::string Errors() const;
};

struct Window {
  int opens = 0, updates = 0, closes = 0;
  PIP_XFER last{};                 // the last figures shown
  ULONG most_bytes = 0;            // the largest ulBytes shown
  ULONG most_total = 0;            // the largest ulTotal shown
  std::vector<std::string> files;  // each new szFile, in order
  bool cancelled = false;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
std::string RandomBytes(std::size_t n, unsigned seed);
// The names in a folder (no "." or ".."), sorted.
std::vector<std::string> Names(const std::string& dir);
// Processes whose parent is this process.
std::vector<int> ChildPids();

class ExtHostTest : public testsupport::HeadlessWindowTest {
 public:
  void SetUp() override;
  void TearDown() override;

  // Loads module ("pipzmodm"), calls pipIntro and pipInit.
  void Load(const std::string& module);
  EXT_PARM& parm() { return *static_cast<PEXT_PARM>(ppp_.PlugPrivate); }

  // Starts argv on the far end of a new line, in folder dir: a socket pair, or (pty) a new
  // pseudo-terminal in raw mode whose slave the far side has as its standard input and output.
  void StartPeer(const std::vector<std::string>& argv, const std::string& dir, bool pty = false);
  // pipSend of the Linux names (several: a multipath list); its result.
  LONG Send(const std::vector<std::string>& files, bool as_list = true);
  LONG Receive(const char* path = nullptr);

  // The host's services reach the running test through this.
  static ExtHostTest*& Current();
  void Pump(bool wait, int ms);  // reads what the line has into rx_
  void Write(const void* data, std::size_t cb);
  PVOID TransferWin(ULONG action, PPIP_XFER px);

  HMODULE hmod_ = 0;
  Entries e_{};
  PIP_SOCKET pps_{};
  PIP_PLUG ppp_{};
  std::string dir_;       // the test's folder
  std::string down_;      // the download folder
  std::string tmp_;       // TMPDIR
  std::string peer_dir_;  // where the far side runs
  int line_ = -1;         // our end of the line
  std::deque<std::uint8_t> rx_;
  std::uint64_t line_in_ = 0, line_out_ = 0;  // bytes through the line each way
  std::size_t largest_write_ = 0;             // the most one ioSerPutData gave
  Peer peer_;
  Window win_;
  std::vector<std::string> errors_, infos_;
  std::map<FILE*, std::string> open_files_;  // stream -> its final name
  // Answers Cancel at an update when it returns true.
  std::function<bool(const ExtHostTest&)> cancel_when_;
  std::int64_t started_ms_ = 0;
};

}  // namespace exttest
