// port_list.h - `mirravane --list`: the serial ports there are, as a user reads them.
#pragma once

#include <ostream>
#include <span>

#include "line/line.h"

namespace mirravane {

// Prints "/dev/serial/by-id/NAME -> /dev/ttyUSB0" for each by-id name, then one line per
// device, or "no serial ports found" when there are none.
void PrintSerialPorts(std::ostream& out, std::span<const SerialPort> ports);

}  // namespace mirravane
