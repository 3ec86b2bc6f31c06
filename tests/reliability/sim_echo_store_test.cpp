// sim_echo_store_test.cpp - the built-in simulated device when nothing reads its echo: once its
// store is full, a write that may wait is told to wait (the host then shows what it holds and
// reads on), as a real line with flow control would; only a write that could wait forever, on
// the one thread that reads the echo, fails.
//
// Before, every write failed once 16 MiB of echo waited, so `mirravane send` of a larger file
// with Show Echo off ended with "echo buffer full" on the very device meant to just work.
#include "line/line.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

namespace reliability {
namespace {

using mirravane::Line;
using mirravane::LineChoice;
using mirravane::LineIo;
using mirravane::LineStatus;

TEST(SimulatedDevice, AFullEchoStoreAsksABoundedWriterToWaitAndFailsOnlyAnUnboundedOne) {
  std::string error;
  std::unique_ptr<Line> line = mirravane::OpenLine(LineChoice{}, &error);
  ASSERT_TRUE(line) << error;
  const std::vector<std::byte> block(1 << 20, std::byte{'x'});
  std::size_t stored = 0;
  LineIo io;
  for (int i = 0; i < 32; ++i) {
    io = line->Write(block, 200);
    stored += io.count;
    if (!io.ok()) break;
  }
  EXPECT_EQ(io.status, LineStatus::kTimedOut) << line->Explain(io);
  EXPECT_GE(stored, 15u << 20) << "the store holds many MiB before it is full";
  EXPECT_LT(stored, 32u << 20);

  // Reading the echo makes room, and the same write goes on.
  std::vector<std::byte> echo(65536);
  ASSERT_EQ(line->Read(echo).count, echo.size());
  io = line->Write(std::span(block).first(1000), 200);
  EXPECT_TRUE(io.ok()) << line->Explain(io);
  EXPECT_EQ(io.count, 1000u);

  // Nothing else could ever read it while this thread waits: that writer is refused.
  io = line->Write(block, Line::kWaitForever);
  EXPECT_EQ(io.status, LineStatus::kFailed);
  EXPECT_THAT(line->Explain(io), ::testing::HasSubstr("echo buffer full"));
}

}  // namespace
}  // namespace reliability
