// device_test.cpp - the parts of bench_slow_upload that decide its figures: the slow device's
// model (in virtual time, so every figure is exact), the device on a real pty, the script and
// its limit, and the search for the fastest lossless setting against a made-up sender.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "device_model.h"
#include "device_script.h"
#include "lossless_search.h"
#include "pty_receiver.h"
#include "slow_device.h"

namespace bench {
namespace {

constexpr std::int64_t kUs = 1000;
constexpr std::int64_t kMs = 1000 * kUs;

struct Arrive {
  std::int64_t at_ns;
  std::string bytes;
};

std::vector<unsigned char> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

TEST(DeviceModel, BuffersProcessesEchoesAndDrops) {
  std::string twenty(20, 'x');
  struct Case {
    const char* name;
    std::vector<Arrive> arrivals;
    std::uint64_t dropped;
    std::string output;
    std::vector<std::string> lines;
    std::int64_t done_ns;
  };
  const Case cases[] = {
      {"characters slower than the device",
       {{0, "a"}, {1 * kMs, "b"}},
       0,
       "ab",
       {},
       1 * kMs + 200 * kUs},
      {"a line: CR echoed as CR LF, prompt after the line's 40 ms",
       {{0, "ab\r"}},
       0,
       "ab\r\n>>> ",
       {"ab"},
       600 * kUs + 40 * kMs},
      {"a burst: one in work and sixteen waiting, the rest dropped",
       {{0, twenty}},
       3,
       std::string(17, 'x'),
       {},
       17 * 200 * kUs},
      {"CR LF is one line end; a lone LF is one too",
       {{0, "a\r\nb\n"}},
       0,
       "a\r\n>>> b\r\n>>> ",
       {"a", "b"},
       5 * 200 * kUs + 2 * 40 * kMs},
      {"an empty line costs a second line end",
       {{0, "a\r\r"}},
       0,
       "a\r\n>>> \r\n>>> ",
       {"a", ""},
       3 * 200 * kUs + 2 * 40 * kMs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeviceModel m{DeviceParams{}};
    for (const Arrive& a : c.arrivals) {
      std::vector<unsigned char> bytes = Bytes(a.bytes);
      m.Arrive(a.at_ns, bytes);
    }
    m.AdvanceTo(10'000 * kMs);
    EXPECT_TRUE(m.Idle());
    EXPECT_EQ(m.dropped(), c.dropped);
    EXPECT_EQ(m.TakeOutput(), c.output);
    EXPECT_EQ(m.lines(), c.lines);
    EXPECT_EQ(m.done_ns(), c.done_ns);
  }
}

// While a line is worked on, the device takes nothing from its buffer, which goes on
// filling: a sender one character per millisecond loses what comes after the sixteenth.
TEST(DeviceModel, TheLinesWorkLetsTheBufferFill) {
  DeviceModel m{DeviceParams{}};
  std::vector<unsigned char> cr = Bytes("\r");
  m.Arrive(0, cr);
  std::vector<unsigned char> x = Bytes("x");
  for (int i = 1; i <= 20; ++i) m.Arrive(i * kMs, x);
  EXPECT_EQ(m.dropped(), 4u);
  EXPECT_EQ(m.first_drop_ns(), 17 * kMs);
  EXPECT_EQ(m.TakeOutput(), "\r\n");  // the prompt comes only when the line is done
  m.AdvanceTo(40 * kMs + 200 * kUs);
  EXPECT_EQ(m.TakeOutput(), ">>> ");
  m.AdvanceTo(1000 * kMs);
  EXPECT_EQ(m.TakeOutput(), std::string(16, 'x'));
  EXPECT_EQ(m.done_ns(), 40 * kMs + 200 * kUs + 16 * 200 * kUs);
}

// The device on a real pty: what a sender writes slowly comes back as echo and prompt; a
// burst overruns the buffer, and the stop flag rises.
TEST(SlowDeviceOnAPty, EchoesAndDropsAsTheModelSays) {
  PtyPair pty;
  std::string error;
  ASSERT_TRUE(OpenRawPty(&pty, &error)) << error;
  DeviceParams params;
  params.line_ns = 2 * kMs;
  DeviceRun run;
  {
    SlowDevice device(pty.master.get(), params, StopWhen{true, 0});
    ASSERT_EQ(::write(pty.slave.get(), "hi\r", 3), 3);
    std::string echo;
    char buffer[64];
    while (echo.size() < 8) {
      ssize_t n = ::read(pty.slave.get(), buffer, sizeof buffer);
      ASSERT_GT(n, 0);
      echo.append(buffer, static_cast<std::size_t>(n));
    }
    EXPECT_EQ(echo, "hi\r\n>>> ");
    EXPECT_FALSE(device.stop().load());
    std::string burst(64, 'y');
    ASSERT_EQ(::write(pty.slave.get(), burst.data(), burst.size()), 64);
    for (int i = 0; i < 10000 && !device.stop().load(); ++i) usleep(1000);
    EXPECT_TRUE(device.stop().load());
    run = device.Finish();
  }
  EXPECT_EQ(run.error, "");
  EXPECT_EQ(run.received, 67u);
  EXPECT_GT(run.dropped, 0u);
  EXPECT_TRUE(run.lost_early);
  EXPECT_EQ(run.lines, std::vector<std::string>{"hi"});
  EXPECT_EQ(run.partial_line, std::string(67 - 3 - run.dropped, 'y'));
}

TEST(DeviceScript, IsTheSameEachTimeAndShapedLikeAProgram) {
  std::string a = MakeDeviceScript(10240);
  EXPECT_EQ(a, MakeDeviceScript(10240));
  EXPECT_GE(a.size(), 10240u);
  EXPECT_LT(a.size(), 10240u + 400u);  // whole blocks, one past the size at most
  EXPECT_EQ(a.back(), '\n');
  std::vector<std::string> lines = ScriptLines(a);
  EXPECT_GT(lines.size(), 300u);
  EXPECT_LT(lines.size(), 1000u);
  auto count = [&](auto pred) { return std::count_if(lines.begin(), lines.end(), pred); };
  EXPECT_GT(count([](const std::string& l) { return l.starts_with("        "); }), 20);
  EXPECT_GT(count([](const std::string& l) { return l.empty(); }), 20);
  EXPECT_EQ(count([](const std::string& l) { return l.size() > 60; }), 0);
  EXPECT_FALSE(MakeDeviceScript(1).empty());

  DeviceParams p;
  EXPECT_DOUBLE_EQ(DeviceLimitSeconds("ab\n\ncd\n", p), (7 * 0.2 + 3 * 40) / 1000);
}

// A made-up sender: a setting is lossless when its searched value reaches a threshold that
// depends on the other knob, and takes a time that grows with both.
class LosslessSearch : public ::testing::Test {
 protected:
  static std::vector<int> Range(int from, int to) {
    std::vector<int> v;
    for (int i = from; i <= to; ++i) v.push_back(i);
    return v;
  }

  ProbeFn Sender(std::function<int(int)> threshold, std::function<double(const Setting&)> time) {
    return [=, this](const Setting& s, double best_s) {
      probed_.push_back(s);
      Probe p;
      p.seconds = time(s);
      if (best_s > 0 && p.seconds > best_s) {
        p.too_slow = true;
        return p;
      }
      p.lossless = s.back() >= threshold(s.size() > 1 ? s[0] : 0);
      return p;
    };
  }

  std::vector<Setting> probed_;
};

TEST_F(LosslessSearch, OneKnobFindsItsFirstLosslessValueFromTheFastEnd) {
  std::vector<Knob> knobs{{"delay", "ms", Range(0, 30), true}};
  for (int threshold : {0, 1, 6, 7, 17, 30}) {
    SCOPED_TRACE(threshold);
    probed_.clear();
    SearchResult r = FindFastestLossless(
        knobs, Sender([=](int) { return threshold; }, [](const Setting& s) { return 1.0 + s[0]; }));
    ASSERT_TRUE(r.found);
    EXPECT_EQ(r.setting, Setting{threshold});
    EXPECT_EQ(r.probes, static_cast<int>(probed_.size()));
    std::vector<Setting> sorted = probed_;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::unique(sorted.begin(), sorted.end()), sorted.end()) << "a setting probed twice";
    EXPECT_LE(r.probes, 10);
    // Successful probes are the slow ones: few of them, none far past the threshold.
    for (const Setting& s : probed_) EXPECT_LE(s[0], std::max(1, 2 * threshold + 1));
  }
  EXPECT_EQ(DescribeSetting(knobs, {3}), "delay 3 ms");
}

TEST_F(LosslessSearch, TwoKnobsTheFastestCombinationWins) {
  // -c C, -l L: lossless once L >= 30 - 10 C; time C + L / 5, so -c 0 -l 30 takes 6.0,
  // -c 1 -l 20 5.0, -c 2 -l 10 4.0, -c 3 -l 0 3.0. For -c 1 the gallop overshoots to
  // -l 31, slower than the best then (6.0): the search must still find -l 20 below it.
  std::vector<Knob> knobs{{"-c", "", Range(0, 4), false}, {"-l", "", Range(0, 100), true}};
  SearchResult r =
      FindFastestLossless(knobs, Sender([](int c) { return std::max(0, 30 - 10 * c); },
                                        [](const Setting& s) { return s[0] + s[1] / 5.0; }));
  ASSERT_TRUE(r.found);
  EXPECT_EQ(r.setting, (Setting{3, 0}));
  EXPECT_DOUBLE_EQ(r.seconds, 3.0);
  EXPECT_EQ(DescribeSetting(knobs, r.setting), "-c 3 -l 0");
  EXPECT_NE(std::find(probed_.begin(), probed_.end(), Setting{1, 20}), probed_.end());
  // -c 4's fastest probe (4.0 s) cannot beat 3.0 s: it is its only one.
  EXPECT_EQ(
      std::count_if(probed_.begin(), probed_.end(), [](const Setting& s) { return s[0] == 4; }), 1);
}

TEST_F(LosslessSearch, NothingLosslessOrASenderThatCannotRun) {
  std::vector<Knob> knobs{{"delay", "ms", Range(0, 9), true}};
  SearchResult none = FindFastestLossless(
      knobs, Sender([](int) { return 99; }, [](const Setting&) { return 1.0; }));
  EXPECT_FALSE(none.found);
  EXPECT_EQ(none.why_not, "every setting tried lost characters");
  EXPECT_EQ(probed_.back(), Setting{9});  // the safest was tried before giving up

  int calls = 0;
  SearchResult broken = FindFastestLossless(knobs, [&](const Setting&, double) {
    ++calls;
    Probe p;
    p.problem = "exit 2: no such option";
    return p;
  });
  EXPECT_FALSE(broken.found);
  EXPECT_EQ(broken.why_not, "exit 2: no such option");
  EXPECT_EQ(calls, 1);
}

TEST(LosslessSearchSteps, SaferSettingMovesTheSearchedKnobOnly) {
  std::vector<Knob> knobs{{"-c", "", {0, 1, 2}, false}, {"-l", "", {0, 5, 10}, true}};
  Setting s{1, 5};
  EXPECT_TRUE(SaferSetting(knobs, &s));
  EXPECT_EQ(s, (Setting{1, 10}));
  EXPECT_FALSE(SaferSetting(knobs, &s));
  EXPECT_EQ(s, (Setting{1, 10}));
}

}  // namespace
}  // namespace bench
