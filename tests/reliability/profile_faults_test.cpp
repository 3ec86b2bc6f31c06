// profile_faults_test.cpp - the settings survive a disk that fails: full, read-only, too small
// for the file, and a profile file that is cut short, garbage or holds an oversized value.
//
// Three kinds of fault, from the inside out: the store's FileOps seam (ENOSPC, EROFS, EDQUOT at
// each step of the replace), the process's own file-size limit (the kernel refuses the write
// with EFBIG), and a real tmpfs in a mount namespace of this process, filled up or remounted
// read-only (skipped where the privilege for that is missing). In every case the old file stays
// byte for byte, the write says FALSE, and the plug-in keeps the user's new values in memory.
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <set>

#include "plugin_fixture.h"
#include "profile_store.h"
#include "reliability_util.h"
#include "window_fixture.h"

namespace reliability {
namespace {

std::set<std::string> Listing(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    names.insert(e.path().filename().string());
  return names;
}

std::string Block(std::int32_t delay, std::uint32_t echo) {
  Settings s{delay, echo, {}};
  return std::string(reinterpret_cast<const char*>(&s), sizeof s);
}

std::optional<std::string> StoredEntry() {
  char buf[64];
  ULONG cb = sizeof buf;
  if (!PrfQueryProfileData(HINI_USERPROFILE, kPrfApp, kPrfKey, buf, &cb)) return std::nullopt;
  return std::string(buf, cb);
}

// Fails the chosen step of the replace with the chosen errno; a write may first go half-way.
class FailingOps : public pmshapi::FileOps {
 public:
  enum Step { kWrite, kWriteAfterShort, kFsync, kRename };
  FailingOps(Step step, int error) : step_(step), error_(error) {}
  ssize_t Write(int fd, const void* data, std::size_t size) override {
    if (step_ == kWriteAfterShort && !short_done_) {
      short_done_ = true;
      return FileOps::Write(fd, data, size / 2);
    }
    if (step_ == kWrite || step_ == kWriteAfterShort) return Fail();
    return FileOps::Write(fd, data, size);
  }
  int Fsync(int fd) override {
    return step_ == kFsync ? static_cast<int>(Fail()) : FileOps::Fsync(fd);
  }
  int Rename(const char* from, const char* to) override {
    return step_ == kRename ? static_cast<int>(Fail()) : FileOps::Rename(from, to);
  }

 private:
  ssize_t Fail() {
    errno = error_;
    return -1;
  }
  Step step_;
  int error_;
  bool short_done_ = false;
};

class ProfileFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.ok());
    env_ = std::make_unique<ScopedEnv>("USER_INI", Ini());
  }
  std::string Ini() const { return dir_ / "user.ini"; }

  TempDir dir_{"profile-faults"};
  std::unique_ptr<ScopedEnv> env_;
};

TEST_F(ProfileFaults, AFailedStepOfTheReplaceKeepsTheOldFileWhole) {
  struct Row {
    const char* name;
    FailingOps::Step step;
    int error;
  };
  const Row rows[] = {
      {"disk full at the first write", FailingOps::kWrite, ENOSPC},
      {"disk full after a short write", FailingOps::kWriteAfterShort, ENOSPC},
      {"read-only at the write", FailingOps::kWrite, EROFS},
      {"quota at the fsync", FailingOps::kFsync, EDQUOT},
      {"read-only at the rename", FailingOps::kRename, EROFS},
  };
  ASSERT_TRUE(StoreSettings(7, 1));
  ASSERT_TRUE(PrfWriteProfileData(HINI_USERPROFILE, "Other", "k", const_cast<char*>("v"), 1));
  const std::string before = ReadFile(Ini());
  const std::string big(70000, '\x5a');  // more than one write's worth, so a short write can occur
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    for (const std::string& value : {Block(42, 0), big}) {
      FailingOps ops(row.step, row.error);
      // The very edit PrfWriteProfileData makes, through the failing steps.
      const pmshapi::WriteResult result = pmshapi::UpdateProfile(
          Ini(), [&](pmshapi::Profile& p) { return pmshapi::SetValue(p, kPrfApp, kPrfKey, value); },
          ops);
      EXPECT_FALSE(result.ok);
      EXPECT_EQ(result.error, row.error);
      EXPECT_TRUE(result.reason.starts_with(Ini() + ": cannot ")) << result.reason;
      EXPECT_TRUE(result.reason.ends_with(std::strerror(row.error))) << result.reason;
      EXPECT_EQ(ReadFile(Ini()), before) << "the old file, byte for byte";
      EXPECT_EQ(Listing(dir_.path()), (std::set<std::string>{"user.ini", "user.ini.lock"}))
          << "no temporary file left";
      EXPECT_EQ(StoredEntry(), Block(7, 1));
    }
  }
}

