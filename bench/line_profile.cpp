// line_profile.cpp - the line plug-in's block through LineParmDefaults, StoreLineParm and
// LoadLineParm.
#include "line_profile.h"

#include <cstring>

#include "line_parm.h"

namespace bench {

bool WriteLineUploadSettings(const LineUploadSettings& wanted, std::string* error) {
  LINE_PARM parm;
  LineParmDefaults(&parm);
  parm.wait = (wanted.wait_echo ? WAIT_ECHO : 0) | (wanted.wait_prompt ? WAIT_PROMPT : 0);
  parm.window = static_cast<ULONG>(wanted.window);
  parm.char_pause = static_cast<ULONG>(wanted.char_pause_us / 1000);
  parm.char_pause_us = static_cast<ULONG>(wanted.char_pause_us % 1000);
  // The field holds the prompt as typed, where a backslash starts an escape.
  std::string typed;
  for (char c : wanted.prompt) typed += c == '\\' ? std::string("\\\\") : std::string(1, c);
  if (typed.size() >= sizeof parm.prompt) {
    *error = "the prompt is longer than the line plug-in's field";
    return false;
  }
  std::memcpy(parm.prompt, typed.c_str(), typed.size() + 1);
  LineParmCheck(&parm);
  if (!StoreLineParm(&parm)) {
    *error = "the line plug-in's settings could not be stored";
    return false;
  }
  LINE_PARM back;
  LoadLineParm(&back);
  if (std::memcmp(&back, &parm, sizeof parm) != 0) {
    *error = "the line plug-in's settings did not read back as written";
    return false;
  }
  return true;
}

}  // namespace bench
