// upload_senders.cpp - the senders of the slow-device benchmark.
//
// mirravane: `send` with the ASCII plug-in, its delay after each byte searched and Show Echo
// on, as a new installation has it (bench/upload_profile.h writes both). ascii-xfr: `-s -c C
// -l L`, C ms after each character tried from 0 to 4 and, for each, the smallest L, the pause
// after each line, searched; it reads the device's echo on its standard input and copies it
// to standard error, as when a terminal runs it on the line. The line plug-in (`--pip Line`)
// in four of its modes: echo pacing with one character unanswered and with the window
// searched, prompt pacing (with the pause after each character it needs searched, in steps
// finer than a millisecond, as the plug-in takes it), and both.
#include "upload_senders.h"

#include <unistd.h>

#include "line_profile.h"
#include "upload_profile.h"

namespace bench {
namespace {

std::vector<int> Range(int from, int to) {
  std::vector<int> values;
  for (int v = from; v <= to; ++v) values.push_back(v);
  return values;
}

std::string NeedsProgram(const std::string& path) {
  if (path.empty()) return "no program on PATH";
  if (access(path.c_str(), X_OK) != 0) return "no program " + path;
  return "";
}

Sender Mirravane() {
  Sender s;
  s.name = "mirravane";
  std::vector<int> delays = Range(0, 20);
  for (int d : {25, 30, 40, 50, 75, 100}) delays.push_back(d);
  s.knobs = {Knob{"delay", "ms", delays, true}};
  s.unavailable = [](const SenderPaths& paths) { return NeedsProgram(paths.mirravane); };
  s.prepare = [](const SenderPaths& paths, const SenderRun& run, const Setting& setting,
                 ChildCommand* command) {
    std::string error;
    if (!WriteUploadSettings(setting[0], 1, &error)) return error;
    command->argv = {paths.mirravane, "send", run.script, "--line", run.line};
    command->stdout_path = paths.temp_dir + "/mirravane.out";
    command->stderr_path = paths.temp_dir + "/mirravane.log";
    return std::string();
  };
  return s;
}

Sender AsciiXfr() {
  Sender s;
  s.name = "ascii-xfr";
  s.knobs = {Knob{"-c", "", Range(0, 4), false}, Knob{"-l", "", Range(0, 100), true}};
  s.unavailable = [](const SenderPaths& paths) { return NeedsProgram(paths.ascii_xfr); };
  s.prepare = [](const SenderPaths& paths, const SenderRun& run, const Setting& setting,
                 ChildCommand* command) {
    command->argv = {
        paths.ascii_xfr, "-s", "-c", std::to_string(setting[0]), "-l", std::to_string(setting[1]),
        run.script};
    command->stdin_path = run.line;
    command->stdout_path = run.line;
    command->stderr_path = paths.temp_dir + "/ascii-xfr.log";
    return std::string();
  };
  return s;
}

// Windows from the widest to one: a wider window waits less, and overruns a small buffer
// sooner.
std::vector<int> Windows() {
  std::vector<int> values;
  for (int w = 32; w >= 1; --w) values.push_back(w);
  return values;
}

// One mode of the line plug-in: the knobs say which of its settings a run takes.
struct LineMode {
  const char* name;
  bool wait_echo;
  bool wait_prompt;
  std::vector<Knob> knobs;  // "W" the window, "pause" us after each character
  double goal_x_limit;
};

Sender LineSender(LineMode mode) {
  Sender s;
  s.name = mode.name;
  s.knobs = mode.knobs;
  s.goal_x_limit = mode.goal_x_limit;
  s.unavailable = [](const SenderPaths& paths) { return NeedsProgram(paths.mirravane); };
  s.prepare = [mode](const SenderPaths& paths, const SenderRun& run, const Setting& setting,
                     ChildCommand* command) {
    LineUploadSettings wanted;
    wanted.wait_echo = mode.wait_echo;
    wanted.wait_prompt = mode.wait_prompt;
    wanted.prompt = run.prompt;
    for (std::size_t k = 0; k < mode.knobs.size() && k < setting.size(); ++k) {
      if (mode.knobs[k].name == "W") wanted.window = setting[k];
      if (mode.knobs[k].name == "pause") wanted.char_pause_us = setting[k];
    }
    std::string error;
    if (!WriteLineUploadSettings(wanted, &error)) return error;
    command->argv = {paths.mirravane, "--pip", "Line", "send", run.script, "--line", run.line};
    command->stdout_path = paths.temp_dir + "/" + mode.name + ".out";
    command->stderr_path = paths.temp_dir + "/" + mode.name + ".log";
    return std::string();
  };
  return s;
}

}  // namespace

std::vector<Sender> AllSenders() {
  const Knob one{"W", "", {1}, false};
  const Knob window{"W", "", Windows(), true};
  const Knob pause{"pause",
                   "us",
                   {0, 50, 100, 150, 200, 250, 300, 350, 400, 500, 750, 1000, 1500, 2000, 5000},
                   true};
  return {Mirravane(),
          AsciiXfr(),
          LineSender({"line-w1", true, false, {one}, 0}),
          LineSender({"line-echo", true, false, {window}, 1.10}),
          LineSender({"line-prompt", false, true, {pause}, 1.25}),
          LineSender({"line-both", true, true, {window}, 1.25})};
}

}  // namespace bench
