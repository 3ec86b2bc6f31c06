// core_test.cpp - identity, the version rule, the settings block's life cycle and its loading
// from the real profile file.
#include <array>
#include <cstdint>
#include <vector>

#include "plugin_fixture.h"

namespace piptest {
namespace {

// The settings block as the profile stores it.
struct Settings {
  int32_t delay;
  uint32_t show_echo;
  unsigned char entrybuf[4];
};
static_assert(sizeof(Settings) == 12);

const char kApp[] = "Mirravane PIPs";
const char kKey[] = "Ascii by T.Wendlow";

int g_info_calls = 0;
std::string g_info_text;
void APIENTRY RecordInfo(PSZ text) {
  ++g_info_calls;
  g_info_text = text;
}

using CoreTest = PluginTest;

TEST_F(CoreTest, IntroWritesExactlyTheIdentityBytes) {
  std::memset(&ppp_, 0xA5, sizeof ppp_);
  PIP_PLUG before = ppp_;
  ASSERT_EQ(e_.pipIntro(&pps_, &ppp_), 0);

  std::vector<unsigned char> expected(sizeof ppp_);
  std::memcpy(expected.data(), &before, sizeof before);
  auto put = [&](std::size_t offset, const void* bytes, std::size_t n) {
    std::memcpy(expected.data() + offset, bytes, n);
  };
  const unsigned char autoseq[] = {0xFE, 0xFF, 0x55, 0x50, 0x00};
  const int32_t type = 1, bits = 0x4431, version = 0x30;
  put(offsetof(PIP_PLUG, PlugAutoUpload), autoseq, 5);
  put(offsetof(PIP_PLUG, PlugName), "ASCII", 6);
  put(offsetof(PIP_PLUG, PlugDescription), "Upload of ASCII files", 22);
  put(offsetof(PIP_PLUG, PlugType), &type, 4);
  put(offsetof(PIP_PLUG, PlugBits), &bits, 4);
  put(offsetof(PIP_PLUG, PlugCustomButton), "Hello", 6);
  put(offsetof(PIP_PLUG, PlugPipVersion), &version, 4);

  const auto* actual = reinterpret_cast<const unsigned char*>(&ppp_);
  for (std::size_t i = 0; i < sizeof ppp_; ++i)
    ASSERT_EQ(actual[i], expected[i]) << "byte " << i << " of PIP_PLUG";
  ppp_.PlugPrivate = nullptr;  // the marker is no block to free
}

// Every entry point but pipReceive and pipCustom serves a host only when bits 4-7 of its
// version read 3; a refusal leaves both records byte for byte as they were.
TEST_F(CoreTest, VersionRuleOverEveryEntryPoint) {
  struct Row {
    int32_t version;
    bool served;
  };
  const Row rows[] = {{0x30, true},  {0x31, true},  {0x3F, true}, {0x130, true},
                      {0x2F, false}, {0x40, false}, {0, false},   {-1, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "PipVersion 0x" << std::hex << row.version);
    std::memset(&ppp_, 0x5A, sizeof ppp_);
    ppp_.PlugPrivate = nullptr;
    pps_.PipVersion = row.version;
    pps_.hab = 0;
    pps_.dlgInfoMsg = RecordInfo;

    PIP_PLUG plug_before = ppp_;
    PIP_SOCKET socket_before = pps_;
    LONG intro = e_.pipIntro(&pps_, &ppp_);
    EXPECT_EQ(intro, row.served ? 0 : 1);
    if (!row.served) {
      EXPECT_EQ(std::memcmp(&ppp_, &plug_before, sizeof ppp_), 0);
    }

    plug_before = ppp_;
    LONG init = e_.pipInit(&pps_, &ppp_);
    EXPECT_EQ(init, row.served ? 0 : 1);
    if (!row.served) {
      EXPECT_EQ(std::memcmp(&ppp_, &plug_before, sizeof ppp_), 0);
    }
    EXPECT_EQ(ppp_.PlugPrivate != nullptr, row.served);

    // With a block in place the refusals must not touch it either.
    EXPECT_EQ(e_.pipSend(&pps_, &ppp_, nullptr, nullptr), 1);
    EXPECT_EQ(e_.pipSetup(&pps_, &ppp_), 1);  // hab is 0, so refused when served too
    EXPECT_EQ(e_.pipReceive(&pps_, &ppp_, nullptr, nullptr), 1);
    g_info_calls = 0;
    EXPECT_EQ(e_.pipCustom(&pps_, &ppp_), 0);
    EXPECT_EQ(g_info_calls, 1);

    plug_before = ppp_;
    EXPECT_EQ(e_.pipCleanup(&pps_, &ppp_), row.served ? 0 : 1);
    if (!row.served) {
      EXPECT_EQ(std::memcmp(&ppp_, &plug_before, sizeof ppp_), 0);
    }
    EXPECT_EQ(ppp_.PlugPrivate, nullptr);
    EXPECT_EQ(std::memcmp(&pps_, &socket_before, sizeof pps_), 0) << "the socket is read-only";
  }
}

TEST_F(CoreTest, LifeCycleTable) {
  pps_.dlgInfoMsg = RecordInfo;
  pps_.hab = 0;

  // No block.
  EXPECT_EQ(e_.pipCleanup(&pps_, &ppp_), 1);
  EXPECT_EQ(e_.pipSetup(&pps_, &ppp_), 1);
  EXPECT_EQ(e_.pipSend(&pps_, &ppp_, (PSZ) "/dev/null", nullptr), 1);
  EXPECT_EQ(e_.pipReceive(&pps_, &ppp_, nullptr, nullptr), 1);
  g_info_calls = 0;
  EXPECT_EQ(e_.pipCustom(&pps_, &ppp_), 0);
  EXPECT_EQ(g_info_calls, 1);
  EXPECT_EQ(g_info_text, "Hello!");
  EXPECT_EQ(e_.pipIntro(&pps_, &ppp_), 0);

  // Block: a second pipInit replaces the pointer with a newly loaded block.
  ASSERT_EQ(e_.pipInit(&pps_, &ppp_), 0);
  void* first = ppp_.PlugPrivate;
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(e_.pipIntro(&pps_, &ppp_), 0);
  EXPECT_EQ(e_.pipReceive(&pps_, &ppp_, (PSZ) "x", nullptr), 1);
  EXPECT_EQ(e_.pipCustom(&pps_, &ppp_), 0);
  EXPECT_EQ(ppp_.PlugPrivate, first);
  ASSERT_EQ(e_.pipInit(&pps_, &ppp_), 0);
  void* second = ppp_.PlugPrivate;
  EXPECT_NE(second, nullptr);
  free(first);  // pipInit does not free an existing block; the host owns that mistake

  EXPECT_EQ(e_.pipCleanup(&pps_, &ppp_), 0);
  EXPECT_EQ(ppp_.PlugPrivate, nullptr);
  EXPECT_EQ(e_.pipCleanup(&pps_, &ppp_), 1);
}

// The stored value overlays the defaults byte for byte from the start of the block.
TEST_F(CoreTest, SettingsLoadFromTheProfile) {
  struct Row {
    const char* name;
    std::vector<unsigned char> stored;  // empty with absent: no entry
    bool absent;
    Settings expected;
  };
  auto le = [](uint32_t v) {
    return std::vector<unsigned char>{
        static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
        static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
  };
  auto cat = [](std::vector<std::vector<unsigned char>> parts) {
    std::vector<unsigned char> out;
    for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  const Row rows[] = {
      {"no entry", {}, true, {20, 1, {0, 0, 0, 0}}},
      {"4 bytes: delay only", le(5), false, {5, 1, {0, 0, 0, 0}}},
      {"8 bytes: delay and echo", cat({le(7), le(0)}), false, {7, 0, {0, 0, 0, 0}}},
      {"12 bytes: all fields",
       cat({le(999), le(1), {'0', '9', '9', 0}}),
       false,
       {999, 1, {'0', '9', '9', 0}}},
      {"16 bytes: nothing beyond the block",
       cat({le(3), le(1), {1, 2, 3, 4}, le(0xDEADBEEF)}),
       false,
       {3, 1, {1, 2, 3, 4}}},
      {"odd values unchanged",
       cat({le(0x80000000u), le(0x10000), {9, 9, 9, 9}}),
       false,
       {INT32_MIN, 0x10000, {9, 9, 9, 9}}},
      {"negative delay unchanged", le(static_cast<uint32_t>(-7)), false, {-7, 1, {0, 0, 0, 0}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::filesystem::remove(ini_);
    if (!row.absent) {
      ASSERT_TRUE(PrfWriteProfileData(HINI_USERPROFILE, kApp, kKey,
                                      const_cast<unsigned char*>(row.stored.data()),
                                      static_cast<ULONG>(row.stored.size())));
    }
    // The block is followed by guard bytes in the same allocation as far as the test can see:
    // a value longer than 12 bytes must not be written past the block (ASan catches that).
    ASSERT_EQ(e_.pipInit(&pps_, &ppp_), 0);
    Settings got;
    std::memcpy(&got, ppp_.PlugPrivate, sizeof got);
    EXPECT_EQ(got.delay, row.expected.delay);
    EXPECT_EQ(got.show_echo, row.expected.show_echo);
    if (row.stored.size() >= 12) {
      EXPECT_EQ(std::memcmp(got.entrybuf, row.expected.entrybuf, 4), 0);
    }
    EXPECT_EQ(e_.pipCleanup(&pps_, &ppp_), 0);
  }
}

TEST_F(CoreTest, UnreadableProfileKeepsTheDefaults) {
  FILE* f = std::fopen(ini_.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("this is [not a profile\n\x01\x02\n", f);
  std::fclose(f);
  ASSERT_EQ(e_.pipInit(&pps_, &ppp_), 0);
  Settings got;
  std::memcpy(&got, ppp_.PlugPrivate, sizeof got);
  EXPECT_EQ(got.delay, 20);
  EXPECT_EQ(got.show_echo, 1u);
}

}  // namespace
}  // namespace piptest
