// upload_senders.h - the programs the slow-device benchmark uploads with, and their knobs.
//
// This is the one place to add a sender: a name, its knobs (lossless_search.h), whether it can
// run here, and how to start it for one setting (its command line, and any settings it keeps
// in the platform's profile, written just before the run). The harness gives every run a fresh
// raw pty whose master is the device and whose slave is the sender's line.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "child_process.h"
#include "lossless_search.h"

namespace bench {

struct SenderPaths {
  std::string mirravane;  // our program
  std::string ascii_xfr;  // minicom's, on PATH
  std::string temp_dir;   // logs and output of the children
};

struct SenderRun {
  std::string line;    // the pty slave: the sender's serial line
  std::string script;  // the file to upload
  std::string prompt;  // what the device prints when it is ready for the next line
};

struct Sender {
  std::string name;
  std::vector<Knob> knobs;
  // The most its time may be, as a multiple of the device's limit (0: no goal).
  double goal_x_limit = 0;
  // "" when the sender can run here, else why not.
  std::function<std::string(const SenderPaths&)> unavailable;
  // Fills the command for one run with this setting; "" or why it cannot be prepared.
  std::function<std::string(const SenderPaths&, const SenderRun&, const Setting&, ChildCommand*)>
      prepare;
};

// Every sender the benchmark knows, in the order of its table.
std::vector<Sender> AllSenders();

}  // namespace bench