// The process's file-size limit makes the kernel refuse the temporary file's write (EFBIG): a
// real failure of the write system call under the real PrfWriteProfileData.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    old_signal_ = signal(SIGXFSZ, SIG_IGN);  // the write then fails with EFBIG instead
    getrlimit(RLIMIT_FSIZE, &old_);
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    ok_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    signal(SIGXFSZ, old_signal_);
  }
  bool ok() const { return ok_; }

 private:
  rlimit old_{};
  sighandler_t old_signal_;
  bool ok_ = false;
};

TEST_F(ProfileFaults, TheKernelRefusingTheWriteLeavesTheOldProfile) {
  ASSERT_TRUE(StoreSettings(7, 1));
  const std::string before = ReadFile(Ini());
  {
    FileSizeLimit limit(before.size() / 2);
    ASSERT_TRUE(limit.ok());
    EXPECT_FALSE(StoreSettings(42, 0));
  }
  OS2PROFILEWRITE report{};
  ASSERT_TRUE(Os2QueryProfileWrite(&report));
  EXPECT_FALSE(report.fLastOk);
  EXPECT_EQ(report.lErrno, EFBIG);
  EXPECT_EQ(std::string(report.szReason), Ini() + ": cannot write the new file: File too large");
  EXPECT_EQ(ReadFile(Ini()), before);
  EXPECT_EQ(Listing(dir_.path()), (std::set<std::string>{"user.ini", "user.ini.lock"}));
  EXPECT_EQ(StoredEntry(), Block(7, 1));
  EXPECT_TRUE(StoreSettings(42, 0)) << "with room again the write succeeds";
  EXPECT_EQ(StoredEntry(), Block(42, 0));
}

// A small tmpfs over a folder, in a mount namespace of this process's own (mounts made private,
// so nothing reaches the machine's view), that can be filled up or made read-only.
class PrivateDisk {
 public:
  PrivateDisk(const std::string& folder, std::size_t bytes) : folder_(folder) {
    if (unshare(CLONE_NEWNS) != 0) {
      why_ = std::string("unshare(CLONE_NEWNS): ") + std::strerror(errno);
      return;
    }
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      why_ = std::string("making mounts private: ") + std::strerror(errno);
      return;
    }
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
    if (mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
      why_ = std::string("mounting a tmpfs: ") + std::strerror(errno);
      return;
    }
    mounted_ = true;
  }
  ~PrivateDisk() {
    if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
  }
  PrivateDisk(const PrivateDisk&) = delete;
  PrivateDisk& operator=(const PrivateDisk&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }

  // Writes a filler file until the disk has no block left.
  bool Fill() {
    const std::string filler = folder_ + "/.filler";
    FILE* f = std::fopen(filler.c_str(), "wb");
    if (f == nullptr) return false;
    std::setvbuf(f, nullptr, _IONBF, 0);
    const std::string chunk(4096, 'f');
    while (std::fwrite(chunk.data(), 1, chunk.size(), f) == chunk.size()) {
    }
    const int error = errno;
    std::fclose(f);
    // Smaller writes take what a partial block still holds.
    f = std::fopen(filler.c_str(), "ab");
    if (f == nullptr) return false;
    std::setvbuf(f, nullptr, _IONBF, 0);
    while (std::fwrite("f", 1, 1, f) == 1) {
    }
    std::fclose(f);
    return error == ENOSPC;
  }
  void Free() { std::filesystem::remove(folder_ + "/.filler"); }
  bool ReadOnly(bool on) {
    return mount(nullptr, folder_.c_str(), nullptr,
                 MS_REMOUNT | MS_NOSUID | MS_NODEV | (on ? MS_RDONLY : 0), nullptr) == 0;
  }

 private:
  std::string folder_;
  bool mounted_ = false;
  std::string why_;
};

