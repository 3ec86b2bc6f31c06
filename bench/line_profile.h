// line_profile.h - sets the line upload plug-in's stored settings for one run.
//
// The block is made and stored by the plug-in's own code (line_parm.h: its defaults, its
// checks, its profile entry), so it is exactly what the plug-in's pipInit reads; it is read
// back the same way. Like upload_profile.h it writes into the file that $USER_INI names.
#pragma once

#include <string>

namespace bench {

// The line plug-in's defaults (CR line ends, verify, echo shown, 1000 ms per wait, stop when
// one runs out) with these changes.
struct LineUploadSettings {
  bool wait_echo = true;
  int window = 1;  // characters unanswered, with wait_echo
  bool wait_prompt = false;
  std::string prompt = ">>> ";  // as the device prints it
  int char_pause_us = 0;        // after each character, in us: the plug-in takes ms with decimals
};

// Stores the block and reads it back; false with a message when either fails.
bool WriteLineUploadSettings(const LineUploadSettings& wanted, std::string* error);

}  // namespace bench
