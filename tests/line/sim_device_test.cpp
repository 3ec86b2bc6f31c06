// sim_device_test.cpp - the simulated device's model on a clock the test turns by hand.
//
// Each case replays a pacing exactly: bytes arrive at given milliseconds, and the echo, the
// prompts and the drops must be what a device with that buffer and those costs would give.
#include "line/sim_device.h"
#include "line_test_util.h"

#include <gtest/gtest.h>

#include <string>

namespace mirravane {
namespace {

using namespace mirravane::testing;
using std::chrono::microseconds;
using std::chrono::milliseconds;

std::string TakeAll(SimDevice& device) {
  std::string out;
  std::byte buffer[64];
  while (std::size_t n = device.Take(buffer)) out.append(reinterpret_cast<char*>(buffer), n);
  return out;
}

void Send(SimDevice& device, std::string_view text, SimDevice::Time at) {
  const auto bytes = Bytes(text);
  ASSERT_EQ(device.Receive(bytes, at), bytes.size());
}

TEST(SimDevice, PacingDecidesWhatIsDropped) {
  enum Pace { kEvery, kOnEcho, kAtOnce };
  struct Case {
    const char* name;
    SimSettings settings;
    Pace pace;
    SimDevice::Time every;  // kEvery: between bytes
    std::string echoed;
    std::uint64_t dropped;
  };
  const Case cases[] = {
      // Taken at 0, 2, 4, 6, 8 ms; the buffer of 2 holds the next ones; every other later
      // byte finds it full.
      {"1 ms pacing, 2 ms a character", {2, 2, 0, ""}, kEvery, milliseconds(1), "0123468", 3},
      {"each byte when its echo came", {2, 2, 0, ""}, kOnEcho, {}, "0123456789", 0},
      {"a device faster than the pacing",
       {2, 0.2, 0, ""},
       kEvery,
       milliseconds(1),
       "0123456789",
       0},
      {"an unbounded buffer never drops", {0, 5, 0, ""}, kAtOnce, {}, "0123456789", 0},
      {"all at once: one taken, four held", {4, 1, 0, ""}, kAtOnce, {}, "01234", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimDevice device(c.settings);
    SimDevice::Time now(0);
    if (c.pace == kAtOnce) Send(device, "0123456789", now);
    for (char digit = '0'; c.pace != kAtOnce && digit <= '9'; ++digit) {
      Send(device, std::string(1, digit), now);
      if (c.pace == kEvery) {
        now += c.every;
      } else {
        ASSERT_TRUE(device.NextDue().has_value());
        now = *device.NextDue();
      }
    }
    device.Advance(now + std::chrono::seconds(10));
    EXPECT_EQ(TakeAll(device), c.echoed);
    EXPECT_EQ(device.dropped(), c.dropped);
  }
}

TEST(SimDevice, LineTimeTakesNothingInThenPrompts) {
  SimDevice device({4, 1, 10, "> "});
  Send(device, "ab\r", milliseconds(0));  // a: 0-1, b: 1-2, CR: 2-3, then the line until 13
  device.Advance(milliseconds(3));
  EXPECT_EQ(TakeAll(device), "ab\r\n");
  EXPECT_EQ(device.NextDue(), milliseconds(13));
  Send(device, "cdefgh", milliseconds(5));  // the buffer takes four, the rest overflows
  EXPECT_EQ(device.dropped(), 2u);
  device.Advance(milliseconds(13) - microseconds(1));
  EXPECT_EQ(TakeAll(device), "");
  device.Advance(milliseconds(13));
  EXPECT_EQ(TakeAll(device), "> ");
  device.Advance(milliseconds(16));  // c: 13-14, d: 14-15, e: 15-16, f: 16-17
  EXPECT_EQ(TakeAll(device), "cde");
  device.Advance(milliseconds(17));
  EXPECT_EQ(TakeAll(device), "f");
  EXPECT_FALSE(device.NextDue().has_value());
}

TEST(SimDevice, EachLineEndPromptsOnce) {
  struct Case {
    const char* sent;
    const char* echoed;
  };
  const Case cases[] = {
      {"x\r", "x\r\n> "},
      {"x\n", "x\n> "},
      {"x\r\ny\n", "x\r\n> \ny\n> "},  // the LF of CR LF ends no second line
      {"\r\r", "\r\n> \r\n> "},
      {"\n\n", "\n> \n> "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sent);
    SimDevice device({0, 0, 0, "> "});
    Send(device, c.sent, milliseconds(0));
    EXPECT_EQ(TakeAll(device), c.echoed);
  }
}

}  // namespace
}  // namespace mirravane
