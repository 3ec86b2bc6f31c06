// serial_ports.cpp - the serial ports the system has, for `mirravane --list`.
//
// Only names are read: /dev/serial/by-id (udev's stable names, resolved to the device they
// point at), then the ttyS, ttyUSB and ttyACM nodes. A ttyS node exists for every port the
// 8250 driver reserves, real or not; sysfs tells the real ones (a uart type other than 0, or
// for drivers without a type file, a device behind the node). No port is ever opened.
#include "line/line.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>

namespace mirravane {

namespace {

namespace fs = std::filesystem;

// The number after prefix when name is prefix and digits only.
std::optional<unsigned long> PortNumber(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix) || name.size() == prefix.size() || name.size() > prefix.size() + 6)
    return std::nullopt;
  unsigned long n = 0;
  for (char c : name.substr(prefix.size())) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<unsigned long>(c - '0');
  }
  return n;
}

bool RealUart(const std::string& sys_root, const std::string& name) {
  const fs::path node = fs::path(sys_root) / "class" / "tty" / name;
  std::error_code ec;
  std::ifstream type(node / "type");
  if (type) {
    long value = 0;
    return static_cast<bool>(type >> value) && value != 0;
  }
  return fs::exists(fs::symlink_status(node / "device", ec));
}

std::vector<SerialPort> ById(const std::string& dev_root) {
  std::vector<SerialPort> out;
  const fs::path dir = fs::path(dev_root) / "serial" / "by-id";
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code link_ec;
    fs::path target = fs::read_symlink(it->path(), link_ec);
    if (link_ec) continue;  // udev makes only links here
    if (target.is_relative()) target = (dir / target).lexically_normal();
    out.push_back({it->path().string(), target.string()});
  }
  std::sort(out.begin(), out.end(),
            [](const SerialPort& a, const SerialPort& b) { return a.path < b.path; });
  return out;
}

}  // namespace

std::vector<SerialPort> ListSerialPorts(const std::string& dev_root, const std::string& sys_root) {
  std::vector<SerialPort> out = ById(dev_root);
  static constexpr std::array<std::string_view, 3> kPrefixes = {"ttyS", "ttyUSB", "ttyACM"};
  std::array<std::vector<std::pair<unsigned long, std::string>>, kPrefixes.size()> found;
  std::error_code ec;
  for (fs::directory_iterator it(dev_root, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    for (std::size_t k = 0; k < kPrefixes.size(); ++k) {
      auto number = PortNumber(name, kPrefixes[k]);
      if (!number) continue;
      std::error_code type_ec;
      if (it->is_directory(type_ec)) break;
      if (k == 0 && !RealUart(sys_root, name)) break;
      found[k].emplace_back(*number, it->path().string());
      break;
    }
  }
  for (auto& kind : found) {
    std::sort(kind.begin(), kind.end());
    for (auto& [number, path] : kind) out.push_back({std::move(path), ""});
  }
  return out;
}

}  // namespace mirravane
