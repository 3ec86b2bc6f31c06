// prf_test.cpp - the Prf* calls against a real profile file in a temporary folder.
//
// Round trips of awkward names and bytes, buffers smaller and larger than the value (with
// guard bytes behind them), missing entries, deletion, order, strings, and a file that does not
// parse, which must stay untouched.
#include <os2.h>

#include <vector>

#include <gtest/gtest.h>

#include "profile_fixture.h"

namespace {

// AllBytes(1) is the longest run that can serve as a name, since names travel as C strings and end
// at the first NUL; values carry a length and can use AllBytes(0). The counter is wider than a
// byte so that it can reach 256 and end the loop.
std::string AllBytes(std::size_t from) {
  std::string s;
  for (std::size_t b = from; b < 256; ++b) s += static_cast<char>(b);
  return s;
}

// The step 7 is odd, so the bytes run through all 256 values before repeating (3, 10, 17, ...). A
// lost or shifted byte in a large value therefore shows up in the comparison.
std::string Pattern(std::size_t size) {
  std::string s(size, '\0');
  for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>(i * 7 + 3);
  return s;
}

// The length is given because the block holds NUL bytes; without it the string would end after the
// first byte.
const std::string kSettings("\x14\0\0\0\x01\0\0\0\0\0\0\0", 12);

TEST_F(ProfileTest, RoundTripsAwkwardNamesAndValues) {
  struct Row {
    const char* label;
    std::string app;
    std::string key;
    std::string value;
  };
  // The UTF-8 name is split into two literals because a hex escape takes in every hex digit after
  // it, and the "e" would become part of \x9f.
  const Row rows[] = {
      {"settings block", "Mirravane PIPs", "Ascii by T.Wendlow", kSettings},
      {"empty value", "Empty", "nothing", ""},
      {"NUL bytes only", "Empty", "nuls", std::string(3, '\0')},
      {"every byte value", "Bytes", "all", AllBytes(0)},
      {"4 KiB value", "Bytes", "big", Pattern(4096)},
      {"leading and trailing blanks", " lead", "trail ", "\x01"},
      {"only blanks", "  ", " ", "\x02"},
      {"equals and brackets", "[x]=y", "a=b]c[", "\x03"},
      {"comment characters first", "#hash", ";semi", "\x04"},
      {"backslashes and escape look-alikes", "back\\slash\\", "\\x41\\]\\", "\x05"},
      {"control bytes", "\x01\t\n\r\x1b\x7f", "\n", "\x06"},
      {"UTF-8",
       "Gr\xc3\xbc\xc3\x9f"
       "e \xe2\x98\x83",
       "\xf0\x9d\x84\x9e clef", "\x07"},
      {"invalid UTF-8 and C1", "\xff\xc0\x80\xed\xa0\x80", "\xc2\x85\xe2\x82", "\x08"},
      {"every non-NUL byte in a name", AllBytes(1), AllBytes(1), AllBytes(0)},
  };
  // All rows are written before the first is read, so each entry must also survive the later
  // writes, including those to the same application.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_TRUE(Write(row.app, row.key, row.value));
  }
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(Query(row.app, row.key), row.value);
  }
  // The platform's own entry reads as a person would write it.
  EXPECT_NE(ReadFile(Ini()).find("\n[Mirravane PIPs]\n"
                                 "Ascii by T.Wendlow = 14 00 00 00 01 00 00 00 00 00 00 00\n"),
            std::string::npos);
}

TEST_F(ProfileTest, QueryCopiesAtMostTheBufferAndNeverBeyond) {
  ASSERT_TRUE(Write("App", "key", kSettings));
  ASSERT_TRUE(Write("App", "second", "x"));
  ASSERT_TRUE(Write("Other", "k", "y"));
  struct Row {
    const char* app;
    const char* key;
    ULONG capacity;
    std::string expected;  // the bytes copied
  };
  // A name list ends each name with a NUL and the list with one more: "key" takes 4 bytes,
  // "second" 7, the end 1, together 12. The explicit lengths keep the embedded NULs.
  const std::string keys("key\0second\0\0", 12);
  const std::string apps("App\0Other\0\0", 11);
  // A short buffer is still a success: capacity 5 on the key list gives "key", its NUL and "s".
  // With a null application the key plays no part and the application names are listed.
  const Row rows[] = {
      {"App", "key", 0, ""},
      {"App", "key", 1, kSettings.substr(0, 1)},
      {"App", "key", 4, kSettings.substr(0, 4)},
      {"App", "key", 12, kSettings},
      {"App", "key", 16, kSettings},
      {"App", nullptr, 5, keys.substr(0, 5)},
      {"App", nullptr, 64, keys},
      {nullptr, nullptr, 3, apps.substr(0, 3)},
      {nullptr, "ignored", 64, apps},
  };
  constexpr unsigned char kGuard = 0xA5;
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << (row.app ? row.app : "(null)") << "/"
                                      << (row.key ? row.key : "(null)") << " in " << row.capacity);
    // The 16 guard bytes also keep the buffer pointer non-null in the row with capacity 0.
    std::vector<unsigned char> buffer(row.capacity + 16, kGuard);
    // The length goes in as the capacity and comes back as the number of bytes copied.
    ULONG length = row.capacity;
    EXPECT_TRUE(PrfQueryProfileData(HINI_USERPROFILE, row.app, row.key, buffer.data(), &length));
    // This has to stop the test on a mismatch, because the next line uses length as an offset into
    // the buffer.
    ASSERT_EQ(length, row.expected.size());
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + length), row.expected);
    for (std::size_t i = row.capacity; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], kGuard) << i;
  }
  ULONG size = 0;
  EXPECT_TRUE(PrfQueryProfileSize(HINI_USERPROFILE, "App", nullptr, &size));
  EXPECT_EQ(size, keys.size());
}

