// upload_run.cpp - starts one sender against a fresh raw pty and collects what it did.
//
// The receiver runs before the child starts and stops only after the child has been reaped
// and the line has been quiet, so no byte is missed at either end.
#include "upload_run.h"

#include <array>

namespace bench {
namespace {

std::vector<std::string> Command(const ToolPaths& paths, Tool tool, int delay_ms,
                                 const std::string& file, const std::string& slave) {
  std::string delay = std::to_string(delay_ms);
  switch (tool) {
    case Tool::kMirravane:
      return {paths.mirravane, "send", file, "--line", slave};
    case Tool::kAsciiXfr:
      return {paths.ascii_xfr, "-s", "-l", "0", "-c", delay, file};
    case Tool::kPlain:
      return {paths.plain, delay, file};
    case Tool::kTrue:
      return {"/bin/true"};
  }
  return {};
}

}  // namespace

const char* ToolName(Tool tool) {
  switch (tool) {
    case Tool::kMirravane:
      return "mirravane";
    case Tool::kAsciiXfr:
      return "ascii-xfr";
    case Tool::kPlain:
      return "plain-loop";
    case Tool::kTrue:
      return "/bin/true";
  }
  return "?";
}

UploadRun RunUpload(const ToolPaths& paths, Tool tool, int delay_ms, const std::string& file,
                    std::uint64_t file_bytes, bool record) {
  UploadRun run;
  run.tool = tool;
  run.delay_ms = delay_ms;
  run.file_bytes = file_bytes;

  PtyPair pty;
  if (!OpenRawPty(&pty, &run.problem)) return run;

  constexpr std::array kTranslations{Translation::kLfToCr, Translation::kLfToCrLf,
                                     Translation::kAsIs};
  std::vector<StreamMatcher> matchers(kTranslations.size());
  for (std::size_t i = 0; i < kTranslations.size(); ++i) {
    if (!matchers[i].Open(file, kTranslations[i], &run.problem)) return run;
  }

  ChildCommand wanted;
  wanted.argv = Command(paths, tool, delay_ms, file, pty.slave_path);
  wanted.timeout_s = paths.timeout_s;
  std::string log = paths.temp_dir + "/" + ToolName(tool) + ".log";
  if (tool == Tool::kTrue) log = paths.temp_dir + "/true.log";
  wanted.stderr_path = log;
  if (tool == Tool::kMirravane) {
    wanted.stdout_path = paths.temp_dir + "/mirravane.out";
  } else if (tool != Tool::kTrue) {
    wanted.stdout_path = pty.slave_path;
  }
  // ascii-xfr reads the remote side's answers from its standard input, as when a terminal runs
  // it with both streams on the line; at end of input it would spin without sending.
  if (tool == Tool::kAsciiXfr) wanted.stdin_path = pty.slave_path;

  {
    Receiver receiver(pty.master.get(), record, &matchers);
    wanted.on_spawn = [&receiver](pid_t pid) { receiver.WatchCpuOf(pid); };
    run.child = RunChild(wanted);
    run.received = receiver.Finish();
  }
  if (run.received.first_ns >= 0 && run.child.start_ns >= 0) {
    run.first_byte_ms = (run.received.first_ns - run.child.start_ns) / 1e6;
  }
  if (run.received.first_byte_cpu_ns >= 0)
    run.first_byte_cpu_ms = run.received.first_byte_cpu_ns / 1e6;
  for (StreamMatcher& m : matchers) m.Close();

  if (!run.child.started || run.child.timed_out || !run.child.exited ||
      run.child.exit_status != 0) {
    run.problem = DescribeOutcome(run.child);
    std::string message = FirstLine(log);
    if (!message.empty()) run.problem += ": " + message;
  } else if (!run.received.error.empty()) {
    run.problem = run.received.error;
  } else {
    run.ok = true;
  }

  run.exact = matchers[0].Exact();
  for (StreamMatcher& m : matchers) {
    if (m.Exact() && !run.matched) run.matched = m.translation();
  }
  if (run.exact) {
    run.exact_text = "yes";
  } else if (run.matched) {
    run.exact_text = std::string("no: LF sent ") + LineFeedSentAs(*run.matched);
  } else {
    run.exact_text = "no: " + matchers[0].Describe();
  }
  return run;
}

}  // namespace bench
