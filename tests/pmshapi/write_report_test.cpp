// write_report_test.cpp - what a profile write that stores nothing says about it, and whose
// the replaced file is afterwards.
//
// Each case builds a real situation on disk (a folder where the file should be, a file that
// does not parse, a dangling link, no permission), makes the write in a child process and
// reads Os2QueryProfileWrite there: FALSE from the write, the errno, one line naming the file,
// and the old file untouched. Permission cases need a user the permissions apply to: run as
// root, the child becomes the unprivileged user "nobody" (65534) first.
#include <os2.h>
#include <os2ext.h>

#include <cerrno>
#include <functional>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "profile_fixture.h"

namespace {

constexpr uid_t kNobody = 65534;

struct Attempt {
  bool ran = false;  // the child could take the unprivileged user
  BOOL stored = FALSE;
  ULONG writes = 0;  // writes the child made (the record it inherited counts the parent's)
  OS2PROFILEWRITE report{};
};

// Gives what root made in folder (and the folder) to nobody, then becomes nobody.
bool BecomeNobody(const std::string& folder) {
  if (lchown(folder.c_str(), kNobody, kNobody) != 0) return false;
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
    struct stat st {};
    if (lstat(e.path().c_str(), &st) == 0 && st.st_uid == 0)
      (void)lchown(e.path().c_str(), kNobody, kNobody);
  }
  return setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 && setuid(kNobody) == 0;
}

// Runs write in a child process (as nobody when unprivileged and this process is root) and
// brings back its result and the write report.
Attempt InChild(const std::string& folder, bool unprivileged, const std::function<BOOL()>& write) {
  int out[2];
  if (pipe(out) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(out[0]);
    Attempt a;
    a.ran = !unprivileged || geteuid() != 0 || BecomeNobody(folder);
    if (a.ran) {
      Os2QueryProfileWrite(&a.report);
      const ULONG inherited = a.report.cWrites;
      a.stored = write();
      Os2QueryProfileWrite(&a.report);
      a.writes = a.report.cWrites - inherited;
    }
    const bool sent = ::write(out[1], &a, sizeof a) == static_cast<ssize_t>(sizeof a);
    _exit(sent ? 0 : 1);
  }
  close(out[1]);
  Attempt a;
  const bool got = read(out[0], &a, sizeof a) == static_cast<ssize_t>(sizeof a);
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!got) ADD_FAILURE() << "the child sent nothing";
  return a;
}

class WriteReportTest : public ProfileTest {
 protected:
  static BOOL WriteSettings() {
    return PrfWriteProfileData(HINI_USERPROFILE, "App", "key", const_cast<char*>("new"), 3);
  }
};

