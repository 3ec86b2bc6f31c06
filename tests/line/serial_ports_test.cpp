// serial_ports_test.cpp - ListSerialPorts over a fake /dev and /sys built by the test.
//
// The tree holds what a real system shows: udev's by-id links, real and placeholder ttyS
// nodes (told apart by sysfs), USB and ACM ports out of numeric order, and names that only
// look like ports.
#include "line/line.h"
#include "line_test_util.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace mirravane {
namespace {

using namespace mirravane::testing;
namespace fs = std::filesystem;

struct Tree {
  Tree() {
    fs::create_directories(dev + "/serial/by-id");
    fs::create_directories(sys + "/class/tty");
  }
  void Node(const std::string& name) { WriteFile(dev + "/" + name, ""); }
  void Uart(const std::string& name, const char* type, bool device_link) {
    const std::string dir = sys + "/class/tty/" + name;
    fs::create_directories(dir);
    if (type) WriteFile(dir + "/type", type);
    if (device_link)
      fs::create_directory_symlink("../../../devices/platform/serial8250", dir + "/device");
  }
  TempDir root;
  std::string dev = root.path + "/dev", sys = root.path + "/sys";
};

TEST(ListSerialPorts, ByIdNamesThenRealPortsInOrder) {
  Tree t;
  for (const char* name : {"ttyUSB10", "ttyUSB2", "ttyUSB0", "ttyACM0", "ttyS0", "ttyS1", "ttyS3",
                           "ttyS10", "ttyS", "ttySx1", "ttyUSB", "tty0", "console"})
    t.Node(name);
  fs::create_directory(t.dev + "/ttyACM9");  // a folder is no port
  t.Uart("ttyS0", "4\n", true);              // a 16550A
  t.Uart("ttyS1", "0\n", true);              // a placeholder the driver reserved
  t.Uart("ttyS3", nullptr, true);            // a driver without a type file
  t.Uart("ttyS10", nullptr, false);          // nothing behind it
  fs::create_symlink("../../ttyUSB0", t.dev + "/serial/by-id/usb-FTDI_FT232R_A1-if00-port0");
  fs::create_symlink("../../ttyACM0", t.dev + "/serial/by-id/usb-Arduino_Uno_7563-if00");

  const std::vector<std::pair<std::string, std::string>> want = {
      {t.dev + "/serial/by-id/usb-Arduino_Uno_7563-if00", t.dev + "/ttyACM0"},
      {t.dev + "/serial/by-id/usb-FTDI_FT232R_A1-if00-port0", t.dev + "/ttyUSB0"},
      {t.dev + "/ttyS0", ""},
      {t.dev + "/ttyS3", ""},
      {t.dev + "/ttyUSB0", ""},
      {t.dev + "/ttyUSB2", ""},
      {t.dev + "/ttyUSB10", ""},
      {t.dev + "/ttyACM0", ""},
  };
  std::vector<std::pair<std::string, std::string>> got;
  for (const SerialPort& port : ListSerialPorts(t.dev, t.sys))
    got.emplace_back(port.path, port.target);
  EXPECT_EQ(got, want);
}

TEST(ListSerialPorts, NoPortsIsAnEmptyList) {
  Tree t;
  EXPECT_TRUE(ListSerialPorts(t.dev, t.sys).empty());
  EXPECT_TRUE(ListSerialPorts(t.root.path + "/absent", t.sys).empty());
}

}  // namespace
}  // namespace mirravane
