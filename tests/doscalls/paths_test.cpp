// paths_test.cpp - the mapping between platform names and Linux names, in both directions.
//
// One table drives Os2PathToLinux and Os2PathFromLinux against real working directories in a
// temporary tree; the length limit and buffer sizes are checked at their exact edges, with a
// sentinel proving that nothing is written on failure.
#include "path_fixture.h"

#include <cstring>

namespace pathtest {
namespace {

// Checks name mapping under many settings of OS2_DRIVES and the working directory, both of which
// belong to the process and are therefore set before the calls that depend on them. Each table row
// is expanded and sent through one mapping function or both; in a kBoth row the input of one
// direction is the expected result of the other. Further tests cover length and buffer limits,
// then DosQueryCurrentDir and DosQueryCurrentDisk, which work out drive and directory from the
// same settings.
enum Way { kToLinux, kFromLinux, kBoth };

struct MapRow {
  Way way;
  const char* drives;  // OS2_DRIVES pattern; kStandard is the table's usual setting
  // A pattern too. The folder must exist, since ChangeDir throws otherwise; the names being mapped
  // need not exist.
  const char* cwd;
  const char* os2;         // input of kToLinux, expected result of kFromLinux
  const char* linux_name;  // expected result of kToLinux, input of kFromLinux
  // Expected from both directions in a kBoth row. Rows with an error have nullptr as their
  // expected name.
  APIRET rc;
};

// The small e is deliberate input: rows naming E: must still find it. C: is not listed and so
// remains the Linux root.
constexpr const char* kStandard = "D:={T}/data;e:={T}/usb";

// A name without a drive belongs to the drive of the working directory: \home\ann means /home/ann
// from "/", but {T}/data/home/ann from within D:. Surplus ".." steps stop at the drive's root, so
// ..\..\..\x from D:\files is D:\x. Going back, the deepest mapped folder gives the drive, and it
// must match whole components: {T}/database is not inside {T}/data and falls to C:. Where B: and
// D: share a folder, B: is reported.
const MapRow kMapRows[] = {
    {kBoth, kStandard, "/", "C:\\home\\ann\\up.txt", "/home/ann/up.txt", NO_ERROR},
    {kToLinux, kStandard, "/", "c:\\home\\ann", "/home/ann", NO_ERROR},
    {kToLinux, kStandard, "/", "\\home\\ann", "/home/ann", NO_ERROR},
    {kToLinux, kStandard, "{T}/data/files", "\\home\\ann", "{T}/data/home/ann", NO_ERROR},
    {kToLinux, kStandard, "{T}/data/files", "notes.txt", "{T}/data/files/notes.txt", NO_ERROR},
    {kToLinux, kStandard, "{T}", "D:files", "{T}/data/files", NO_ERROR},
    {kToLinux, kStandard, "{T}/data/files", "d:up", "{T}/data/files/up", NO_ERROR},
    {kToLinux, kStandard, "{T}/data/files", "..\\..\\..\\x", "{T}/data/x", NO_ERROR},
    {kToLinux, kStandard, "{T}", "E:\\..", "{T}/usb", NO_ERROR},
    {kToLinux, kStandard, "{T}", "C:\\a\\.\\b\\..\\c", "/a/c", NO_ERROR},
    {kToLinux, kStandard, "{T}", "C:\\\\a//b\\\\\\c\\.", "/a/b/c", NO_ERROR},
    {kToLinux, kStandard, "{T}", ".", "{T}", NO_ERROR},
    {kToLinux, kStandard, "{T}", "C:", "{T}", NO_ERROR},
    {kToLinux, kStandard, "{T}", "C:\\", "/", NO_ERROR},
    {kToLinux, kStandard, "{T}", "C:\\dir\\", "/dir/", NO_ERROR},
    {kToLinux, kStandard, "{T}", "Q:\\x", nullptr, ERROR_PATH_NOT_FOUND},
    {kToLinux, kStandard, "{T}", "1:\\x", nullptr, ERROR_INVALID_NAME},
    {kToLinux, kStandard, "{T}", "", nullptr, ERROR_INVALID_NAME},
    {kToLinux, kStandard, "{T}", "\\\\server\\share", nullptr, ERROR_PATH_NOT_FOUND},
    {kBoth, kStandard, "{T}", "D:\\x\\y", "{T}/data/x/y", NO_ERROR},
    {kBoth, kStandard, "{T}", "D:\\", "{T}/data", NO_ERROR},
    {kFromLinux, kStandard, "{T}", "{t}\\database", "{T}/database", NO_ERROR},
    {kFromLinux, kStandard, "{T}/data", "D:\\up", "files/../up", NO_ERROR},
    {kFromLinux, kStandard, "{T}", "C:\\home\\ann", "/home//ann/./", NO_ERROR},
    {kFromLinux, kStandard, "{T}", nullptr, "/home/a\\b", ERROR_INVALID_NAME},
    {kFromLinux, kStandard, "{T}", nullptr, "", ERROR_INVALID_NAME},
    {kFromLinux, "D:={T}/data;B:={T}/data", "{T}", "B:\\x", "{T}/data/x", NO_ERROR},
    // C: somewhere else: the rest of Linux lies outside every drive.
    {kBoth, "C:={T}/c", "{T}/c", "C:\\x", "{T}/c/x", NO_ERROR},
    {kFromLinux, "C:={T}/c", "{T}/c", nullptr, "/etc", ERROR_PATH_NOT_FOUND},
    {kToLinux, "C:={T}/c", "{T}", "x", nullptr, ERROR_PATH_NOT_FOUND},
    {kToLinux, "C:={T}/c", "{T}", "C:x", "{T}/c/x", NO_ERROR},
    {kToLinux, "C:=", "{T}", "C:\\x", nullptr, ERROR_PATH_NOT_FOUND},
    // Relative and malformed entries are ignored, good ones still count.
    {kToLinux, "D:=rel;junk;F:={T}/usb/;", "{T}", "D:\\x", nullptr, ERROR_PATH_NOT_FOUND},
    {kToLinux, "D:=rel;junk;F:={T}/usb/;", "{T}", "F:\\x", "{T}/usb/x", NO_ERROR},
};

class PathMapTest : public PathTest {
 protected:
  void SetUp() override {
    PathTest::SetUp();
    // These folders stand behind the mapped drives and also serve as working directories, so they
    // have to be real.
    MakeDir("data/files");
    MakeDir("usb");
    MakeDir("c");
  }
};

TEST_F(PathMapTest, MapsBothWays) {
  for (const MapRow& row : kMapRows) {
    // Picks the input of the row's direction, because os2 is nullptr in some kFromLinux rows and a
    // string cannot be built from that.
    SCOPED_TRACE(std::string(row.way == kFromLinux ? row.linux_name : row.os2) + " in " + row.cwd +
                 " with " + (row.drives ? row.drives : "-"));
    UseDrives(row.drives);
    ChangeDir(row.cwd);
    char out[PATH_MAX];
    if (row.way != kFromLinux) {
      APIRET rc = Os2PathToLinux(Expand(row.os2).c_str(), out, sizeof out);
      EXPECT_EQ(rc, row.rc);
      // The check for nullptr matters when a call succeeds although its row expects an error:
      // there is then no name to expand.
      if (rc == NO_ERROR && row.linux_name) {
        EXPECT_EQ(std::string(out), Expand(row.linux_name));
      }
    }
    if (row.way != kToLinux) {
      APIRET rc = Os2PathFromLinux(Expand(row.linux_name).c_str(), out, sizeof out);
      EXPECT_EQ(rc, row.rc);
      if (rc == NO_ERROR && row.os2) {
        EXPECT_EQ(std::string(out), Expand(row.os2));
      }
    }
  }
}

TEST_F(PathMapTest, NamesStopAt259Characters) {
  const std::string a200(200, 'a');
  // The first name has 3 + 200 + 1 + 55 = 259 characters, the longest accepted. The last also has
  // 259, so it is its component of 256 characters that is refused.
  struct {
    std::string os2;
    APIRET rc;
  } rows[] = {
      {"C:\\" + a200 + "\\" + std::string(55, 'b'), NO_ERROR},  // 259 characters
      {"C:\\" + a200 + "\\" + std::string(56, 'b'), ERROR_FILENAME_EXCED_RANGE},
      {"C:\\" + std::string(256, 'b'), ERROR_FILENAME_EXCED_RANGE},  // one component too long
  };
  char out[PATH_MAX];
  for (const auto& row : rows) {
    SCOPED_TRACE(row.os2.size());
    // Without "C:" the Linux name is two characters shorter, yet the same result is expected: the
    // limit applies to the platform's form of the name in both directions.
    std::string linux_name = row.os2.substr(2);
    for (char& c : linux_name) c = c == '\\' ? '/' : c;
    EXPECT_EQ(Os2PathToLinux(row.os2.c_str(), out, sizeof out), row.rc);
    EXPECT_EQ(Os2PathFromLinux(linux_name.c_str(), out, sizeof out), row.rc);
  }

  // A short relative name below a deep working directory: the full name is what counts.
  MakeDir(a200);
  ChangeDir(("{T}/" + a200).c_str());
  // Length of the working directory as the platform writes it, with C: in front. A root_ of 26
  // characters gives 29 for "{t}\" and 229 in all.
  const std::size_t cwd_length = Expand("{t}\\").size() + a200.size();
  // Keeps the unsigned subtraction below from wrapping round when the temporary folder has a very
  // long name.
  ASSERT_LT(cwd_length, 250u);
  // The 1 is the backslash between directory and name: with 229 there are 29 characters left, and
  // 229 + 1 + 29 = 259.
  const std::string fits(259 - cwd_length - 1, 'x');
  EXPECT_EQ(Os2PathToLinux(fits.c_str(), out, sizeof out), NO_ERROR);
  EXPECT_EQ(Os2PathToLinux((fits + "x").c_str(), out, sizeof out), ERROR_FILENAME_EXCED_RANGE);
  EXPECT_EQ(Os2PathFromLinux((fits + "x").c_str(), out, sizeof out), ERROR_FILENAME_EXCED_RANGE);
}

TEST_F(PathMapTest, SmallBuffersAreRefusedAndLeftAlone) {
  struct {
    bool to_linux;
    const char* input;
    std::size_t length;  // of the result
  } rows[] = {{true, "C:\\home\\ann", 9}, {false, "/home/ann", 11}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.input);
    // Gives both directions the same signature, so that one sequence of checks serves either row.
    auto call = [&](char* out, ULONG cb) {
      return row.to_linux ? Os2PathToLinux(row.input, out, cb)
                          : Os2PathFromLinux(row.input, out, cb);
    };
    char out[32];
    std::memset(out, '#', sizeof out);
    // A size equal to the length leaves no room for the terminator: /home/ann has 9 characters, so
    // 9 bytes fail and 10 are enough.
    EXPECT_EQ(call(out, static_cast<ULONG>(row.length)), ERROR_BUFFER_OVERFLOW);
    EXPECT_EQ(std::string(out, sizeof out), std::string(sizeof out, '#'));
    EXPECT_EQ(call(out, 0), ERROR_BUFFER_OVERFLOW);
    EXPECT_EQ(call(out, static_cast<ULONG>(row.length + 1)), NO_ERROR);
    EXPECT_EQ(std::strlen(out), row.length);
    // 32 bytes would be plenty, so the null pointer alone must cause the error.
    EXPECT_EQ(call(nullptr, 32), ERROR_INVALID_PARAMETER);
  }
  char out[8];
  EXPECT_EQ(Os2PathToLinux(nullptr, out, sizeof out), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(Os2PathFromLinux(nullptr, out, sizeof out), ERROR_INVALID_PARAMETER);
}

// disknum counts from 1 for A:, so C: is 3 and D: is 4, while 0 means the current drive. The
// expected dir has neither drive nor leading backslash and is empty at a drive's root.
struct CurrentDirRow {
  const char* cwd;
  ULONG disknum;
  APIRET rc;
  const char* dir;
};

TEST_F(PathMapTest, CurrentDirectoryPerDrive) {
  UseDrives(kStandard);
  // Drive 2 is B:, which is not mapped, and 27 lies past Z:.
  const CurrentDirRow rows[] = {
      {"{T}/data/files", 0, NO_ERROR, "files"},
      {"{T}/data/files", 4, NO_ERROR, "files"},
      {"{T}/data/files", 3, NO_ERROR, ""},  // C: is not current: its root
      {"{T}/data", 0, NO_ERROR, ""},
      {"{T}/usb", 5, NO_ERROR, ""},
      {"{T}", 0, NO_ERROR, "{t}"},  // without "C:\", see below
      {"{T}", 2, ERROR_INVALID_DRIVE, nullptr},
      {"{T}", 27, ERROR_INVALID_DRIVE, nullptr},
  };
  for (const CurrentDirRow& row : rows) {
    SCOPED_TRACE(std::string(row.cwd) + " drive " + std::to_string(row.disknum));
    ChangeDir(row.cwd);
    BYTE buffer[CCHMAXPATH];
    // Set again for each row, because the call may store a size here, as the next test shows.
    ULONG cb = sizeof buffer;
    ASSERT_EQ(DosQueryCurrentDir(row.disknum, buffer, &cb), row.rc);
    // Must come before Expand, since dir is nullptr in the rows that expect an error.
    if (row.rc != NO_ERROR) continue;
    std::string expected = Expand(row.dir);
    if (expected.starts_with("C:\\")) expected.erase(0, 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer)), expected);
  }
}

