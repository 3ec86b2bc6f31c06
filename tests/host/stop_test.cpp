// stop_test.cpp - stops through the real mirravane: a stop signal during the ASCII plug-in's
// pause ends the upload at once however long the stored delay (up to the largest one a
// hand-edited profile can hold), and SIGUSR1 and SIGUSR2 end the program the way the other stop
// signals do: the device's settings put back and its lock file removed.
#include <gtest/gtest.h>

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <os2.h>

#include "child_run.h"
#include "pty_peer.h"

namespace hosttest {
namespace {

namespace fs = std::filesystem;

class StopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/mirravane-stop-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    env_ = {"USER_INI=" + dir_ + "/user.ini", "HOME=" + dir_, "XDG_CONFIG_HOME=" + dir_ + "/config",
            "MIRRAVANE_LOCK_DIR=" + dir_};
    file_ = dir_ + "/up.txt";
    std::ofstream(file_) << "a few bytes\n";
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The ASCII plug-in's stored settings, as a hand-edited profile may hold them.
  void StoreSettings(std::int32_t delay, std::uint32_t echo) {
    setenv("USER_INI", (dir_ + "/user.ini").c_str(), 1);
    unsigned char block[12] = {};
    std::memcpy(block, &delay, 4);
    std::memcpy(block + 4, &echo, 4);
    ASSERT_TRUE(
        PrfWriteProfileData(HINI_USERPROFILE, "Mirravane PIPs", "Ascii by T.Wendlow", block, 12));
    unsetenv("USER_INI");
  }
  bool AnyLockFile() const {
    for (const auto& entry : fs::directory_iterator(dir_))
      if (entry.path().filename().string().rfind("LCK..", 0) == 0) return true;
    return false;
  }

  std::string dir_, file_;
  std::vector<std::string> env_;
};

std::string SignalText(int sig) {
  switch (sig) {
    case SIGINT:
      return "mirravane: upload cancelled after ";
    case SIGTERM:
      return "mirravane: stopped by SIGTERM after ";
    case SIGUSR1:
      return "mirravane: stopped by SIGUSR1 after ";
    default:
      return "mirravane: stopped by SIGUSR2 after ";
  }
}

TEST_F(StopTest, AStopDuringALongPauseEndsTheUploadAtOnce) {
  // Each delay is far longer than the bound below: only a pause that ends early ends in time.
  for (std::int32_t delay : {60'000, 2'147'483'647}) {
    StoreSettings(delay, 1);
    for (int sig : {SIGINT, SIGTERM}) {
      SCOPED_TRACE("delay " + std::to_string(delay) + ", signal " + std::to_string(sig));
      testsupport::ChildOptions run;
      run.args = {"send", file_};  // the built-in device
      run.env = env_;
      run.timeout_s = 40;
      run.signal = sig;
      run.signal_after_ms = 1500;  // the first byte is out and the plug-in sleeps
      testsupport::ChildResult r = testsupport::RunChild(testsupport::HostProgram(), run);
      EXPECT_FALSE(r.timed_out);
      EXPECT_LT(r.seconds, 30) << "the pause did not end";
      EXPECT_EQ(r.status, 128 + sig) << r.err;
      EXPECT_EQ(r.err.rfind(SignalText(sig), 0), 0u) << r.err;
      EXPECT_EQ(testsupport::Lines(r.err), 1) << r.err;
    }
  }
}

TEST_F(StopTest, SigusrEndsTheProgramWithTheLinePutBackAndItsLockFileGone) {
  StoreSettings(20, 0);
  std::ofstream(file_) << std::string(500, 's');  // 10 s at 20 ms a byte
  for (int sig : {SIGUSR1, SIGUSR2}) {
    SCOPED_TRACE(sig == SIGUSR1 ? "SIGUSR1" : "SIGUSR2");
    testsupport::PtyPeer device;
    ASSERT_TRUE(device.ok());
    termios before{};
    ASSERT_EQ(tcgetattr(device.master(), &before), 0);
    std::atomic<bool> stop{false}, locked{false};
    std::atomic<pid_t> host{0};
    // Once bytes arrive the line is open and locked; then the signal comes.
    std::thread remote([&] {
      char buf[256];
      bool signalled = false;
      while (!stop) {
        pollfd p{device.master(), POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) continue;
        if (read(device.master(), buf, sizeof buf) <= 0) return;
        if (!signalled && host != 0) {
          locked = AnyLockFile();
          signalled = kill(host, sig) == 0;
        }
      }
    });
    testsupport::ChildOptions run;
    run.args = {"--line", device.slave(), "send", file_};
    run.env = env_;
    run.timeout_s = 30;
    run.on_start = [&](pid_t pid) { host = pid; };
    testsupport::ChildResult r = testsupport::RunChild(testsupport::HostProgram(), run);
    stop = true;
    remote.join();
    EXPECT_EQ(r.status, 128 + sig) << r.err;
    EXPECT_EQ(r.err.rfind(SignalText(sig), 0), 0u) << r.err;
    EXPECT_EQ(testsupport::Lines(r.err), 1) << r.err;
    EXPECT_TRUE(locked) << "the device was locked while in use";
    EXPECT_FALSE(AnyLockFile()) << "and is no more";
    termios after{};
    ASSERT_EQ(tcgetattr(device.master(), &after), 0);
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0) << "the line's settings are back";
  }
}

}  // namespace
}  // namespace hosttest
