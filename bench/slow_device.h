// slow_device.h - the device model on the master side of a raw pty, in real time.
//
// A thread reads every byte the moment it arrives (ppoll with a timeout to the device's next
// piece of work, timer slack 1 us), hands it to the model stamped with CLOCK_MONOTONIC, and
// writes what the model echoes back to the line without ever blocking on it. A caller that
// asks for it gets a flag to stop its sender on: at the first dropped character, or when the
// device has been at work longer than a given time.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "device_model.h"

namespace bench {

struct StopWhen {
  bool first_loss = false;
  double busy_s = 0;  // > 0: once the device has been busy this long since its first byte
};

struct DeviceRun {
  std::uint64_t received = 0;
  std::uint64_t dropped = 0;
  std::int64_t first_arrival_ns = -1;
  std::int64_t done_ns = -1;  // the device's last work ended (its last prompt)
  std::vector<std::string> lines;
  std::string partial_line;
  std::string error;        // the line failed under the device
  bool lost_early = false;  // the stop flag rose for a dropped character ...
  bool too_long = false;    // ... or for the time
};

class SlowDevice {
 public:
  // Starts serving master_fd (made non-blocking here) at once.
  SlowDevice(int master_fd, DeviceParams params, StopWhen stop = {});
  SlowDevice(const SlowDevice&) = delete;
  SlowDevice& operator=(const SlowDevice&) = delete;
  ~SlowDevice();

  // Turns true when the StopWhen given is met.
  const std::atomic<bool>& stop() const { return stop_; }

  // Call once the sender has ended: lets the device take in what the line still holds and
  // work through its buffer, then stops the thread and hands over what it did.
  DeviceRun Finish();

 private:
  void Run();

  int fd_;
  DeviceModel model_;
  StopWhen stop_when_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> finish_{false};
  DeviceRun result_;
  std::thread thread_;
};

}  // namespace bench
