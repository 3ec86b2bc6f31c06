// harness_test.cpp - the parts of bench_pacing that decide its figures: the raw pty and its
// receiver (with the sender's CPU at its first byte), the child runner's stop, the exactness
// check of what arrived, the interval statistics, and which sections the command line runs.
//
// The matcher runs on real files in a temporary folder, fed in pieces of many sizes, so buffer
// and translation-pair boundaries are crossed; the receiver reads a real pty. No timing is
// judged here.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "child_process.h"
#include "interval_stats.h"
#include "pacing_options.h"
#include "pty_receiver.h"
#include "stream_match.h"
#include "text_files.h"

namespace bench {
namespace {

// Each test gets a fresh fixture object, and with it a new empty folder, so file names may repeat
// between tests. File puts the input there and Match judges a received stream against it; Match is
// static because it needs nothing but the path.
class BenchHarness : public ::testing::Test {
 protected:
  // A fatal failure in SetUp makes gtest skip the test body, so no test runs without its folder.
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(dir_.Create(&error)) << error;
  }

  std::string File(const std::string& name, const std::string& content) {
    std::string path = dir_.path() + "/" + name;
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the path is handed to a reader.
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  // Feeds `received` in pieces of `piece` bytes and returns the matcher's verdict.
  static std::string Match(const std::string& path, Translation t, const std::string& received,
                           std::size_t piece) {
    StreamMatcher m;
    std::string error;
    // Returned as text, so that a failed open shows up as a wrong verdict in the caller's
    // comparison.
    if (!m.Open(path, t, &error)) return "open failed: " + error;
    const auto* bytes = reinterpret_cast<const unsigned char*>(received.data());
    // An empty `received` makes no Feed call at all, which is how the "nothing arrived" case
    // reaches Close directly.
    for (std::size_t at = 0; at < received.size(); at += piece) {
      m.Feed(std::span(bytes + at, std::min(piece, received.size() - at)));
    }
    // Missing bytes can be told from bytes still to come only once the stream is declared over, so
    // Close precedes the verdict.
    m.Close();
    return m.Exact() ? "exact" : m.Describe();
  }

  TempDir dir_;
};

TEST_F(BenchHarness, MatcherJudgesEachTranslation) {
  std::string path = File("small.txt", "ab\ncd\n");
  struct Case {
    const char* name;
    Translation translation;
    std::string received;
    const char* verdict;
  };
  // The file has 6 bytes, or 8 once each of its two line feeds becomes CR LF. Offsets count from 0
  // in the translated stream: in "ab\r\ncd\r\n" judged as CR, byte 3 is the line feed where 'c'
  // (0x63) was due.
  const Case cases[] = {
      {"LF as CR", Translation::kLfToCr, "ab\rcd\r", "exact"},
      {"LF as CR LF", Translation::kLfToCrLf, "ab\r\ncd\r\n", "exact"},
      {"unchanged", Translation::kAsIs, "ab\ncd\n", "exact"},
      {"CR LF where CR was due", Translation::kLfToCr, "ab\r\ncd\r\n",
       "differs at byte 3 (got 0x0a, expected 0x63)"},
      {"first byte wrong", Translation::kLfToCr, "xb\rcd\r",
       "differs at byte 0 (got 0x78, expected 0x61)"},
      {"last byte lost", Translation::kLfToCr, "ab\rcd", "5 of 6 bytes arrived"},
      {"nothing arrived", Translation::kLfToCrLf, "", "0 of 8 bytes arrived"},
      {"a byte too many", Translation::kLfToCr, "ab\rcd\r\x1a", "1 bytes more than expected"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Pieces of 1 and 3 bytes split a CR LF pair ("ab\r", then "\ncd"), while 64 takes any of
    // these streams whole.
    for (std::size_t piece : {1u, 2u, 3u, 64u}) {
      SCOPED_TRACE(piece);
      EXPECT_EQ(Match(path, c.translation, c.received, piece), c.verdict);
    }
  }
}

TEST_F(BenchHarness, MatcherCrossesItsReadBuffer) {
  std::string path = dir_.path() + "/large.txt";
  std::string error;
  ASSERT_TRUE(WriteTextFile(path, 300000, &error)) << error;
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(text.size(), 300000u);
  // With a line feed as the last byte, the CR LF version ends in a translated pair, so the end of
  // the file is tested too.
  ASSERT_EQ(text.back(), '\n');
  std::string as_cr = text;
  std::string as_crlf;
  for (char& c : as_cr) c = c == '\n' ? '\r' : c;
  for (char c : text) as_crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);

  // The pieces of 4093 and 65537 bytes are not powers of two, so their ends shift against a
  // power-of-two buffer instead of falling on its edge each time.
  EXPECT_EQ(Match(path, Translation::kLfToCr, as_cr, 4093), "exact");
  EXPECT_EQ(Match(path, Translation::kLfToCrLf, as_crlf, 65537), "exact");
  // Flipping one bit makes the byte differ whatever the generated text holds there. The first 22
  // characters end right after the offset, so the byte values that follow need not be known.
  as_cr[200000] ^= 0x20;
  EXPECT_EQ(Match(path, Translation::kLfToCr, as_cr, 4096).substr(0, 22), "differs at byte 200000");
}

TEST_F(BenchHarness, ReceiverGetsEveryByteUntranslated) {
  std::string text;
  // Every seventh byte is a line feed, starting with the very first.
  for (int i = 0; i < 50000; ++i) text += static_cast<char>(i % 7 == 0 ? '\n' : 'a' + i % 26);
  std::string path = File("pty.txt", text);
  std::string sent = text;
  for (char& c : sent) c = c == '\n' ? '\r' : c;
  sent += "\n\x03\x7f";  // raw: no CR-LF mapping, no signal characters, no erase

  PtyPair pty;
  std::string error;
  ASSERT_TRUE(OpenRawPty(&pty, &error)) << error;
  std::vector<StreamMatcher> matchers(1);
  ASSERT_TRUE(matchers[0].Open(path, Translation::kLfToCr, &error)) << error;
  ReceiveResult got;
  {
    Receiver receiver(pty.master.get(), true, &matchers);
    // A write may take fewer bytes than it was offered, so the position moves by what was
    // accepted.
    for (std::size_t at = 0; at < sent.size();) {
      ssize_t n =
          ::write(pty.slave.get(), sent.data() + at, std::min<std::size_t>(1000, sent.size() - at));
      ASSERT_GT(n, 0);
      at += static_cast<std::size_t>(n);
    }
    got = receiver.Finish();
  }
  // The matcher is closed after Finish has returned and the receiver is gone, so nothing feeds it
  // any more. The three bytes added to `sent` are then the surplus it reports.
  matchers[0].Close();
  EXPECT_EQ(got.error, "");
  EXPECT_EQ(got.bytes, sent.size());
  EXPECT_EQ(matchers[0].Describe(), "3 bytes more than expected");
  // One arrival can stand for several bytes, so the counts are summed, not the entries.
  std::uint64_t counted = 0;
  for (const Arrival& a : got.arrivals) counted += a.count;
  EXPECT_EQ(counted, got.bytes);
  EXPECT_LE(got.first_ns, got.last_ns);
}

// The start-up figure: the sender's CPU when its first byte arrives, from a real child that
// burns CPU before it writes and then sleeps, so the CPU by the first byte is most of its whole.
TEST_F(BenchHarness, ReceiverReadsTheSendersCpuAtItsFirstByte) {
  PtyPair pty;
  std::string error;
  ASSERT_TRUE(OpenRawPty(&pty, &error)) << error;
  std::vector<StreamMatcher> none;
  ChildCommand command;
  // The CPU is spent in the shell's own loop before the single byte; the sleep that follows adds
  // wall time but hardly any CPU.
  command.argv = {"/bin/sh", "-c",
                  "i=0; while [ $i -lt 100000 ]; do i=$((i+1)); done; printf x; sleep 0.2"};
  command.stdout_path = pty.slave_path;
  command.timeout_s = 60;
  ReceiveResult got;
  ChildResult child;
  {
    // The receiver exists before the child starts, so the first byte cannot be missed. The hook
    // holds a reference to it, so RunChild has to return inside this scope.
    Receiver receiver(pty.master.get(), false, &none);
    command.on_spawn = [&receiver](pid_t pid) { receiver.WatchCpuOf(pid); };
    child = RunChild(command);
    got = receiver.Finish();
  }
  ASSERT_TRUE(child.exited) << DescribeOutcome(child);
  EXPECT_EQ(got.bytes, 1u);
  double total_ns = (child.user_s + child.sys_s) * 1e9;
  ASSERT_GT(got.first_byte_cpu_ns, 0);
  // wait4's figures are rounded to ticks on some kernels: allow a few milliseconds.
  EXPECT_LE(got.first_byte_cpu_ns, total_ns + 5e6);
  // More than half of the total shows that the reading was taken after the loop, not at spawn.
  EXPECT_GT(got.first_byte_cpu_ns, total_ns / 2);
  EXPECT_GE(got.first_ns, child.start_ns);
}

TEST(BenchChild, StopKillsTheChildAndSaysSo) {
  std::atomic<bool> stop{false};
  ChildCommand command;
  command.argv = {"/bin/sleep", "30"};
  command.timeout_s = 60;
  command.stop = &stop;
  // The flag is raised at spawn, while the sleep still has its 30 s to run. Ending in under 10 s
  // therefore rules out both the child's own end and the 60 s limit.
  command.on_spawn = [&stop](pid_t) { stop.store(true); };
  ChildResult child = RunChild(command);
  EXPECT_TRUE(child.stopped);
  EXPECT_FALSE(child.exited);
  EXPECT_EQ(DescribeOutcome(child), "stopped");
  EXPECT_LT(child.wall_s, 10);
}

TEST(BenchIntervals, ReadsOfSeveralBytesCountAsSimultaneous) {
  // Five bytes give four intervals: 1 ms, 2 ms, 0 for the second byte of the double read, then 0.5
  // ms.
  const std::vector<Arrival> arrivals{{0, 1}, {1000000, 1}, {3000000, 2}, {3500000, 1}};
  EXPECT_EQ(IntervalsMs(arrivals), (std::vector<double>{1.0, 2.0, 0.0, 0.5}));

  PacingFigures f = Summarize({arrivals});
  EXPECT_EQ(f.intervals, 4u);
  EXPECT_DOUBLE_EQ(f.span_ms, 3.5);
  EXPECT_DOUBLE_EQ(f.period_ms, 3.5 / 4);
}

TEST(BenchIntervals, PoolsRunsAndSkipsEmptyOnes) {
  const std::vector<Arrival> a{{0, 1}, {2000000, 1}};
  const std::vector<Arrival> b{{5000000, 1}, {9000000, 1}, {13000000, 1}};
  // Run a gives one interval of 2 ms and b two of 4 ms; the empty run and the single byte give
  // none. The spans 2 and 8 add up without the gap between runs, and ranks 2 and 3 of the sorted
  // 2, 4, 4 are both 4.
  PacingFigures f = Summarize({a, {}, {{7, 1}}, b});
  EXPECT_EQ(f.intervals, 3u);
  EXPECT_DOUBLE_EQ(f.period_ms, (2.0 + 8.0) / 3);
  EXPECT_DOUBLE_EQ(f.median_ms, 4.0);
  EXPECT_DOUBLE_EQ(f.p99_ms, 4.0);
  EXPECT_EQ(Summarize({}).intervals, 0u);
}

TEST(BenchIntervals, PercentileIsNearestRank) {
  std::vector<double> hundred;
  for (int i = 1; i <= 100; ++i) hundred.push_back(i);
  struct Case {
    double percent;
    double value;
  };
  // Rank is percent times count, rounded up: 0.5 of 100 values gives rank 1, and 0 gives rank 0,
  // which is raised to the first value.
  for (const Case& c : {Case{50, 50}, Case{99, 99}, Case{100, 100}, Case{0, 1}, Case{0.5, 1}}) {
    SCOPED_TRACE(c.percent);
    EXPECT_EQ(Percentile(hundred, c.percent), c.value);
  }
  const std::vector<double> one{7.0};
  EXPECT_EQ(Percentile(one, 99), 7.0);
}

// Which sections --sections runs; an unknown name is refused.
TEST(BenchOptions, SectionsChooseWhatRuns) {
  struct Case {
    const char* list;
    bool ok, startup, pacing, throughput, memory;
  };
  const Case cases[] = {
      {"startup", true, true, false, false, false},
      {"pacing", true, false, true, false, false},
      {"startup,memory", true, true, false, false, true},
      {"throughput,pacing,memory,startup", true, true, true, true, true},
      {"start-up", false, false, false, false, false},
      {"mirravane", false, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    // Copies, because argv needs writable characters and a literal has none.
    std::string arg0 = "bench_pacing", flag = "--sections", list = c.list;
    char* argv[] = {arg0.data(), flag.data(), list.data(), nullptr};
    PacingOptions options;
    std::string error;
    ASSERT_EQ(ParsePacingOptions(3, argv, &options, &error), c.ok) << error;
    // After a refusal the options are not looked at.
    if (!c.ok) continue;
    EXPECT_EQ(options.startup, c.startup);
    EXPECT_EQ(options.pacing, c.pacing);
    EXPECT_EQ(options.throughput, c.throughput);
    EXPECT_EQ(options.memory, c.memory);
  }
}

}  // namespace
}  // namespace bench
