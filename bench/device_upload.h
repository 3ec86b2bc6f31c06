// device_upload.h - one upload by one sender into the slow device, through a fresh raw pty.
//
// The device serves the master side from before the sender starts until it has worked through
// everything the sender left on the line. What it did is judged against the script: the
// characters it dropped, and whether the lines it finished are the script's lines.
#pragma once

#include <string>
#include <vector>

#include "device_model.h"
#include "slow_device.h"
#include "upload_senders.h"

namespace bench {

struct DeviceUpload {
  bool ran = false;       // the sender started and ended by itself with status 0 (or was stopped)
  bool stopped = false;   // stopped as the plan asked: at the first loss, or ...
  bool too_long = false;  // ... because it took longer than the plan allows
  std::string problem;    // why it did not run to a clean end
  std::uint64_t lost = 0;
  bool exact = false;  // the device's lines are the script's, none missing, none extra
  double seconds = 0;  // first character at the device to the end of its last work
  double wall_s = 0;   // the sender's process, spawn to exit
  ChildResult child;
};

struct UploadPlan {
  std::string script_path;
  std::vector<std::string> script_lines;
  DeviceParams device;
  bool stop_at_first_loss = false;
  double timeout_s = 300;
  double longest_s = 0;  // > 0: stop once the device has been busy this long
};

DeviceUpload UploadIntoDevice(const Sender& sender, const SenderPaths& paths,
                              const Setting& setting, const UploadPlan& plan);

}  // namespace bench