// The options dialog over a profile on the private disk.
class SetupOnAFailingDisk : public piptest::WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    ASSERT_TRUE(dir_.ok());
    disk_ = std::make_unique<PrivateDisk>(dir_.path(), 64 * 1024);
    if (!disk_->mounted()) GTEST_SKIP() << "no private tmpfs here (" << disk_->why() << ")";
    plugin_.Load();
    env_ = std::make_unique<ScopedEnv>("USER_INI", dir_ / "user.ini");
    plugin_.pps_.hab = hab_;
    plugin_.pps_.dlgHwndFrame = Frame(0, 0, 640, 480);
    ASSERT_TRUE(StoreSettings(7, 1));
    ASSERT_TRUE(
        PrfWriteProfileData(HINI_USERPROFILE, "Other", "k", const_cast<char*>("keep me"), 7));
    ASSERT_EQ(plugin_.e_.pipInit(&plugin_.pps_, &plugin_.ppp_), 0);
    before_ = ReadFile(dir_ / "user.ini");
  }
  void TearDown() override {
    if (disk_ && disk_->mounted()) {
      plugin_.Unload();
      disk_->ReadOnly(false);
    }
    env_.reset();
    disk_.reset();
    WindowTest::TearDown();
  }
  Settings& block() { return *static_cast<Settings*>(plugin_.ppp_.PlugPrivate); }
  // The person sets delay 42 and clears Show Echo, then presses OK.
  LONG SetupWithOk(const char* delay) {
    driver_->ExpectWindow("ASCII Upload Options");
    driver_->Clear(202);
    driver_->Type(202, delay);
    driver_->Toggle(201);
    driver_->Press(DID_OK);
    return plugin_.e_.pipSetup(&plugin_.pps_, &plugin_.ppp_);
  }

  TempDir dir_{"setup-disk"};
  std::unique_ptr<PrivateDisk> disk_;
  piptest::LoadedPlugin plugin_;
  std::unique_ptr<ScopedEnv> env_;
  std::string before_;
};

TEST_F(SetupOnAFailingDisk, OkOnAFullOrReadOnlyDiskKeepsTheNewValuesInMemoryAndTheOldFile) {
  for (bool full : {true, false}) {
    SCOPED_TRACE(full ? "disk full" : "read-only");
    ASSERT_TRUE(full ? disk_->Fill() : disk_->ReadOnly(true));
    EXPECT_FALSE(StoreSettings(1, 1)) << "a direct write fails too";
    EXPECT_EQ(SetupWithOk("42"), 0);
    // What the host reads after pipSetup to tell the person why nothing was stored.
    OS2PROFILEWRITE report{};
    ASSERT_TRUE(Os2QueryProfileWrite(&report));
    EXPECT_FALSE(report.fLastOk);
    const std::string ini = dir_ / "user.ini";
    EXPECT_EQ(report.lErrno, full ? ENOSPC : EROFS);
    EXPECT_EQ(std::string(report.szReason),
              full ? ini + ": cannot write the new file: No space left on device"
                   : ini + ": the file cannot be changed: Read-only file system");
    EXPECT_EQ(block().delay, 42) << "the block keeps what the user set";
    EXPECT_EQ(block().show_echo, 0u);
    EXPECT_EQ(ReadFile(dir_ / "user.ini"), before_) << "the old file, byte for byte";
    EXPECT_EQ(StoredEntry(), Block(7, 1));
    for (const std::string& name : Listing(dir_.path()))
      EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name;
    // The next run loads the old settings; this run keeps uploading with the new ones.
    PIP_PLUG ppp{};
    ASSERT_EQ(plugin_.e_.pipInit(&plugin_.pps_, &ppp), 0);
    EXPECT_EQ(std::string(static_cast<const char*>(ppp.PlugPrivate), 12), Block(7, 1));
    plugin_.e_.pipCleanup(&plugin_.pps_, &ppp);

    full ? disk_->Free() : (void)disk_->ReadOnly(false);
    block() = Settings{7, 1, {}};
  }
  // With the disk whole again, OK stores the block and keeps the other entries.
  EXPECT_EQ(SetupWithOk("42"), 0);
  EXPECT_EQ(StoredEntry(), Block(42, 0));
  char other[16];
  ULONG cb = sizeof other;
  ASSERT_TRUE(PrfQueryProfileData(HINI_USERPROFILE, "Other", "k", other, &cb));
  EXPECT_EQ(std::string(other, cb), "keep me");
}

