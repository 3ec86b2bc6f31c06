// held_writes_test.cpp - profile writes held in memory for one run (prf_host.h), against a real
// profile file: this process reads what it wrote, the file stays byte for byte, and letting
// go brings the file's own values back.
#include <os2.h>
#include <os2ext.h>
#include <prf_host.h>

#include <gtest/gtest.h>

#include "profile_fixture.h"

namespace {

class HeldWritesTest : public ProfileTest {
 protected:
  void TearDown() override {
    Os2HoldProfileWrites(FALSE);  // a failed check must not leave the hold to later tests
    ProfileTest::TearDown();
  }
};

TEST_F(HeldWritesTest, HeldWritesAreReadBackButNeverReachTheFile) {
  ASSERT_TRUE(Write("App", "kept", "file"));
  ASSERT_TRUE(Write("App", "gone", "file"));
  ASSERT_TRUE(Write("Other", "k", "file"));
  const std::string before = ReadFile(Ini());

  Os2HoldProfileWrites(TRUE);
  EXPECT_TRUE(Write("App", "kept", "held"));
  EXPECT_TRUE(Write("App", "new", "held"));
  EXPECT_TRUE(PrfWriteProfileData(HINI_USERPROFILE, "App", "gone", nullptr, 0));     // erase key
  EXPECT_TRUE(PrfWriteProfileData(HINI_USERPROFILE, "Other", nullptr, nullptr, 0));  // erase app
  EXPECT_FALSE(Write("", "k", "v")) << "a held write is checked like any other";
  OS2PROFILEWRITE record{};
  ASSERT_TRUE(Os2QueryProfileWrite(&record));
  EXPECT_FALSE(record.fLastOk);
  EXPECT_TRUE(Write("App", "new", "held twice"));
  ASSERT_TRUE(Os2QueryProfileWrite(&record));
  EXPECT_TRUE(record.fLastOk) << "a held write stored what it was asked to, for this run";

  EXPECT_EQ(Query("App", "kept"), "held");
  EXPECT_EQ(Query("App", "new"), "held twice");
  EXPECT_EQ(Query("App", "gone"), std::nullopt);
  EXPECT_EQ(Query("Other", "k"), std::nullopt);
  EXPECT_EQ(ReadFile(Ini()), before);

  Os2HoldProfileWrites(FALSE);
  EXPECT_EQ(Query("App", "kept"), "file");
  EXPECT_EQ(Query("App", "new"), std::nullopt);
  EXPECT_EQ(Query("App", "gone"), "file");
  EXPECT_EQ(Query("Other", "k"), "file");
  EXPECT_EQ(ReadFile(Ini()), before);
  EXPECT_TRUE(Write("App", "new", "stored"));
  EXPECT_NE(ReadFile(Ini()), before) << "writes reach the file again";
}

// No profile yet: held writes make none, and are read back over the empty profile.
TEST_F(HeldWritesTest, WithoutAFileHeldWritesMakeNone) {
  Os2HoldProfileWrites(TRUE);
  EXPECT_TRUE(Write("App", "k", "v"));
  EXPECT_EQ(Query("App", "k"), "v");
  EXPECT_FALSE(std::filesystem::exists(Ini()));
  EXPECT_EQ(Listing(), std::set<std::string>{});
}

// Os2QueryProfilePath tells the file every Prf call uses now, or refuses a short buffer.
TEST_F(HeldWritesTest, ThePathIsTheOneThePrfCallsUse) {
  char path[512];
  ASSERT_TRUE(Os2QueryProfilePath(path, sizeof path));
  EXPECT_EQ(std::string(path), Ini());
  char small[8] = "x";
  EXPECT_FALSE(Os2QueryProfilePath(small, sizeof small));
  EXPECT_EQ(small[0], '\0');
  EXPECT_FALSE(Os2QueryProfilePath(nullptr, 10));
}

}  // namespace
