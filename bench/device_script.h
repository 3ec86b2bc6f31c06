// device_script.h - the script the upload benchmark types into its slow device.
//
// Deterministic Python-like text: functions with indented blocks, loops, a class now and then,
// calls and prints, blank lines between blocks, every line short and ended by a line feed.
// The device's own limit for it is what processing it takes: every character (its line
// feeds included) at the character cost, plus every line at the line cost.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "device_model.h"

namespace bench {

// Whole blocks until the text holds at least `bytes` bytes (one block at the least).
std::string MakeDeviceScript(std::size_t bytes);

// The lines of a text, without their line feeds (a last line without one counts too).
std::vector<std::string> ScriptLines(const std::string& text);

// Characters x char_ns + lines x line_ns, in seconds.
double DeviceLimitSeconds(const std::string& text, const DeviceParams& params);

}  // namespace bench
