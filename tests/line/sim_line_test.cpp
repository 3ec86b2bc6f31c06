// sim_line_test.cpp - the simulated device as a line, on the real clock.
//
// It must look like any other line to the host: its descriptor is readable exactly while an
// echo waits, and the echo can be read in pieces. Without options every byte is echoed at once
// (CR as CR LF); with them the echo and the prompt come when due, never before, and what a
// full input buffer could not take is counted. The model's exact timing is sim_device_test's.
#include "line/line.h"
#include "line_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iterator>

namespace mirravane {
namespace {

using namespace mirravane::testing;

std::unique_ptr<Line> OpenSim(std::string_view text = "") {
  std::string error;
  auto wanted = ParseLineChoice(text, {}, &error);
  EXPECT_TRUE(wanted.has_value());
  auto line = OpenLine(*wanted, &error);
  EXPECT_TRUE(line) << error;
  return line;
}

bool Readable(const Line& line) {
  pollfd p{line.Fd(), POLLIN, 0};
  return poll(&p, 1, 0) == 1;
}

TEST(SimLine, EchoesWithCrAsCrLf) {
  std::vector<std::byte> all_echo;
  for (std::byte b : AllByteValues()) {
    all_echo.push_back(b);
    if (b == std::byte{'\r'}) all_echo.push_back(std::byte{'\n'});
  }
  struct Case {
    const char* name;
    std::vector<std::byte> sent, echoed;
  };
  const Case cases[] = {
      {"plain", Bytes("hello"), Bytes("hello")},     {"cr", Bytes("\r"), Bytes("\r\n")},
      {"cr lf", Bytes("a\r\nb"), Bytes("a\r\n\nb")}, {"lf alone", Bytes("\n\n"), Bytes("\n\n")},
      {"every byte", AllByteValues(), all_echo},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto line = OpenSim();
    ASSERT_TRUE(line);
    EXPECT_FALSE(Readable(*line));
    LineIo io = line->Write(c.sent);
    ASSERT_TRUE(io.ok());
    EXPECT_EQ(io.count, c.sent.size());
    EXPECT_TRUE(Readable(*line));
    EXPECT_EQ(ReadFromLine(*line, c.echoed.size()), c.echoed);
    EXPECT_FALSE(Readable(*line));
  }
}

TEST(SimLine, ReadsInPiecesAndByteByByte) {
  auto line = OpenSim();
  ASSERT_TRUE(line);
  for (char c : std::string("ab\rc")) ASSERT_TRUE(line->WriteByte(c).ok());
  std::byte two[2];
  std::vector<std::byte> got;
  while (Readable(*line)) {
    LineIo io = line->Read(two);
    ASSERT_TRUE(io.ok());
    ASSERT_GT(io.count, 0u);
    got.insert(got.end(), two, two + io.count);
  }
  EXPECT_EQ(got, Bytes("ab\r\nc"));
  LineIo idle = line->Read(two);
  EXPECT_TRUE(idle.ok());
  EXPECT_EQ(idle.count, 0u);
}

TEST(SimLine, DescribesItself) {
  auto line = OpenSim();
  ASSERT_TRUE(line);
  EXPECT_EQ(line->Description(), "simulated device");
  EXPECT_EQ(line->Baud(), 0u);
  EXPECT_EQ(line->AttachPath(), "");
  EXPECT_EQ(line->SendBreak().status, LineStatus::kUnsupported);
  std::string error;
  EXPECT_FALSE(line->Configure({}, &error));
  EXPECT_EQ(error, "simulated device: speed and framing apply only to a serial device");
  EXPECT_EQ(line->DroppedBytes(), 0u);
  EXPECT_EQ(OpenSim("sim:fifo=16,char=0.2ms,line=40ms,prompt=>>> ")->Description(),
            "simulated device fifo=16,char=200us,line=40ms,prompt=>>> ");
}

using Clock = std::chrono::steady_clock;

TEST(SimLine, EchoComesWhenDueAndNotBefore) {
  auto slow = OpenSim("sim:char=10s");
  ASSERT_TRUE(slow);
  ASSERT_TRUE(slow->WriteByte('a').ok());
  EXPECT_FALSE(Readable(*slow));
  std::byte buffer[4];
  EXPECT_EQ(slow->Read(buffer).count, 0u);

  auto line = OpenSim("sim:char=30ms,line=20ms,prompt=>>> ");
  ASSERT_TRUE(line);
  const auto start = Clock::now();
  ASSERT_TRUE(line->Write(Bytes("1\r")).ok());
  EXPECT_EQ(ReadFromLine(*line, 1), Bytes("1"));
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(30));
  EXPECT_EQ(ReadFromLine(*line, 6), Bytes("\r\n>>> "));
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(80));  // two characters, a line
  EXPECT_FALSE(Readable(*line));
}

TEST(SimLine, ABurstOverrunsTheBufferAndWaitingForEachEchoDoesNot) {
  const auto data = Pattern(100);
  auto burst = OpenSim("sim:fifo=16,char=1ms");
  ASSERT_TRUE(burst);
  LineIo io = burst->Write(data);  // all of it at one instant: one taken, sixteen held
  ASSERT_TRUE(io.ok());
  EXPECT_EQ(io.count, data.size());
  EXPECT_EQ(burst->DroppedBytes(), 83u);
  auto echoed = ReadFromLine(*burst, 17);
  EXPECT_TRUE(std::equal(echoed.begin(), echoed.end(), data.begin()));

  auto paced = OpenSim("sim:fifo=16,char=1ms");
  ASSERT_TRUE(paced);
  std::vector<std::byte> got;
  for (std::byte b : data) {
    if (b == std::byte{'\r'}) continue;  // its echo is two bytes; the pattern needs none
    ASSERT_TRUE(paced->WriteByte(static_cast<std::uint8_t>(b)).ok());
    auto one = ReadFromLine(*paced, 1);
    got.insert(got.end(), one.begin(), one.end());
  }
  EXPECT_EQ(paced->DroppedBytes(), 0u);
  std::vector<std::byte> want;
  std::copy_if(data.begin(), data.end(), std::back_inserter(want),
               [](std::byte b) { return b != std::byte{'\r'}; });
  EXPECT_EQ(got, want);
}

}  // namespace
}  // namespace mirravane
