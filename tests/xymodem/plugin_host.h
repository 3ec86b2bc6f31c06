// plugin_host.h - a built XMODEM or YMODEM plug-in loaded as the host loads it, in front of a
// small host of this test process whose line is a socketpair to the other side (an lrzsz
// program, or the engine on a thread of the test).
//
// The services follow pip.h: ioSerTimedGetChar and ioSerPutData over the descriptor, fopen
// "rb" reading a platform name, fopen "wb" making a received file under the download folder
// (fclose keeps it, a stream still open when pipReceive returns is dropped), dlgTransferWin
// recording every call and returning NULL once cancel_after updates have been made. Every
// test has its own folder and profile; the headless driver is the person at the screen, and
// pps_.hab stays 0 (nobody to ask) unless a test gives the plug-in the window system.
#pragma once

#include <gtest/gtest.h>

#include <pip.h>

#include <string>
#include <vector>

#include "window_system_test.h"

namespace xytest {

struct HostFile {
  std::string name;  // as the plug-in gave it
  long announced = 0;
  std::string data;
  bool closed = false;
  FILE* stream = nullptr;
};

struct HostLog {
  std::vector<std::string> opens;  // "rb NAME" / "wb NAME SIZE"
  std::vector<std::string> errors, infos;
  std::vector<PIP_XFER> updates;
  int tw_open = 0, tw_close = 0;
  PIP_XFER closed{};  // what PIP_TW_CLOSE was given
  std::string sent;   // every byte the plug-in put on the line
  std::vector<HostFile> received;
};

class PluginHostTest : public testsupport::HeadlessWindowTest {
 public:
  // module: "pipxmodm" or "pipymodm".
  explicit PluginHostTest(const char* module) : module_(module) {}
  void SetUp() override;
  void TearDown() override;

  static PluginHostTest*& Current();

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  std::string Os2Name(const std::string& linux_path) const;
  // The line: the plug-in's end is fd_, the other side's peer_fd_ (made anew by NewLine).
  void NewLine();
  // Gives the plug-in this thread's anchor block and a frame to own its dialogs.
  void WithWindows();

  const char* module_;
  HMODULE hmod_ = 0;
  PFNPIPCALL pipIntro = nullptr, pipInit = nullptr, pipSetup = nullptr, pipCleanup = nullptr,
             pipCustom = nullptr;
  PFNPIPXFER pipSend = nullptr, pipReceive = nullptr;
  PIP_SOCKET pps_{};
  PIP_PLUG ppp_{};
  std::string dir_, download_;
  int fd_ = -1, peer_fd_ = -1;
  unsigned char buf_[4096];
  std::size_t have_ = 0, pos_ = 0;
  int cancel_after_ = -1;  // updates before UPDATE returns NULL; -1 never
  bool open_window_ = true;
  HostLog log_;
};

}  // namespace xytest
