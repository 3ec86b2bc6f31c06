// serial_ports.cpp - the serial ports the system has, for `mirravane --list`.
#include "line/line.h"

namespace mirravane {

std::vector<SerialPort> ListSerialPorts(const std::string& dev_root) {
  (void)dev_root;
  return {};
}

}  // namespace mirravane
