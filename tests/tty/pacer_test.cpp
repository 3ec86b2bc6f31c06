// pacer_test.cpp - at most about 60 redraws a second, however often the screen changes.
//
// Time is a fake clock stepped by hand, so the counts are exact and never depend on the
// machine's speed.
#include "tty_pacer.h"

#include <chrono>

#include "tty_backend.h"
#include "tty_fixture.h"

namespace tty_test {
namespace {

using namespace std::chrono_literals;
using os2::tty::RedrawPacer;

struct FakeClock {
  std::chrono::steady_clock::time_point now{std::chrono::hours(1)};
  RedrawPacer::Clock fn() {
    return [this] { return now; };
  }
};

TEST(TtyPacerTest, FirstChangeIsDrawnAtOnceLaterOnesWaitForTheInterval) {
  FakeClock clock;
  RedrawPacer p(clock.fn());
  EXPECT_FALSE(p.TakeDue()) << "nothing changed";
  EXPECT_EQ(p.MsUntilDue(), -1);
  p.MarkDirty();
  EXPECT_EQ(p.MsUntilDue(), 0);
  EXPECT_TRUE(p.TakeDue());
  EXPECT_FALSE(p.dirty());

  clock.now += 5ms;
  p.MarkDirty();
  EXPECT_FALSE(p.TakeDue());
  EXPECT_EQ(p.MsUntilDue(), 12);  // 16.667 - 5, rounded up
  clock.now += 11ms;
  EXPECT_FALSE(p.TakeDue());
  clock.now += 1ms;  // 17 ms after the first redraw
  EXPECT_TRUE(p.TakeDue());
  EXPECT_FALSE(p.TakeDue()) << "one redraw for the changes of one interval";

  clock.now += 100ms;
  p.Drawn();  // a forced redraw counts for the pacing too
  p.MarkDirty();
  EXPECT_FALSE(p.TakeDue());
}

TEST(TtyPacerTest, ManyChangesWithinAnIntervalCostOneRedraw) {
  FakeClock clock;
  RedrawPacer p(clock.fn());
  int redraws = 0;
  // One second in steps of 100 microseconds, a change in every step.
  for (int step = 0; step < 10000; ++step) {
    p.MarkDirty();
    if (p.TakeDue()) ++redraws;
    clock.now += 100us;
  }
  EXPECT_LE(redraws, 61);
  EXPECT_GE(redraws, 55);
}

class TtyBackendPacingTest : public TtyTest {};

TEST_F(TtyBackendPacingTest, InvalidationsOnlyMarkAndFlushDrawsTheLatestState) {
  FakeClock clock;
  os2::tty::TtyBackend::Options options;
  options.clock = clock.fn();
  os2::tty::TtyBackend backend(options);
  backend.SetScreenCells(25, 80);
  FakeTree tree;
  auto& label = tree.Add(Win(os2::present::Kind::kOther, "0", 0, 384, 80, 16));
  HWND h = label.hwnd;
  backend.Attach(&tree);

  EXPECT_TRUE(backend.Flush());
  EXPECT_EQ(backend.redraws(), 1);
  EXPECT_FALSE(backend.Flush()) << "nothing changed since";

  // A counter updated 1000 times within one interval: one more redraw, at its end.
  for (int i = 1; i <= 1000; ++i) {
    tree.at(h).text = std::to_string(i);
    backend.Invalidate();
    backend.Flush();
    clock.now += 16us;
  }
  EXPECT_EQ(backend.redraws(), 1);
  EXPECT_EQ(backend.Snapshot().RowText(0), "0");
  EXPECT_GT(backend.RedrawTimeoutMs(), 0);
  clock.now += 1ms;
  EXPECT_TRUE(backend.Flush());
  EXPECT_EQ(backend.redraws(), 2);
  EXPECT_EQ(backend.Snapshot().RowText(0), "1000") << "the last change is never lost";
  EXPECT_EQ(backend.RedrawTimeoutMs(), -1);

  // Input polling draws too, paced the same way.
  clock.now += 20ms;
  tree.at(h).text = "polled";
  backend.Invalidate();
  os2::present::InputEvent e;
  EXPECT_FALSE(backend.PollInput(&e));
  EXPECT_EQ(backend.redraws(), 3);
  EXPECT_EQ(backend.Snapshot().RowText(0), "polled");
  backend.Attach(nullptr);
}

TEST_F(TtyBackendPacingTest, WithoutATerminalWaitingReportsClosedInsteadOfBlocking) {
  os2::tty::TtyBackend backend;
  os2::present::InputEvent e;
  EXPECT_EQ(backend.WaitInput(&e, -1), os2::present::WaitResult::kClosed);
  os2::tty::RawKey keys[] = {os2::tty::RawKey::Char('a')};
  backend.Inject(keys);
  EXPECT_EQ(backend.WaitInput(&e, -1), os2::present::WaitResult::kEvent);
  EXPECT_EQ(e.ch, 'a');
  EXPECT_EQ(backend.ScreenSize().cx, 640);
  EXPECT_EQ(backend.ScreenSize().cy, 400);
  EXPECT_EQ(backend.InputFd(), -1);
}

}  // namespace
}  // namespace tty_test
