// cancel_soak_test.cpp - a thousand uploads in a row, each cancelled at a random pass or sent
// to its end: every one sends exactly the bytes before its Cancel, and afterwards the process
// holds the same windows and descriptors as before, and no more memory than noise.
//
// Cancel is the person's press, delivered as the window system would: WM_COMMAND DID_CANCEL
// sent to the transfer window from inside CoreLoop. The seed is printed and can be given in
// MIRRAVANE_SOAK_SEED to repeat a run; MIRRAVANE_SOAK_FULL=1 makes it ten thousand uploads.
// Leaks of memory are the sanitizer build's to find (LeakSanitizer); the native build prints
// the heap's growth without judging it.
#include <malloc.h>

#include <chrono>
#include <random>

#include "mini_host.h"
#include "reliability_util.h"

namespace reliability {
namespace {

std::uint32_t SoakSeed() {
  const char* given = std::getenv("MIRRAVANE_SOAK_SEED");
  return given != nullptr ? static_cast<std::uint32_t>(std::strtoul(given, nullptr, 10))
                          : 20240601u;
}

bool FullSoak() {
  const char* full = std::getenv("MIRRAVANE_SOAK_FULL");
  return full != nullptr && std::string(full) == "1";
}

std::size_t HeapInUse() {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 33)
  return mallinfo2().uordblks;
#else
  return 0;
#endif
}

using CancelSoak = HostedPlugin;

TEST_F(CancelSoak, AThousandUploadsCancelledAtRandomPassesLeaveNothingBehind) {
  ASSERT_TRUE(StoreSettings(0, 0));
  ASSERT_EQ(Init(), 0);
  const std::uint32_t seed = SoakSeed();
  const int uploads = FullSoak() ? 10000 : 1000;
  std::mt19937 rng(seed);
  const std::string files[] = {plugin_.dir_ + "/a.txt", plugin_.dir_ + "/b c.txt"};

  // One warm-up upload, so first-use allocations (caches, the window class) are not counted.
  WriteFile(files[0], "warm\n");
  ASSERT_EQ(Send(Os2Name(files[0]).c_str()), 0);
  const std::vector<HWND> windows_before = TopLevelWindows();
  const int fds_before = OpenDescriptors();
  const std::size_t heap_before = HeapInUse();

  int cancelled = 0;
  auto block_start = std::chrono::steady_clock::now();
  for (int i = 0; i < uploads; ++i) {
    if (i % 1000 == 0 && i > 0) {
      const auto now = std::chrono::steady_clock::now();
      std::printf("[ soak     ] uploads %d-%d: %.0f ms\n", i - 1000, i - 1,
                  std::chrono::duration<double, std::milli>(now - block_start).count());
      block_start = now;
    }
    SCOPED_TRACE("upload " + std::to_string(i) + ", seed " + std::to_string(seed));
    const std::string content = NumberedText(rng() % 300, static_cast<std::uint32_t>(i));
    const std::string& file = files[i % 2];
    WriteFile(file, content);
    // Passes 0 .. size: the last one reads the end. Some uploads are never cancelled.
    const int cancel_at = rng() % 4 == 0 ? -1 : static_cast<int>(rng() % (content.size() + 2));
    host_.Reset();
    host_.on_pass = [cancel_at](int pass) {
      if (pass != cancel_at) return;
      HWND transfer = WinWindowFromID(HWND_DESKTOP, 101);
      ASSERT_NE(transfer, NULLHANDLE);
      WinSendMsg(transfer, WM_COMMAND, MPFROMSHORT(DID_CANCEL), MPFROM2SHORT(CMDSRC_PUSHBUTTON, 0));
    };
    ASSERT_EQ(Send(Os2Name(file).c_str()), 0);
    std::size_t expected = content.size();
    if (cancel_at >= 0 && static_cast<std::size_t>(cancel_at) < content.size()) {
      expected = static_cast<std::size_t>(cancel_at);
      ++cancelled;
    }
    // The stream here is the C library's own, so CR LF stays two bytes.
    ASSERT_EQ(host_.sent, WireForm(content, true).substr(0, expected));
    ASSERT_EQ(host_.fopens, 1);
    ASSERT_EQ(host_.fcloses, 1);
    ASSERT_EQ(WinWindowFromID(HWND_DESKTOP, 101), NULLHANDLE) << "the transfer window is gone";
    ASSERT_EQ(host_.sleeps.size(), expected) << "one pause per byte sent";
  }

  EXPECT_EQ(TopLevelWindows(), windows_before) << "the same windows as before";
  EXPECT_EQ(OpenDescriptors(), fds_before) << "the same descriptors as before";
  const std::size_t heap_after = HeapInUse();
  std::printf("[ soak     ] %d uploads (%d cancelled part-way), seed %u", uploads, cancelled, seed);
  if (heap_before != 0)
    std::printf(", heap in use %zu -> %zu bytes\n", heap_before, heap_after);
  else
    std::printf(", heap left to LeakSanitizer\n");
  EXPECT_GT(cancelled, uploads / 2) << "most uploads were cancelled part-way";
}

}  // namespace
}  // namespace reliability