// pipInit over damaged or odd profile files: always 0, the defaults overlaid by at most the
// first 12 bytes of a value that could be read, and the file itself never touched.
class DamagedProfile : public piptest::PluginTest {
 protected:
  std::string LoadedBlock() {
    if (ppp_.PlugPrivate != nullptr) e_.pipCleanup(&pps_, &ppp_);
    EXPECT_EQ(e_.pipInit(&pps_, &ppp_), 0);
    return ppp_.PlugPrivate ? std::string(static_cast<const char*>(ppp_.PlugPrivate), 12) : "";
  }
};

TEST_F(DamagedProfile, InitGivesTheDefaultsOverlaidByWhatCouldBeRead) {
  static const char kGarbage[] =
      "\x7f"
      "ELF\x02\x01\x01\0\0\0\xff\xfe[]= zz\n";
  const std::string defaults = Block(20, 1);
  const std::string header = "[Mirravane PIPs]\nAscii by T.Wendlow = ";
  std::string big_value(4096, '\0');
  for (std::size_t i = 0; i < big_value.size(); ++i) big_value[i] = static_cast<char>(i * 13 + 1);
  struct Row {
    const char* name;
    std::string file;  // written as the profile; "@value" stores a value instead
    std::string value;
    std::string expected;
  };
  std::string overlaid2 = defaults;
  overlaid2[0] = 5;
  overlaid2[1] = 0;
  const Row rows[] = {
      {"empty file", "", "", defaults},
      {"cut after two bytes of the value", header + "05 00", "", overlaid2},
      {"cut inside a hex byte", header + "05 0", "", defaults},
      {"cut inside the section name", "[Mirravane PI", "", defaults},
      {"garbage", std::string(kGarbage, sizeof kGarbage - 1), "", defaults},
      {"a good entry beside a bad line", header + "2a 00 00 00 00 00 00 00 00 00 00 00\n%%%\n", "",
       defaults},
      {"only NUL bytes", std::string(512, '\0'), "", defaults},
      {"a 4 KiB value", "@value", big_value, big_value.substr(0, 12)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.file == "@value") {
      std::filesystem::remove(ini_);
      ASSERT_TRUE(StoreEntry(row.value));
    } else {
      WriteFile(ini_, row.file);
    }
    const std::string before = ReadFile(ini_);
    EXPECT_EQ(LoadedBlock(), row.expected);
    EXPECT_EQ(ReadFile(ini_), before) << "pipInit never writes";
  }

  // Larger than the store reads at all: refused whole, so the defaults.
  {
    FILE* f = std::fopen(ini_.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs((header + "2a 00 00 00\n").c_str(), f);
    std::fclose(f);
    std::filesystem::resize_file(ini_, pmshapi::kMaxProfileBytes + 1);  // sparse
    EXPECT_EQ(LoadedBlock(), defaults);
  }
}

TEST_F(DamagedProfile, EntriesOfZeroToSixtyFourBytesFillAtMostTheBlock) {
  const std::string defaults = Block(20, 1);
  for (std::size_t n = 0; n <= 64; ++n) {
    SCOPED_TRACE(n);
    std::string value(n, '\0');
    for (std::size_t i = 0; i < n; ++i) value[i] = static_cast<char>(0xa0 + i);
    ASSERT_TRUE(StoreEntry(value));
    std::string expected = defaults;
    for (std::size_t i = 0; i < std::min<std::size_t>(n, 12); ++i) expected[i] = value[i];
    // The block is a 12-byte heap allocation: a byte written past it stops the sanitizer build.
    EXPECT_EQ(LoadedBlock(), expected);
  }
}

}  // namespace
}  // namespace reliability
