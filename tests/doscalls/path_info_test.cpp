// path_info_test.cpp - DosQueryPathInfo on real files and folders in a temporary drive.
//
// The tree is mapped as drive X: through OS2_DRIVES. Attributes, sizes, the packed dates and
// every error code are checked against what Linux says of the same files; rows that depend on
// permissions run only when the test is not root, since root may write and search anything.
#include "path_fixture.h"

#include <climits>
#include <cstring>
#include <ctime>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>

namespace pathtest {
namespace {

// Checks what DosQueryPathInfo reports for names in a small tree that the fixture builds anew for
// each test, with the working directory inside it so that relative names work too. Table rows go
// through CheckRows, which also asks stat for the allocated size; the tests of dates and of a huge
// file prepare one file first and then query it through Standard. DateNumber turns a packed date
// into one number, 2024-12-31 into 20241231, so that a later day compares as larger.
int DateNumber(FDATE d) { return (1980 + d.year) * 10000 + d.month * 100 + d.day; }

class PathInfoTest : public PathTest {
 protected:
  void SetUp() override {
    // Runs first because it sets root_ and saves the working directory and OS2_DRIVES, which the
    // lines below build on and change.
    PathTest::SetUp();
    MakeDir("x/folder");
    MakeDir("x/locked");
    MakeFile("x/file.txt", 1234);
    MakeFile("x/.hidden", 3);
    MakeFile("x/ro.txt", 5);
    MakeFile("x/folder/inner.txt", 7);
    MakeFile("x/locked/inner", 1);
    // The target x/gone is not created, so the link exists but following it fails; the table
    // expects ERROR_FILE_NOT_FOUND for it.
    fs::create_symlink(root_ + "/x/gone", root_ + "/x/dangling");
    fs::permissions(root_ + "/x/ro.txt", fs::perms::owner_read | fs::perms::group_read);
    // Comes after the files are made, since a user other than root could not create locked/inner
    // once the folder has no permissions.
    fs::permissions(root_ + "/x/locked", fs::perms::none);
    UseDrives("X:={T}/x");
    ChangeDir("{T}/x");
  }

