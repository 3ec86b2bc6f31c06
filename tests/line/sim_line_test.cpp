// sim_line_test.cpp - the simulated device: every byte echoed at once, CR as CR LF.
//
// It must look like any other line to the host: its descriptor is readable exactly while an
// echo waits, and the echo can be read in pieces.
#include "line/line.h"
#include "line_test_util.h"

#include <gtest/gtest.h>

namespace mirravane {
namespace {

using namespace mirravane::testing;

std::unique_ptr<Line> OpenSim() {
  std::string error;
  auto wanted = ParseLineChoice("", {}, &error);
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
}

}  // namespace
}  // namespace mirravane