TEST_F(PathMapTest, CurrentDirectoryBufferTooSmall) {
  UseDrives(kStandard);
  ChangeDir("{T}/data/files");
  BYTE buffer[8];
  std::memset(buffer, '#', sizeof buffer);
  // Exactly the length of "files", one byte short of what its terminator needs. The failed call
  // replaces it with 6, and the second call succeeds with that value.
  ULONG cb = 5;
  EXPECT_EQ(DosQueryCurrentDir(0, buffer, &cb), ERROR_BUFFER_OVERFLOW);
  EXPECT_EQ(cb, 6u);
  EXPECT_EQ(buffer[0], '#');
  EXPECT_EQ(DosQueryCurrentDir(0, buffer, &cb), NO_ERROR);
  EXPECT_STREQ(reinterpret_cast<char*>(buffer), "files");
  EXPECT_EQ(DosQueryCurrentDir(0, buffer, nullptr), ERROR_INVALID_PARAMETER);
}

TEST_F(PathMapTest, CurrentDisk) {
  // Bit 0 of logical stands for A:, so C:, D: and E: set bits 2, 3 and 4, which is 0b11100. disk
  // counts from 1, so Z: is number 26 but bit 25.
  struct {
    const char* drives;
    const char* cwd;
    APIRET rc;
    ULONG disk;
    ULONG logical;
  } rows[] = {
      {kStandard, "{T}/data/files", NO_ERROR, 4, 0b11100},
      {kStandard, "{T}", NO_ERROR, 3, 0b11100},
      {nullptr, "{T}", NO_ERROR, 3, 0b100},
      {"C:={T}/c;Z:={T}/usb", "{T}/usb", NO_ERROR, 26, (1u << 25) | 0b100},
      {"C:={T}/c", "{T}", ERROR_PATH_NOT_FOUND, 0, 0b100},  // outside every drive
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.cwd);
    UseDrives(row.drives);
    ChangeDir(row.cwd);
    // 99 matches no row, so a value the call fails to store is noticed. That includes the last
    // row, where disk must become 0 and logical must be filled in despite the error.
    ULONG disk = 99, logical = 99;
    EXPECT_EQ(DosQueryCurrentDisk(&disk, &logical), row.rc);
    EXPECT_EQ(disk, row.disk);
    EXPECT_EQ(logical, row.logical);
  }
  ULONG disk = 0;
  EXPECT_EQ(DosQueryCurrentDisk(&disk, nullptr), ERROR_INVALID_PARAMETER);
}

}  // namespace
}  // namespace pathtest