  static APIRET Standard(const std::string& name, FILESTATUS3& info) {
    return DosQueryPathInfo(name.c_str(), FIL_STANDARD, &info, sizeof info);
  }
};

// In rows that expect an error, attributes and size are mere fillers: CheckRows leaves them
// uncompared.
struct InfoRow {
  const char* name;
  APIRET rc;
  ULONG attributes;
  ULONG size;
};

void CheckRows(const InfoRow* begin, const InfoRow* end) {
  for (const InfoRow* row = begin; row != end; ++row) {
    SCOPED_TRACE(row->name);
    FILESTATUS3 info;
    // The fill pattern makes a field that the call leaves unwritten show up as a wrong value
    // instead of passing by chance.
    std::memset(&info, 0xA5, sizeof info);
    ASSERT_EQ(DosQueryPathInfo(row->name, FIL_STANDARD, &info, sizeof info), row->rc);
    if (row->rc != NO_ERROR) continue;
    EXPECT_EQ(info.attrFile, row->attributes);
    EXPECT_EQ(info.cbFile, row->size);
    char linux_name[PATH_MAX];
    // Relative names are resolved here against the same working directory as in the query, so stat
    // looks at the same file.
    ASSERT_EQ(Os2PathToLinux(row->name, linux_name, sizeof linux_name), NO_ERROR);
    struct stat st;
    ASSERT_EQ(stat(linux_name, &st), 0);
    // st_blocks counts units of 512 bytes whatever the block size of the file system: 8 blocks
    // give 4096. Folders are expected to report 0.
    EXPECT_EQ(info.cbFileAlloc, S_ISDIR(st.st_mode) ? 0 : ULONG(st.st_blocks) * 512);
  }
}

TEST_F(PathInfoTest, StandardInformation) {
  // A missing last component gives ERROR_FILE_NOT_FOUND; a missing folder before it, or a file
  // used as a folder, gives ERROR_PATH_NOT_FOUND. A closing backslash asks for a folder, so it is
  // accepted after folder but not after file.txt.
  const InfoRow rows[] = {
      {"X:\\file.txt", NO_ERROR, FILE_ARCHIVED, 1234},
      {"x:\\folder", NO_ERROR, FILE_DIRECTORY, 0},
      {"X:\\folder\\", NO_ERROR, FILE_DIRECTORY, 0},
      {"X:\\", NO_ERROR, FILE_DIRECTORY, 0},
      {"X:\\.hidden", NO_ERROR, FILE_HIDDEN | FILE_ARCHIVED, 3},
      {"folder\\inner.txt", NO_ERROR, FILE_ARCHIVED, 7},
      {"X:folder/../file.txt", NO_ERROR, FILE_ARCHIVED, 1234},
      {"X:\\FILE.TXT", ERROR_FILE_NOT_FOUND, 0, 0},  // Linux names keep their case
      {"X:\\missing", ERROR_FILE_NOT_FOUND, 0, 0},
      {"X:\\dangling", ERROR_FILE_NOT_FOUND, 0, 0},
      {"X:\\missing\\inner", ERROR_PATH_NOT_FOUND, 0, 0},
      {"X:\\file.txt\\inner", ERROR_PATH_NOT_FOUND, 0, 0},
      {"X:\\file.txt\\", ERROR_PATH_NOT_FOUND, 0, 0},
      {"Q:\\file.txt", ERROR_PATH_NOT_FOUND, 0, 0},
      {"", ERROR_INVALID_NAME, 0, 0},
  };
  CheckRows(std::begin(rows), std::end(rows));
}

TEST_F(PathInfoTest, PermissionsWhenNotRoot) {
  if (geteuid() == 0) GTEST_SKIP() << "root may write and search everything: nothing to see";
  // SetUp left ro.txt without a write bit, hence FILE_READONLY; inner cannot be reached because
  // its folder lacks search permission.
  const InfoRow rows[] = {
      {"X:\\ro.txt", NO_ERROR, FILE_READONLY | FILE_ARCHIVED, 5},
      {"X:\\locked\\inner", ERROR_ACCESS_DENIED, 0, 0},
  };
  CheckRows(std::begin(rows), std::end(rows));
}

TEST_F(PathInfoTest, MissingDriveFolderIsPathNotFound) {
  // Replaces the whole variable, so X: is listed again. Y: points to a folder that does not exist,
  // and then even a name directly below its root is a missing path, unlike X:\missing.
  UseDrives("X:={T}/x;Y:={T}/nowhere");
  FILESTATUS3 info;
  EXPECT_EQ(Standard("Y:\\", info), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(Standard("Y:\\a", info), ERROR_PATH_NOT_FOUND);
}

TEST_F(PathInfoTest, PackedLocalDates) {
  // The first six numbers are the local time given to the file, the last six what the record must
  // hold. Seconds are stored in twos and rounded down: 7 becomes 3 and 59 becomes 29.
  struct {
    int year, month, day, hour, minute, second;
    int packed_year, packed_month, packed_day, packed_hour, packed_minute, packed_twosecs;
  } rows[] = {
      {2001, 2, 3, 4, 5, 7, 2001, 2, 3, 4, 5, 3},
      {2024, 12, 31, 23, 59, 59, 2024, 12, 31, 23, 59, 29},
      {1975, 6, 1, 12, 0, 0, 1980, 1, 1, 0, 0, 0},  // before the packed year 0
  };
  const std::string file = root_ + "/x/file.txt";
  for (const auto& row : rows) {
    SCOPED_TRACE(row.year);
    tm local{};
    local.tm_year = row.year - 1900;
    local.tm_mon = row.month - 1;
    local.tm_mday = row.day;
    local.tm_hour = row.hour;
    local.tm_min = row.minute;
    local.tm_sec = row.second;
    // A negative value lets mktime find out whether daylight saving time applies, so summer and
    // winter rows both keep their local hour.
    local.tm_isdst = -1;
    const time_t when = mktime(&local);
    const timespec times[2] = {{when, 0}, {when, 0}};  // access, write
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);

    FILESTATUS3 info;
    ASSERT_EQ(Standard("X:\\file.txt", info), NO_ERROR);
    // Both stamps were set to the same moment, so one set of expectations serves the two pairs.
    for (auto [d, t] : {std::pair{info.fdateLastWrite, info.ftimeLastWrite},
                        std::pair{info.fdateLastAccess, info.ftimeLastAccess}}) {
      EXPECT_EQ(1980 + d.year, row.packed_year);
      EXPECT_EQ(d.month, row.packed_month);
      EXPECT_EQ(d.day, row.packed_day);
      EXPECT_EQ(t.hours, row.packed_hour);
      EXPECT_EQ(t.minutes, row.packed_minute);
      EXPECT_EQ(t.twosecs, row.packed_twosecs);
    }
    // Creation is the birth time or, without one, never later than the last write; either
    // way it lies between the last write and today.
    const time_t now = time(nullptr) + 86400;
    // The moment converted here is a day ahead, so the upper limit is tomorrow's date and leaves a
    // day of slack.
    tm today{};
    localtime_r(&now, &today);
    const int created = DateNumber(info.fdateCreation);
    EXPECT_GE(created, DateNumber(info.fdateLastWrite));
    EXPECT_LE(created, (today.tm_year + 1900) * 10000 + (today.tm_mon + 1) * 100 + today.tm_mday);
  }
}

TEST_F(PathInfoTest, SizesSaturateAbove4GiB) {
  const std::string file = root_ + "/x/huge.bin";
  const int fd = open(file.c_str(), O_CREAT | O_WRONLY | O_LARGEFILE, 0600);
  ASSERT_GE(fd, 0);
  const bool sized = ftruncate64(fd, 5LL << 30) == 0;  // sparse: takes no space
  close(fd);
  if (!sized) GTEST_SKIP() << "this file system cannot hold a 5 GiB sparse file";
  FILESTATUS3 info;
  ASSERT_EQ(Standard("X:\\huge.bin", info), NO_ERROR);
  // 5 GiB does not fit in 32 bits; keeping just the low bits would report 1 GiB, so the largest
  // value is expected instead.
  EXPECT_EQ(info.cbFile, 0xFFFFFFFFu);
  // The allocated size has to come from the blocks in use, which are few in a sparse file, and not
  // from the saturated length.
  EXPECT_LT(info.cbFileAlloc, 0xFFFFFFFFu);
}

TEST_F(PathInfoTest, FullyQualifiedNames) {
  ChangeDir("{T}/x/folder");
  // Names are resolved as text: slashes become backslashes, the drive letter becomes a capital,
  // and surplus ".." steps stop at the drive's root. C: is not in OS2_DRIVES here and still stands
  // for the Linux root.
  struct {
    const char* name;
    APIRET rc;
    const char* full;
  } rows[] = {
      {".", NO_ERROR, "X:\\folder"},
      {"..", NO_ERROR, "X:\\"},
      {"..\\..\\..", NO_ERROR, "X:\\"},
      {"new\\..\\none.txt", NO_ERROR, "X:\\folder\\none.txt"},  // need not exist
      {"\\top", NO_ERROR, "X:\\top"},
      {"x:sub", NO_ERROR, "X:\\folder\\sub"},
      {"c:/etc/./passwd", NO_ERROR, "C:\\etc\\passwd"},
      {"C:tmp", NO_ERROR, "C:\\tmp"},  // not the current drive: from its root
      {"Q:\\x", ERROR_PATH_NOT_FOUND, nullptr},
      {"", ERROR_INVALID_NAME, nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    char full[CCHMAXPATH];
    ASSERT_EQ(DosQueryPathInfo(row.name, FIL_QUERYFULLNAME, full, sizeof full), row.rc);
    if (row.rc == NO_ERROR) {
      EXPECT_STREQ(full, row.full);
    }
  }
}

// The way the file dialog's starting name is built: the current directory's full name, a
// backslash, the relative name; folders are recognised by FILE_DIRECTORY.
TEST_F(PathInfoTest, StartingNameOfAFileDialog) {
  struct {
    const char* relative;
    bool folder;
  } rows[] = {{"", true}, {"folder", true}, {"file.txt", false}, {"missing", false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.relative);
    char name[CCHMAXPATH] = "";
    DosQueryPathInfo(".", FIL_QUERYFULLNAME, name, sizeof name);
    // The current directory is the root of X:, whose full name already ends in a backslash, so the
    // query receives a doubled one, as in X:\\folder, and must accept it.
    std::strcat(name, "\\");
    std::strcat(name, row.relative);
    FILESTATUS3 info;
    // The return code is tested first because info is uninitialised until the call succeeds.
    const bool folder = DosQueryPathInfo(name, FIL_STANDARD, &info, sizeof info) == NO_ERROR &&
                        (info.attrFile & FILE_DIRECTORY) != 0;
    EXPECT_EQ(folder, row.folder) << name;
  }
}

TEST_F(PathInfoTest, BadCallsAndBuffers) {
  FILESTATUS3 info;
  char full[CCHMAXPATH];
  // The calls run while the table is being built, and each row keeps its result. The long name has
  // 3 + 200 + 1 + 56 = 260 characters with no component above 255, so it is the total that is
  // refused.
  struct {
    const char* what;
    APIRET got;
    APIRET expected;
  } rows[] = {
      {"null name", DosQueryPathInfo(nullptr, FIL_STANDARD, &info, sizeof info),
       ERROR_INVALID_PARAMETER},
      {"null buffer", DosQueryPathInfo("X:\\", FIL_STANDARD, nullptr, 24), ERROR_INVALID_PARAMETER},
      {"level 0", DosQueryPathInfo("X:\\", 0, &info, sizeof info), ERROR_INVALID_LEVEL},
      {"level 2", DosQueryPathInfo("X:\\", FIL_QUERYEASIZE, &info, sizeof info),
       ERROR_INVALID_LEVEL},
      {"level 3", DosQueryPathInfo("X:\\", FIL_QUERYEASFROMLIST, &info, sizeof info),
       ERROR_INVALID_LEVEL},
      {"level 4", DosQueryPathInfo("X:\\", 4, full, sizeof full), ERROR_INVALID_LEVEL},
      {"23 bytes", DosQueryPathInfo("X:\\", FIL_STANDARD, &info, 23), ERROR_BUFFER_OVERFLOW},
      {"260 characters",
       DosQueryPathInfo(("X:\\" + std::string(200, 'a') + "\\" + std::string(56, 'b')).c_str(),
                        FIL_STANDARD, &info, sizeof info),
       ERROR_FILENAME_EXCED_RANGE},
  };
  for (const auto& row : rows) EXPECT_EQ(row.got, row.expected) << row.what;

  // Exactly the record is written, however large the buffer; nothing when the name is longer.
  unsigned char big[64];
  std::memset(big, '#', sizeof big);
  ASSERT_EQ(DosQueryPathInfo("X:\\file.txt", FIL_STANDARD, big, sizeof big), NO_ERROR);
  EXPECT_EQ(big[sizeof(FILESTATUS3)], '#');
  std::memset(big, '#', sizeof big);
  // X:\folder has 9 characters and needs 10 bytes with its terminator, so 9 is the largest size
  // that must fail.
  ASSERT_EQ(DosQueryPathInfo("X:\\folder", FIL_QUERYFULLNAME, big, 9), ERROR_BUFFER_OVERFLOW);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(big), sizeof big), std::string(sizeof big, '#'));
  ASSERT_EQ(DosQueryPathInfo("X:\\folder", FIL_QUERYFULLNAME, big, 10), NO_ERROR);
  EXPECT_STREQ(reinterpret_cast<char*>(big), "X:\\folder");
}

}  // namespace
}  // namespace pathtest