TEST_F(ProfileTest, MissingEntriesAndBadArgumentsAreFalseWithCountZero) {
  struct Row {
    const char* label;
    HINI hini;
    const char* app;
    const char* key;
  };
  const Row rows[] = {
      {"missing application", HINI_USERPROFILE, "Nope", "key"},
      {"missing key", HINI_USERPROFILE, "App", "nope"},
      {"missing application list", HINI_USERPROFILE, "Nope", nullptr},
      {"empty application name", HINI_USERPROFILE, "", "key"},
      {"empty key name", HINI_USERPROFILE, "App", ""},
      {"system profile", HINI_SYSTEMPROFILE, "App", "key"},
      {"unknown handle", 0x1234, "App", "key"},
  };
  // The buffer and both counts start with values a failed query could not leave by chance: the
  // text must stay, while 8 and 99 must both become 0.
  auto expect_missing = [&](const Row& row) {
    SCOPED_TRACE(row.label);
    char buffer[8] = "unused";
    ULONG length = sizeof buffer;
    EXPECT_FALSE(PrfQueryProfileData(row.hini, row.app, row.key, buffer, &length));
    EXPECT_EQ(length, 0u);
    EXPECT_STREQ(buffer, "unused");
    ULONG size = 99;
    EXPECT_FALSE(PrfQueryProfileSize(row.hini, row.app, row.key, &size));
    EXPECT_EQ(size, 0u);
  };
  {
    // Queries before the first write must not create the profile file.
    SCOPED_TRACE("no file");
    expect_missing(rows[0]);
    expect_missing(Row{"application list without a file", HINI_USERPROFILE, nullptr, nullptr});
    EXPECT_FALSE(std::filesystem::exists(Ini()));
  }
  // From here App/key exists, so the rows for the system profile and the unknown handle can fail
  // only because of the handle.
  ASSERT_TRUE(Write("App", "key", "v"));
  for (const Row& row : rows) expect_missing(row);
  EXPECT_FALSE(PrfQueryProfileData(HINI_USERPROFILE, "App", "key", nullptr, nullptr));
  // The same names and handles are refused for writing, and HINI_PROFILE is the user profile.
  EXPECT_FALSE(PrfWriteProfileData(HINI_SYSTEMPROFILE, "App", "key", const_cast<char*>("x"), 1));
  EXPECT_FALSE(PrfWriteProfileData(HINI_USERPROFILE, "", "key", const_cast<char*>("x"), 1));
  // A null application lists names in a query but has no meaning in a write.
  EXPECT_FALSE(PrfWriteProfileData(HINI_USERPROFILE, nullptr, "key", const_cast<char*>("x"), 1));
  EXPECT_FALSE(PrfWriteProfileData(HINI_USERPROFILE, "App", "", const_cast<char*>("x"), 1));
  EXPECT_TRUE(PrfWriteProfileData(HINI_PROFILE, "App", "key", const_cast<char*>("w"), 1));
  EXPECT_EQ(Query("App", "key"), "w");
}

