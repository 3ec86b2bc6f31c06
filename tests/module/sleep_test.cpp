// sleep_test.cpp - DosSleep waits at least as long as asked, also across signals, and its seam
// lets tests observe the calls without waiting.
#include <gtest/gtest.h>

#include <os2ext.h>

#include <chrono>
#include <csignal>
#include <vector>

#include <sys/time.h>

namespace {

using Clock = std::chrono::steady_clock;

void OnAlarm(int) {}

TEST(DosSleep, NeverShorterThanAsked) {
  for (ULONG ms : {1u, 3u, 10u}) {
    auto start = Clock::now();
    EXPECT_EQ(DosSleep(ms), NO_ERROR);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(ms)) << ms << " ms";
  }
  EXPECT_EQ(DosSleep(0), NO_ERROR);
}

// A run of pauses, as an upload makes them: the wake-up DosSleep aims for moves with what it
// learns, and none of them may end early for it.
TEST(DosSleep, NoPauseOfARunEndsEarly) {
  int early = 0;
  for (int i = 0; i < 200; ++i) {
    auto start = Clock::now();
    DosSleep(1);
    if (Clock::now() - start < std::chrono::milliseconds(1)) ++early;
  }
  EXPECT_EQ(early, 0);
}

TEST(DosSleep, ResumesAfterASignalForTheRestOfTheTime) {
  struct sigaction sa = {};
  sa.sa_handler = OnAlarm;  // no SA_RESTART: the wait itself must resume
  ASSERT_EQ(sigaction(SIGALRM, &sa, nullptr), 0);
  itimerval timer = {};
  timer.it_value.tv_usec = 5000;
  timer.it_interval.tv_usec = 5000;  // several interruptions during the wait
  ASSERT_EQ(setitimer(ITIMER_REAL, &timer, nullptr), 0);
  auto start = Clock::now();
  DosSleep(40);
  auto elapsed = Clock::now() - start;
  timer = {};
  setitimer(ITIMER_REAL, &timer, nullptr);
  signal(SIGALRM, SIG_DFL);
  EXPECT_GE(elapsed, std::chrono::milliseconds(40));
}

TEST(DosSleep, HookObservesCallsInsteadOfSleeping) {
  std::vector<ULONG> seen;
  Os2SetSleepHook(
      [](ULONG ms, void* user) { static_cast<std::vector<ULONG>*>(user)->push_back(ms); }, &seen);
  auto start = Clock::now();
  DosSleep(60000);
  DosSleep(0);
  Os2SetSleepHook(nullptr, nullptr);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(30));
  EXPECT_EQ(seen, (std::vector<ULONG>{60000, 0}));
}

}  // namespace
