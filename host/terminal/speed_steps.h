// speed_steps.h - the standard speeds the speed keys step through, from 300 to 921600 baud.
//
// Up takes the next standard speed above the one in use, down the next below, so a line set to
// a speed between two of them (500000) steps to its neighbours in the list; at either end
// there is nothing further and the caller says so.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace mirravane {

std::span<const std::uint32_t> StandardSpeeds();

// The next standard speed above (up) or below now; nullopt at the end of the list.
std::optional<std::uint32_t> NextSpeed(std::uint32_t now, bool up);

}  // namespace mirravane