TEST_F(ProfileTest, DeletesKeysAndApplicationsAndKeepsOrder) {
  // The keys go in unsorted, so a store that sorted them would fail the list checks below.
  for (const char* key : {"c", "a", "b"}) ASSERT_TRUE(Write("First", key, key));
  ASSERT_TRUE(Write("Second", "only", "1"));
  ASSERT_TRUE(Write("Third", "k", "3"));
  ASSERT_TRUE(Write("First", "a", "changed"));  // keeps its place
  EXPECT_EQ(Query("First", nullptr), std::string("c\0a\0b\0\0", 7));
  EXPECT_EQ(Query("First", "a"), "changed");

  // Null data deletes the key, unlike an empty value, which is stored as an entry of its own.
  EXPECT_TRUE(PrfWriteProfileData(HINI_USERPROFILE, "First", "a", nullptr, 0));
  EXPECT_EQ(Query("First", "a"), std::nullopt);
  EXPECT_EQ(Query("First", nullptr), std::string("c\0b\0\0", 5));

  // This was the only key of "Second", so the application leaves the list with it.
  EXPECT_TRUE(PrfWriteProfileData(HINI_USERPROFILE, "Second", "only", nullptr, 0));
  EXPECT_EQ(Query(nullptr, nullptr), std::string("First\0Third\0\0", 13));

  // A null key deletes the application with all its remaining keys.
  EXPECT_TRUE(PrfWriteProfileData(HINI_USERPROFILE, "First", nullptr, nullptr, 0));
  EXPECT_EQ(Query(nullptr, nullptr), std::string("Third\0\0", 7));
  EXPECT_EQ(Query("First", "c"), std::nullopt);

  // Deleting what is not there changes nothing and is not an error.
  EXPECT_TRUE(PrfWriteProfileData(HINI_USERPROFILE, "Third", "nope", nullptr, 0));
  EXPECT_TRUE(PrfWriteProfileData(HINI_USERPROFILE, "Nope", nullptr, nullptr, 0));
  // A new application goes to the end of the list, which also shows that the two empty deletions
  // left the profile usable.
  ASSERT_TRUE(Write("Fourth", "k", "4"));
  EXPECT_EQ(Query(nullptr, nullptr), std::string("Third\0Fourth\0\0", 14));
}

TEST_F(ProfileTest, StringsAreStoredWithTheirTerminator) {
  ASSERT_TRUE(PrfWriteProfileString(HINI_USERPROFILE, "App", "delay", "250"));
  EXPECT_EQ(Query("App", "delay"), std::string("250\0", 4));

  struct Row {
    const char* key;
    const char* fallback;
    ULONG capacity;
    const char* expected;
    ULONG result;
  };
  // The result counts the terminator: "250" gives 4, and cut to a capacity of 3 it gives "25" and
  // 3. The fallback is cut the same way. A missing key without a fallback gives an empty string
  // and 0, which differs from the 1 returned when only the terminator fits.
  const Row rows[] = {
      {"delay", "dflt", 16, "250", 4}, {"delay", nullptr, 3, "25", 3},
      {"delay", nullptr, 1, "", 1},    {"missing", "dflt", 16, "dflt", 5},
      {"missing", "dflt", 2, "d", 2},  {"missing", nullptr, 16, "", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.key << " in " << row.capacity);
    std::vector<char> buffer(row.capacity + 8, '#');
    EXPECT_EQ(PrfQueryProfileString(HINI_USERPROFILE, "App", row.key, row.fallback, buffer.data(),
                                    row.capacity),
              row.result);
    // The filler holds no NUL, so the string ends in the right place only if the call wrote the
    // terminator itself.
    EXPECT_STREQ(buffer.data(), row.expected);
    for (std::size_t i = row.capacity; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], '#');
  }
  EXPECT_TRUE(PrfWriteProfileString(HINI_USERPROFILE, "App", "delay", nullptr));
  EXPECT_EQ(Query("App", "delay"), std::nullopt);
}

TEST_F(ProfileTest, UnparseableFileIsNeverOverwritten) {
  // It is an array and not a pointer so that sizeof counts the bytes after the embedded NUL; the 1
  // taken off is the literal's own terminator.
  static constexpr char kGarbage[] = "[Mirravane PIPs]\nAscii by T.Wendlow = 14 zz\n\xff\0junk";
  const std::string garbage(kGarbage, sizeof kGarbage - 1);
  WriteFile(Ini(), garbage);
  EXPECT_FALSE(Write("Mirravane PIPs", "Ascii by T.Wendlow", kSettings));
  // Deletion is refused as well, since it too would rewrite the file and lose the parts that could
  // not be read.
  EXPECT_FALSE(PrfWriteProfileData(HINI_USERPROFILE, "Mirravane PIPs", nullptr, nullptr, 0));
  EXPECT_EQ(Query("Mirravane PIPs", "Ascii by T.Wendlow"), std::nullopt);
  EXPECT_EQ(Query(nullptr, nullptr), std::nullopt);
  EXPECT_EQ(ReadFile(Ini()), garbage);
  // The lock file stays behind after the refused writes, but no temporary file may.
  EXPECT_EQ(Listing(), (std::set<std::string>{"user.ini", "user.ini.lock"}));
}

}  // namespace
