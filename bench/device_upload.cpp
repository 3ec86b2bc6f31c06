// device_upload.cpp - pty, device, sender, and the verdict on what reached the device.
#include "device_upload.h"

#include "pty_receiver.h"

namespace bench {

// Runs one sender against the slow device on a new pty and judges the result. The sender fills in
// the command, RunChild runs it while the device serves the master side, and Finish then hands
// over what the device recorded. If the pty or the preparation fails, it returns early with `ran`
// still false.
DeviceUpload UploadIntoDevice(const Sender& sender, const SenderPaths& paths,
                              const Setting& setting, const UploadPlan& plan) {
  DeviceUpload up;
  PtyPair pty;
  if (!OpenRawPty(&pty, &up.problem)) return up;
  ChildCommand command;
  command.timeout_s = plan.timeout_s;
  up.problem = sender.prepare(
      paths, SenderRun{pty.slave_path, plan.script_path, plan.device.prompt}, setting, &command);
  if (!up.problem.empty()) return up;

  DeviceRun device;
  {
    SlowDevice slow(pty.master.get(), plan.device,
                    StopWhen{plan.stop_at_first_loss, plan.longest_s});
    // The flag belongs to `slow`, so the child has to run inside this block.
    command.stop = &slow.stop();
    up.child = RunChild(command);
    device = slow.Finish();
  }
  up.wall_s = up.child.wall_s;
  up.lost = device.dropped;
  up.stopped = up.child.stopped;
  up.too_long = up.stopped && device.too_long;
  up.exact =
      device.dropped == 0 && device.partial_line.empty() && device.lines == plan.script_lines;
  if (device.first_arrival_ns >= 0 && device.done_ns >= device.first_arrival_ns) {
    up.seconds = (device.done_ns - device.first_arrival_ns) / 1e9;
  }
  // A device error outranks the child's outcome. A stopped child is tested next, because its kill
  // would otherwise count as a failed exit.
  if (!device.error.empty()) {
    up.problem = device.error;
  } else if (up.child.stopped) {
    up.ran = true;
  } else if (!up.child.started || up.child.timed_out || !up.child.exited ||
             up.child.exit_status != 0) {
    up.problem = DescribeOutcome(up.child);
    std::string message = FirstLine(command.stderr_path);
    if (!message.empty()) up.problem += ": " + message;
  } else {
    up.ran = true;
  }
  return up;
}

}  // namespace bench
