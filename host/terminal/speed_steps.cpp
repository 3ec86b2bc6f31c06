// speed_steps.cpp - the list of speeds picocom's and minicom's users know, and the step.
#include "terminal/speed_steps.h"

namespace mirravane {
namespace {

constexpr std::uint32_t kSpeeds[] = {300,   600,   1200,   2400,   4800,   9600,  19200,
                                     38400, 57600, 115200, 230400, 460800, 921600};

}  // namespace

std::span<const std::uint32_t> StandardSpeeds() { return kSpeeds; }

std::optional<std::uint32_t> NextSpeed(std::uint32_t now, bool up) {
  if (up) {
    for (std::uint32_t s : kSpeeds)
      if (s > now) return s;
    return std::nullopt;
  }
  for (auto it = std::rbegin(kSpeeds); it != std::rend(kSpeeds); ++it)
    if (*it < now) return *it;
  return std::nullopt;
}

}  // namespace mirravane
