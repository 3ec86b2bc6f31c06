// sleep_test.cpp - DosSleep waits at least as long as asked, also across signals, and its seam
// lets tests observe the calls without waiting; a registered wake descriptor (a real pipe) ends
// a long pause as soon as it is readable, never a pause while it is quiet or hung up, and input
// nobody reads ends only a few pauses in a row.
#include <gtest/gtest.h>

#include <os2ext.h>

#include <chrono>
#include <csignal>
#include <thread>
#include <vector>

#include <sys/time.h>
#include <unistd.h>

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

// A pipe registered as a wake descriptor for the length of a test.
class WakePipe {
 public:
  WakePipe() {
    if (pipe(fds_) != 0) fds_[0] = fds_[1] = -1;
    registered_ = Os2AddSleepWakeFd(fds_[0]);
  }
  ~WakePipe() {
    Os2RemoveSleepWakeFd(fds_[0]);
    CloseWriter();
    if (fds_[0] >= 0) close(fds_[0]);
  }
  WakePipe(const WakePipe&) = delete;
  WakePipe& operator=(const WakePipe&) = delete;

  bool registered() const { return registered_ != FALSE; }
  bool Say() { return write(fds_[1], "x", 1) == 1; }
  bool Read() {
    char c;
    return read(fds_[0], &c, 1) == 1;
  }
  void CloseWriter() {
    if (fds_[1] >= 0) close(fds_[1]);
    fds_[1] = -1;
  }

 private:
  int fds_[2];
  BOOL registered_ = FALSE;
};

TEST(DosSleepWake, AReadableDescriptorEndsALongPauseAtOnce) {
  WakePipe wake;
  ASSERT_TRUE(wake.registered());
  std::thread later([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    wake.Say();
  });
  auto start = Clock::now();
  EXPECT_EQ(DosSleep(2147483647u), ERROR_INTERRUPT);  // the largest delay a plug-in may keep
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(30));
  later.join();
  ASSERT_TRUE(wake.Read());
  // Read, the descriptor is quiet again: pauses are whole, a run of short ones too.
  int early = 0;
  for (int i = 0; i < 100; ++i) {
    auto at = Clock::now();
    if (DosSleep(1) != NO_ERROR || Clock::now() - at < std::chrono::milliseconds(1)) ++early;
  }
  EXPECT_EQ(early, 0);
  start = Clock::now();
  EXPECT_EQ(DosSleep(20), NO_ERROR);
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(20));
}

TEST(DosSleepWake, InputNobodyReadsEndsOnlyAFewPausesInARow) {
  WakePipe wake;
  ASSERT_TRUE(wake.registered());
  ASSERT_TRUE(wake.Say());
  auto start = Clock::now();
  for (int i = 0; i < OS2_SLEEP_WAKE_REPEATS; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(DosSleep(2147483647u), ERROR_INTERRUPT);
  }
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(30));
  start = Clock::now();
  EXPECT_EQ(DosSleep(30), NO_ERROR) << "the unread byte is passed over";
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(30));
  // Once it has been seen quiet, new input ends a pause again.
  ASSERT_TRUE(wake.Read());
  EXPECT_EQ(DosSleep(1), NO_ERROR);
  ASSERT_TRUE(wake.Say());
  EXPECT_EQ(DosSleep(2147483647u), ERROR_INTERRUPT);
}

TEST(DosSleepWake, ADescriptorThatHungUpNeverShortensAPause) {
  WakePipe wake;
  ASSERT_TRUE(wake.registered());
  wake.CloseWriter();  // nothing to read, only a hang-up
  for (ULONG ms : {30u, 5u, 5u, 5u, 5u}) {
    auto start = Clock::now();
    EXPECT_EQ(DosSleep(ms), NO_ERROR);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(ms)) << ms << " ms";
  }
}

TEST(DosSleepWake, RegistrationCountsEachDescriptorOnceAndHasRoomForAFew) {
  EXPECT_FALSE(Os2AddSleepWakeFd(-1));
  EXPECT_FALSE(Os2RemoveSleepWakeFd(0)) << "never registered";
  std::vector<int> fds;
  for (int i = 0; i < OS2_SLEEP_WAKE_MAX; ++i) {
    fds.push_back(dup(STDERR_FILENO));
    EXPECT_TRUE(Os2AddSleepWakeFd(fds.back()));
  }
  EXPECT_TRUE(Os2AddSleepWakeFd(fds.front())) << "already there";
  int one_more = dup(STDERR_FILENO);
  EXPECT_FALSE(Os2AddSleepWakeFd(one_more)) << "full";
  EXPECT_TRUE(Os2RemoveSleepWakeFd(fds.front()));
  EXPECT_FALSE(Os2RemoveSleepWakeFd(fds.front())) << "removed once";
  EXPECT_TRUE(Os2AddSleepWakeFd(one_more));
  fds.push_back(one_more);
  for (int fd : fds) {
    Os2RemoveSleepWakeFd(fd);
    close(fd);
  }
}

}  // namespace