TEST_F(WriteReportTest, AWriteThatStoresNothingSaysWhyAndNamesTheFile) {
  struct Row {
    const char* name;
    bool unprivileged;                 // the situation relies on permissions
    std::function<void()> make;        // builds the situation around the profile
    std::function<BOOL()> write;       // nullptr: WriteSettings
    int error;                         // expected lErrno
    std::function<std::string()> why;  // expected szReason
  };
  const std::string ini = Ini();
  const std::string old = "[App]\nkey = 6f 6c 64\n";
  auto old_profile = [&] { WriteFile(ini, old); };
  const Row rows[] = {
      {"the profile is a folder", false, [&] { ASSERT_EQ(mkdir(ini.c_str(), 0700), 0); }, nullptr,
       0, [&] { return ini + ": is a folder, not a profile file"; }},
      {"the profile is a FIFO", false, [&] { ASSERT_EQ(mkfifo(ini.c_str(), 0600), 0); }, nullptr, 0,
       [&] { return ini + ": is not a regular file"; }},
      {"a line that is no profile line", false,
       [&] { WriteFile(ini, "# mine\n[App]\nkey = 6f 6c 64\nthis is not a profile\n"); }, nullptr,
       0, [&] { return ini + ": cannot be read as a profile (line 4)"; }},
      {"a dangling symbolic link", false,
       [&] { std::filesystem::create_symlink("gone/target.ini", ini); }, nullptr, ENOENT,
       [&] { return ini + ": is a symbolic link to gone/target.ini, which does not exist"; }},
      {"a file its owner made read-only", true,
       [&] {
         old_profile();
         ASSERT_EQ(chmod(ini.c_str(), 0400), 0);
       },
       nullptr, EACCES, [&] { return ini + ": the file cannot be changed: Permission denied"; }},
      {"a file nobody may read", true,
       [&] {
         old_profile();
         ASSERT_EQ(chmod(ini.c_str(), 0200), 0);
       },
       nullptr, EACCES, [&] { return ini + ": cannot be opened: Permission denied"; }},
      {"a folder nobody may write", true,
       [&] {
         old_profile();
         WriteFile(ini + ".lock", "");
         ASSERT_EQ(chmod(dir_.c_str(), 0500), 0);
       },
       nullptr, EACCES,
       [&] { return ini + ": cannot create a new file in " + dir_ + ": Permission denied"; }},
      {"a deletion from a file that does not parse", false, [&] { WriteFile(ini, "[App]\nkey\n"); },
       [] { return PrfWriteProfileString(HINI_USERPROFILE, "App", "key", nullptr); }, 0,
       [&] { return ini + ": cannot be read as a profile (line 2)"; }},
      {"another handle than the user profile", false, [] {},
       [] { return PrfWriteProfileData(42, "App", "key", const_cast<char*>("new"), 3); }, 0,
       [] { return std::string("only the user profile can be written"); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::filesystem::remove_all(dir_);
    ASSERT_TRUE(std::filesystem::create_directory(dir_));
    row.make();
    const std::string before = std::filesystem::is_regular_file(ini) ? ReadFile(ini) : "";
    const std::set<std::string> listing = Listing();
    const Attempt a =
        InChild(dir_, row.unprivileged, row.write ? row.write : std::function(WriteSettings));
    ASSERT_TRUE(a.ran) << "could not become nobody";
    EXPECT_FALSE(a.stored);
    EXPECT_EQ(a.writes, 1u);
    EXPECT_FALSE(a.report.fLastOk);
    EXPECT_EQ(a.report.lErrno, row.error);
    EXPECT_EQ(std::string(a.report.szReason), row.why());
    chmod(dir_.c_str(), 0700);
    if (!before.empty()) {
      EXPECT_EQ(ReadFile(ini), before) << "the old file, byte for byte";
    }
    std::set<std::string> after = Listing();
    after.erase("user.ini.lock");
    std::set<std::string> expected = listing;
    expected.erase("user.ini.lock");
    EXPECT_EQ(after, expected) << "nothing new beside the profile";
  }
}

TEST_F(WriteReportTest, ReportFollowsTheLastWriteAndCountsEveryOne) {
  const Attempt a = InChild(dir_, false, [&]() -> BOOL {
    WriteFile(Ini(), "garbage\n");
    if (WriteSettings()) return FALSE;
    std::filesystem::remove(Ini());
    return WriteSettings();
  });
  EXPECT_TRUE(a.stored);
  EXPECT_EQ(a.writes, 2u);
  EXPECT_TRUE(a.report.fLastOk);
  EXPECT_EQ(a.report.lErrno, 0);
  EXPECT_STREQ(a.report.szReason, "");
  EXPECT_FALSE(Os2QueryProfileWrite(nullptr));

  // A reason longer than the record is cut whole characters short, and still ends.
  std::string accents;
  for (int i = 0; i < 75; ++i) accents += "\xc3\xa9";
  const std::string deep = dir_ + "/" + accents + "/" + accents;
  const Attempt cut = InChild(dir_, false, [&] {
    setenv("USER_INI", (deep + "/user.ini").c_str(), 1);
    return WriteSettings();
  });
  EXPECT_FALSE(cut.stored);
  const std::string reason(cut.report.szReason);
  EXPECT_LE(reason.size(), 511u);
  EXPECT_GE(reason.size(), 508u);
  EXPECT_TRUE(reason.starts_with(deep + "/user.ini: the folder"));
  EXPECT_EQ(reason.back(), '\xa9') << "ends with a whole character";
}

struct stat StatOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return st;
}

TEST_F(WriteReportTest, AReplacedFileKeepsItsOwnerAndGroup) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give files to another user";
  // Root changing another user's profile: the new file is still theirs, and private.
  ASSERT_TRUE(Write("App", "key", "old"));
  ASSERT_EQ(chown(Ini().c_str(), 12345, 23456), 0);
  ASSERT_EQ(chmod(Ini().c_str(), 0644), 0);
  ASSERT_TRUE(Write("App", "key", "new"));
  struct stat st = StatOf(Ini());
  EXPECT_EQ(st.st_uid, 12345u);
  EXPECT_EQ(st.st_gid, 23456u);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(Query("App", "key"), "new");

  // Root creating the profile in another user's folder leaves the file and its lock to them.
  const std::string theirs = dir_ + "/theirs";
  ASSERT_EQ(mkdir(theirs.c_str(), 0700), 0);
  ASSERT_EQ(chown(theirs.c_str(), 12345, 23456), 0);
  setenv("USER_INI", (theirs + "/user.ini").c_str(), 1);
  ASSERT_TRUE(Write("App", "key", "v"));
  for (const char* name : {"/user.ini", "/user.ini.lock"}) {
    SCOPED_TRACE(name);
    st = StatOf(theirs + name);
    EXPECT_EQ(st.st_uid, 12345u);
    EXPECT_EQ(st.st_gid, 23456u);
  }

  // Anyone else would take the file from its owner by replacing it: the write fails instead.
  const std::string shared = theirs + "/user.ini";
  ASSERT_EQ(chmod(shared.c_str(), 0666), 0);
  ASSERT_EQ(chmod((shared + ".lock").c_str(), 0666), 0);
  ASSERT_EQ(chown(theirs.c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(chmod(dir_.c_str(), 0711), 0);  // nobody may pass through to theirs
  const std::string before = ReadFile(shared);
  const Attempt a = InChild(theirs, true, WriteSettings);
  ASSERT_TRUE(a.ran);
  EXPECT_FALSE(a.stored);
  EXPECT_EQ(a.report.lErrno, EPERM);
  EXPECT_EQ(std::string(a.report.szReason),
            shared + ": cannot keep the file's owner (user 12345): Operation not permitted");
  EXPECT_EQ(ReadFile(shared), before);
  EXPECT_EQ(StatOf(shared).st_uid, 12345u);
}

}  // namespace
