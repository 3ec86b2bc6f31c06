// port_list.cpp - the --list lines: stable names first, since they survive replugging.
#include "cli/port_list.h"

namespace mirravane {

void PrintSerialPorts(std::ostream& out, std::span<const SerialPort> ports) {
  if (ports.empty()) {
    out << "no serial ports found\n";
    return;
  }
  for (const SerialPort& port : ports)
    if (!port.target.empty()) out << port.path << " -> " << port.target << "\n";
  for (const SerialPort& port : ports)
    if (port.target.empty()) out << port.path << "\n";
}

}  // namespace mirravane
