// lock_file_test.cpp - the FHS lock file of a device line, as other programs see it.
//
// A device line opened on a pty slave (the device) takes LCK..pts_N in a folder of the test's
// own: free, stale (its process gone), held by a live process, held by this very process;
// the file must hold our id in HDB form while the line is open and be gone after.
#include "line/line.h"
#include "line/lock_file.h"
#include "line_test_util.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <vector>

#include "private_disk.h"

namespace mirravane {
namespace {

using namespace mirravane::testing;
using ::testing::HasSubstr;

struct LockFixture : ::testing::Test {
  std::unique_ptr<Line> Open(std::string* error) {
    return OpenLine(ParamsOf(LineKind::kDevice, pty.name), error);
  }
  std::string LockPath() const { return dir.path + "/" + pty.LockName(); }
  bool LockExists() const { return std::filesystem::exists(LockPath()); }

  TempDir dir;
  ScopedLockDir lock_dir{dir.path};
  CookedPty pty;
};

TEST_F(LockFixture, FreeDeviceIsLockedWhileOpen) {
  std::string error;
  auto line = Open(&error);
  ASSERT_TRUE(line) << error;
  EXPECT_EQ(ReadFile(LockPath()), LockContent(getpid()));
  struct stat st {};
  ASSERT_EQ(stat(LockPath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), {}), 1)
      << "a temporary file was left beside the lock";
  line.reset();
  EXPECT_FALSE(LockExists());
}

TEST_F(LockFixture, StaleLockIsTakenOver) {
  struct Case {
    const char* name;
    std::string content;
    bool old;  // modified long ago
  };
  const pid_t dead = DeadPid();
  std::string binary(4, '\0');
  std::memcpy(binary.data(), &dead, 4);
  const Case cases[] = {
      {"HDB text", LockContent(dead), false},
      {"bare number", std::to_string(dead), false},
      {"old binary form", binary, false},
      {"unreadable and old", "garbage", true},
      {"empty and old", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(LockPath(), c.content);
    if (c.old) {
      utimbuf long_ago{1000000000, 1000000000};
      ASSERT_EQ(utime(LockPath().c_str(), &long_ago), 0);
    }
    std::string error;
    auto line = Open(&error);
    ASSERT_TRUE(line) << error;
    EXPECT_EQ(ReadFile(LockPath()), LockContent(getpid()));
    line.reset();
    EXPECT_FALSE(LockExists());
  }
}

TEST_F(LockFixture, LiveHolderRefusesAndKeepsItsLock) {
  Sleeper holder;
  WriteFile(LockPath(), LockContent(holder.pid));
  std::string error;
  EXPECT_EQ(Open(&error), nullptr);
  EXPECT_EQ(error, pty.name + ": in use by pid " + std::to_string(holder.pid) + " (sleep)");
  EXPECT_EQ(ReadFile(LockPath()), LockContent(holder.pid));
  pty.ExpectOriginal();  // the device was not even opened

  // A file being written (no id yet, just made) is not taken from its writer either.
  WriteFile(LockPath(), "");
  EXPECT_EQ(Open(&error), nullptr);
  EXPECT_THAT(error, HasSubstr("in use by another program"));
}

TEST_F(LockFixture, SecondLineOfThisProgramKeepsTheFirstOnesLock) {
  std::string error;
  auto first = Open(&error);
  ASSERT_TRUE(first) << error;
  EXPECT_EQ(Open(&error), nullptr);
  EXPECT_EQ(error, pty.name + ": in use by this program");
  EXPECT_EQ(ReadFile(LockPath()), LockContent(getpid()));

  // Our id in a lock this process never took was left by an earlier one that had it.
  first.reset();
  WriteFile(LockPath(), LockContent(getpid()));
  auto again = Open(&error);
  EXPECT_TRUE(again) << error;
}

TEST_F(LockFixture, RestoreAllLinesRemovesTheLock) {
  std::string error;
  auto line = Open(&error);
  ASSERT_TRUE(line) << error;
  ASSERT_TRUE(LockExists());
  RestoreAllLines();
  EXPECT_FALSE(LockExists());
  // A lock another program took since is not ours to remove when the line closes.
  Sleeper other;
  WriteFile(LockPath(), LockContent(other.pid));
  line.reset();
  EXPECT_EQ(ReadFile(LockPath()), LockContent(other.pid));
}

// Without a usable lock folder the device opens without a lock file, says why in one line, and
// is still kept from others by flock and TIOCEXCL.
TEST_F(LockFixture, WithoutAUsableFolderTheDeviceOpensWithAWarningAndItsOtherLocks) {
  std::vector<std::string> warnings;
  SetLineWarningSink([&](const std::string& text) { warnings.push_back(text); });
  struct Case {
    const char* name;
    std::string folder;
    std::function<bool()> make;  // false: this machine cannot set the case up
    std::string warning;
  };
  const std::string disk = dir.path + "/disk";
  std::filesystem::create_directory(disk);
  testsupport::PrivateDisk small(disk, 64 * 1024);
  const std::string file = dir.path + "/a-file";
  WriteFile(file, "");
  const std::string prefix = "no lock file for " + pty.name + ": ";
  const Case cases[] = {
      {"missing", dir.path + "/missing", [] { return true; },
       prefix + dir.path + "/missing does not exist"},
      {"a file", file, [] { return true; }, prefix + file + " is not a folder"},
      {"read-only", disk, [&] { return small.mounted() && small.ReadOnly(true); },
       prefix + disk + ": Read-only file system"},
      {"full", disk, [&] { return small.mounted() && small.ReadOnly(false) && small.Fill(); },
       prefix + disk + ": No space left on device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.make()) {
      std::cout << "[   NOTE   ] " << c.name << " not tried: " << small.why() << "\n";
      continue;
    }
    ScopedLockDir unusable(c.folder);
    warnings.clear();
    std::string error;
    auto line = Open(&error);
    ASSERT_TRUE(line) << error;
    EXPECT_EQ(warnings, std::vector<std::string>{c.warning});
    auto second = Open(&error);
    EXPECT_EQ(second, nullptr) << "flock still keeps the device ours";
    EXPECT_THAT(error, HasSubstr("in use by"));
  }
  SetLineWarningSink({});
}

TEST(LockFileName, NamesTheDeviceThePathResolvesTo) {
  TempDir dir;
  const std::string link = dir.path + "/usb-FTDI_FT232R-if00-port0";
  std::filesystem::create_symlink("/dev/null", link);
  EXPECT_EQ(LockFileName(link), "LCK..null");
  EXPECT_EQ(LockFileName("/dev/ttyUSB7"), "LCK..ttyUSB7");  // absent: named as given
  EXPECT_EQ(LockFileName("/dev/pts/12"), "LCK..pts_12");
  EXPECT_EQ(LockFileName("/srv/ports/ttyX9"), "LCK..ttyX9");
}

}  // namespace
}  // namespace mirravane
