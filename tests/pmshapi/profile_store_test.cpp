// profile_store_test.cpp - the profile file on disk: where it goes, its mode, what is left
// after a failed or interrupted write, and writers in several processes and threads at once.
//
// Interruption is real: a child process stops (_exit) at the moment between the temporary
// file being complete and the rename, as a crash would. Concurrency is real too: children are
// released together through a pipe, with no timing assumptions.
#include <os2.h>
#include <os2ext.h>

#include <cerrno>
#include <functional>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "profile_fixture.h"
#include "profile_store.h"

namespace {

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// Runs body in a child process and returns its exit status (-1 when it did not exit).
int InChild(const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

bool SetSettings(const std::string& path, const std::string& value, pmshapi::FileOps& ops) {
  return pmshapi::UpdateProfile(
             path, [&](pmshapi::Profile& p) { return pmshapi::SetValue(p, "App", "key", value); },
             ops)
      .ok;
}

TEST_F(ProfileTest, OnlyTheDefaultFolderIsCreatedAndItIsPrivate) {
  // The default place is made with its parents, each folder 0700, the file and its lock 0600.
  unsetenv("USER_INI");
  setenv("XDG_CONFIG_HOME", (dir_ + "/new/deeper").c_str(), 1);
  const std::string ini = dir_ + "/new/deeper/mirravane/user.ini";
  ASSERT_TRUE(Write("App", "key", "v"));
  EXPECT_EQ(ModeOf(dir_ + "/new"), 0700u);
  EXPECT_EQ(ModeOf(dir_ + "/new/deeper"), 0700u);
  EXPECT_EQ(ModeOf(dir_ + "/new/deeper/mirravane"), 0700u);
  EXPECT_EQ(ModeOf(ini), 0600u);
  EXPECT_EQ(ModeOf(ini + ".lock"), 0600u);
  ASSERT_EQ(chmod(ini.c_str(), 0644), 0);
  ASSERT_TRUE(Write("App", "key", "w"));
  EXPECT_EQ(ModeOf(ini), 0600u);

  // A folder someone named must exist: a typo in USER_INI never makes a new tree.
  const std::string named = dir_ + "/typo/user.ini";
  setenv("USER_INI", named.c_str(), 1);
  EXPECT_FALSE(Write("App", "key", "v"));
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/typo"));
  OS2PROFILEWRITE report{};
  ASSERT_TRUE(Os2QueryProfileWrite(&report));
  EXPECT_FALSE(report.fLastOk);
  EXPECT_EQ(report.lErrno, ENOENT);
  EXPECT_EQ(std::string(report.szReason), named + ": the folder " + dir_ + "/typo does not exist");
  // Deleting from a profile that cannot exist there is no failure, and creates nothing.
  EXPECT_TRUE(PrfWriteProfileData(HINI_USERPROFILE, "App", "key", nullptr, 0));
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/typo"));
}

TEST_F(ProfileTest, LinkedProfileIsUpdatedInPlaceAndOddFilesAreRefused) {
  ASSERT_TRUE(std::filesystem::create_directory(dir_ + "/real"));
  std::filesystem::create_symlink("real/target.ini", Ini());
  EXPECT_FALSE(Write("App", "key", "v"));  // a dangling link says nothing safe about where
  WriteFile(dir_ + "/real/target.ini", "");
  ASSERT_TRUE(Write("App", "key", "v"));
  EXPECT_TRUE(std::filesystem::is_symlink(Ini()));
  EXPECT_NE(ReadFile(dir_ + "/real/target.ini").find("[App]"), std::string::npos);
  EXPECT_EQ(Query("App", "key"), "v");

  for (bool fifo : {true, false}) {
    SCOPED_TRACE(fifo ? "FIFO" : "folder");
    const std::string odd = dir_ + (fifo ? "/fifo" : "/folder");
    ASSERT_EQ(fifo ? mkfifo(odd.c_str(), 0600) : mkdir(odd.c_str(), 0700), 0);
    setenv("USER_INI", odd.c_str(), 1);
    EXPECT_EQ(Query("App", "key"), std::nullopt);  // returns at once, even for a FIFO
    EXPECT_FALSE(Write("App", "key", "v"));
  }
}

TEST_F(ProfileTest, PathComesFromTheEnvironmentAtEveryCall) {
  struct Row {
    const char* user_ini;  // nullptr: unset
    const char* xdg;       // relative to the test folder unless it starts with '!'
    const char* home;
    const char* expected;  // relative to the test folder
  };
  const Row rows[] = {
      {"given.ini", "xdg", "home", "given.ini"},
      {"", "xdg", "home", "xdg/mirravane/user.ini"},
      {nullptr, nullptr, "home", "home/.config/mirravane/user.ini"},
      {nullptr, "!relative/xdg", "home2", "home2/.config/mirravane/user.ini"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.expected);
    auto set = [&](const char* name, const char* value) {
      if (value == nullptr) {
        unsetenv(name);
      } else {
        const std::string v = value[0] == '!'    ? std::string(value + 1)
                              : value[0] == '\0' ? std::string()
                                                 : dir_ + "/" + value;
        setenv(name, v.c_str(), 1);
      }
    };
    set("USER_INI", row.user_ini);
    set("XDG_CONFIG_HOME", row.xdg);
    set("HOME", row.home);
    const std::string expected = dir_ + "/" + row.expected;
    EXPECT_EQ(pmshapi::ProfilePath(), expected);
    ASSERT_TRUE(Write("App", "key", row.expected));
    EXPECT_EQ(Query("App", "key"), row.expected);
    EXPECT_NE(ReadFile(expected).find("[App]"), std::string::npos);
  }
}

// Stops the process where a crash would hurt most: the new file is complete, not yet renamed.
class StopBeforeRename : public pmshapi::FileOps {
 public:
  int Rename(const char*, const char*) override { _exit(42); }
};

TEST_F(ProfileTest, CrashBeforeRenameLeavesTheOldProfile) {
  ASSERT_TRUE(Write("App", "key", "old"));
  const std::string before = ReadFile(Ini());
  StopBeforeRename stop;
  ASSERT_EQ(InChild([&] { return SetSettings(Ini(), "new", stop) ? 0 : 1; }), 42);

  EXPECT_EQ(ReadFile(Ini()), before);
  std::size_t temps = 0;
  for (const std::string& name : Listing()) {
    if (name.starts_with("user.ini.tmp-")) {
      ++temps;
      EXPECT_NE(ReadFile(dir_ + "/" + name).find("= 6e 65 77"), std::string::npos);  // "new"
    }
  }
  EXPECT_EQ(temps, 1u);
  EXPECT_EQ(Query("App", "key"), "old");

  // The next write clears what the killed one left, and builds on the old profile, never on
  // the half-finished one.
  EXPECT_TRUE(Write("App", "other", "later"));
  EXPECT_EQ(Listing(), (std::set<std::string>{"user.ini", "user.ini.lock"}));
  EXPECT_EQ(Query("App", "key"), "old");
  EXPECT_EQ(Query("App", "other"), "later");
}

TEST_F(ProfileTest, StaleTemporaryCleanupSparesEverythingElse) {
  ASSERT_TRUE(Write("App", "key", "old"));
  const std::set<std::string> spared = {"user.ini.tmp-short", "user.ini.tmp-toolong7",
                                        "other.ini.tmp-abcdef", "user.ini.tmpXabcdef"};
  for (const std::string& name : spared) WriteFile(dir_ + "/" + name, "x");
  ASSERT_EQ(mkdir((dir_ + "/user.ini.tmp-folder").c_str(), 0700), 0);  // 6 characters, a folder
  WriteFile(dir_ + "/user.ini.tmp-Ab3xYz", "stale");
  ASSERT_TRUE(Write("App", "key", "new"));
  std::set<std::string> expected = spared;
  expected.insert({"user.ini", "user.ini.lock", "user.ini.tmp-folder"});
  EXPECT_EQ(Listing(), expected);
}

// Fails one step of the replace the way a full disk or a broken device would.
class FailingStep : public pmshapi::FileOps {
 public:
  enum Step { kWrite, kFsync, kRename };
  explicit FailingStep(Step step) : step_(step) {}
  ssize_t Write(int fd, const void* data, std::size_t size) override {
    if (step_ != kWrite) return FileOps::Write(fd, data, size);
    if (written_ == 0) return written_ = FileOps::Write(fd, data, size / 2);  // a short write
    errno = ENOSPC;
    return -1;
  }
  int Fsync(int fd) override {
    if (step_ != kFsync) return FileOps::Fsync(fd);
    errno = EIO;
    return -1;
  }
  int Rename(const char* from, const char* to) override {
    if (step_ != kRename) return FileOps::Rename(from, to);
    errno = EXDEV;
    return -1;
  }

 private:
  Step step_;
  ssize_t written_ = 0;
};

TEST_F(ProfileTest, FailedWriteStepKeepsTheOldFileAndRemovesTheTemporary) {
  const std::string big(100000, 'x');  // more than one write's worth
  for (auto step : {FailingStep::kWrite, FailingStep::kFsync, FailingStep::kRename}) {
    SCOPED_TRACE(step);
    std::filesystem::remove(Ini());
    FailingStep fail(step);
    EXPECT_FALSE(SetSettings(Ini(), big, fail));
    EXPECT_EQ(Listing(), (std::set<std::string>{"user.ini.lock"}));  // no new file either

    ASSERT_TRUE(Write("App", "key", "old"));
    const std::string before = ReadFile(Ini());
    EXPECT_FALSE(SetSettings(Ini(), big, fail));
    EXPECT_EQ(ReadFile(Ini()), before);
    EXPECT_EQ(Listing(), (std::set<std::string>{"user.ini", "user.ini.lock"}));
  }
}

TEST_F(ProfileTest, WritersInOtherProcessesAndThreadsKeepEveryEntry) {
  constexpr int kWriters = 3;
  constexpr int kKeysEach = 40;
  auto write_keys = [](int writer) {
    int failures = 0;
    for (int k = 0; k < kKeysEach; ++k) {
      const std::string key = "w" + std::to_string(writer) + "-k" + std::to_string(k);
      if (!Write("App", key, key)) ++failures;
    }
    return failures;
  };
  // Processes: all wait on one pipe and start when the parent closes it.
  int gate[2];
  ASSERT_EQ(pipe(gate), 0);
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    const pid_t pid = fork();
    if (pid == 0) {
      close(gate[1]);
      char c;
      while (read(gate[0], &c, 1) < 0 && errno == EINTR) {
      }
      _exit(write_keys(w));
    }
    ASSERT_GT(pid, 0);
    children.push_back(pid);
  }
  close(gate[0]);
  close(gate[1]);
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  // Threads of this process.
  std::vector<std::thread> threads;
  std::vector<int> failures(kWriters);
  for (int w = 0; w < kWriters; ++w) {
    threads.emplace_back([&, w] { failures[w] = write_keys(kWriters + w); });
  }
  for (std::thread& t : threads) t.join();
  for (int f : failures) EXPECT_EQ(f, 0);

  for (int w = 0; w < 2 * kWriters; ++w) {
    for (int k = 0; k < kKeysEach; ++k) {
      const std::string key = "w" + std::to_string(w) + "-k" + std::to_string(k);
      ASSERT_EQ(Query("App", key), key);
    }
  }
  EXPECT_EQ(Listing(), (std::set<std::string>{"user.ini", "user.ini.lock"}));
}

}  // namespace
