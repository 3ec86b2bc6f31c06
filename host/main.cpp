// main.cpp - mirravane: loads the plug-in and runs the command the user asked for.
//
// Only this file exits: everything below returns errors, which become one line on stderr and
// a non-zero exit status here. The line's settings are restored on every way out, signals
// included: a stop signal during a batch upload ends it through the normal path below (what was
// received written out, exit 128 + the signal); anywhere else the handler restores and exits.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

#include "batch/batch_output.h"
#include "app/run_command.h"
#include "cli/cli.h"
#include "text/message_lines.h"
#include "cli/port_list.h"
#include "line/line.h"
#include "log/session_log.h"
#include "plugins/plugin_choice.h"
#include "plugins/plugin_report.h"
#include "plugins/plugin_set.h"
#include "text/printable.h"
#include "pipcall/session.h"
#include "signals/stop_signals.h"
#include "terminal/terminal_mode.h"
#include "ui/presentation.h"
#include "ui/screen_module.h"
#include "ui/windows.h"

namespace {

// A standard descriptor the caller closed (`>&-`) is held by /dev/null opened the wrong way
// round, so writes to it still fail (EBADF, reported) and no file or line the program opens
// later can take its number and receive the echo.
void HoldClosedStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd)
    if (fcntl(fd, F_GETFD) < 0 && errno == EBADF)
      open("/dev/null", (fd == 0 ? O_WRONLY : O_RDONLY) | O_NOCTTY);
}

// Messages quote what came from outside (options, names, the system's words), so they are
// escaped before they reach the terminal.
int Fail(const std::string& message, int status = 1) {
  std::cerr << "mirravane: " << mirravane::Printable(message) << "\n";
  return status;
}

// The line the command works on, from --line and its settings; *wanted says how it was opened.
std::unique_ptr<mirravane::Line> OpenUserLine(const mirravane::Options& options,
                                              mirravane::LineChoice* wanted, std::string* error) {
  *wanted = options.line_choice;
  std::unique_ptr<mirravane::Line> line = mirravane::OpenLine(*wanted, error);
  // send says where to attach when it waits for a program there.
  if (line && !line->AttachPath().empty() && options.command_id == mirravane::CommandId::kTerminal)
    std::cerr << "mirravane: the line is a new pty: attach another program to "
              << line->AttachPath() << "\n";
  return line;
}

// --log: everything received goes to the log as well, whoever reads the line.
bool OpenSessionLog(const mirravane::Options& options, mirravane::SessionLog* log,
                    std::string* error) {
  if (options.log.empty()) return true;
  return log->Open(options.log, options.log_timestamps, error);
}

// Whatever went to standard output reached it: a full disk or a failed pipe makes the command
// fail (exit 1 when it had not failed already) with one line that says so, as coreutils do.
// A text larger than the stream's buffer is written as it is given, so its failure's errno is
// taken at once (later flushes have nothing left to write and say nothing).
int g_large_write_error = 0;

void PrintLarge(const std::string& text) {
  errno = 0;
  std::cout << text << std::flush;
  if (!std::cout.good()) g_large_write_error = errno;
}

int CheckStandardOutput(int status) {
  errno = 0;
  std::cout.flush();
  int error = errno;
  if (std::fflush(stdout) != 0) error = errno;
  if (error == 0) error = g_large_write_error;
  if (error == 0) error = mirravane::StandardOutputError();
  if (std::cout.good() && !std::ferror(stdout)) return status;
  std::cerr << "mirravane: cannot write standard output"
            << (error != 0 ? std::string(": ") + std::strerror(error) : std::string()) << "\n";
  return status != 0 ? status : 1;
}

int Run(int argc, char** argv) {
  using namespace mirravane;
  Options options;
  std::string error;
  if (!ParseCommandLine(argc, argv, &options, &error)) {
    // Its errors list what would be accepted, so they are broken to fit 80 columns; a value
    // quoted in them is escaped and cut, however it was written.
    std::cerr << "mirravane: " << WrapAfterName(FittedMessage(error)) << "\n";
    return 2;
  }
  if (options.help) {
    PrintLarge(UsageText());
    return 0;
  }
  if (options.list_ports) {
    PrintSerialPorts(std::cout, ListSerialPorts());
    return 0;
  }
  InstallStopSignals();
  AddRestoreHook(RestorePresentation);
  // A line's connect and its waits for a server's answer end at once on a stop.
  SetLineStopFd(StopWakeFd());

  PluginSet plugins;
  {
    Session introduction({}, nullptr);  // pipIntro needs a socket; no plug-in keeps it
    plugins.Load(options.pip, PluginFolder(), introduction.socket());
  }
  const std::string stored_choice = StoredPluginChoice();
  const bool chosen = plugins.Choose(options.pip, stored_choice, &error);
  if (options.version) {
    PrintVersion(std::cout, plugins);
    return 0;
  }
  const CommandSpec& command = CommandOf(options.command_id);
  if (options.command_id == CommandId::kPlugins) {
    PrintPluginList(std::cout, plugins, chosen ? "" : error);
    return 0;
  }
  if (!chosen) return Fail(error);

  std::unique_ptr<Line> line;
  LineChoice line_choice;
  const bool needs_line = (command.needs & kNeedsLine) != 0;
  if (needs_line && !(line = OpenUserLine(options, &line_choice, &error))) return Fail(error);
  SessionLog log;
  if (needs_line && !OpenSessionLog(options, &log, &error)) return Fail(error);

  Presentation presentation;
  if (!presentation.Start(options, &error)) return Fail(error);
  HostWindows windows;
  if (!windows.ok()) return Fail("the window system could not start");
  // The frame is the host's own: on a terminal nothing but the host paints it.
  presentation.SetHostWindow(windows.frame());
  const bool windows_on_terminal = presentation.drawing();

  BatchOutput output;
  output.set_echo(!options.quiet);
  SessionServices services;
  services.info_message = [&](const char* text) {
    presentation.InfoMessage(windows.frame(), text);
  };
  services.error_message = [&](const char* text) {
    presentation.ErrorMessage(windows.frame(), text);
  };
  if (log.is_open())
    services.received = [&](std::span<const std::uint8_t> bytes) { log.Write(bytes); };
  // What the remote sends goes to standard output; while the terminal shows the windows it is
  // kept and printed once they are gone, so it neither garbles them nor gets lost.
  std::string held_output;
  services.screen = [&](std::uint8_t byte) {
    if (windows_on_terminal)
      held_output += static_cast<char>(byte);
    else
      output.Echo(byte);
  };
  services.pump_windows = [&] { windows.Pump(); };
  services.wake_fds = {StopWakeFd(), presentation.InputFd()};
  Session session(std::move(services), line.get());
  session.set_binary(options.binary);
  PIP_SOCKET& pps = session.socket();
  pps.hab = windows.hab();
  pps.dlgHwndFrame = windows.frame();
  char cwd[4096];
  std::string upload =
      options.upload_dir.empty() ? (getcwd(cwd, sizeof cwd) ? cwd : "/") : options.upload_dir;
  const std::string download = options.download_dir.empty() ? "." : options.download_dir;
  if (!options.download_dir.empty()) {
    struct stat st;
    if (stat(download.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
      return Fail("the download folder " + download + " is not a folder");
  }
  char download_full[4096];
  if (realpath(download.c_str(), download_full) == nullptr)
    return Fail("the download folder " + download + ": " + std::strerror(errno));
  if (!session.SetFolders(upload, download_full, &error)) return Fail(error);
  // The received files' folder as the user named it, for their messages.
  ReceivePolicy receiving;
  receiving.folder = download;
  receiving.existing = options.existing == "overwrite" ? ExistingFile::kOverwrite
                       : options.existing == "skip"    ? ExistingFile::kSkip
                                                       : ExistingFile::kNewName;
  receiving.keep_partial = options.keep_partial;
  session.received_files().set_policy(std::move(receiving));

  HostContext host{options,
                   *plugins.current(),
                   session,
                   windows,
                   &output,
                   log.is_open() ? &log : nullptr,
                   windows_on_terminal,
                   &presentation,
                   &plugins,
                   {}};
  host.plugin_from_profile = options.pip.empty() && !stored_choice.empty() &&
                             plugins.Find(stored_choice) == plugins.current();
  CommandResult result = RunCommand(host, line, line_choice);

  presentation.Stop();
  for (const std::string& note : host.notes) output.Message(note);
  for (char c : held_output) output.Echo(static_cast<std::uint8_t>(c));
  output.FlushEcho();
  const bool is_transfer =
      options.command_id == CommandId::kSend || options.command_id == CommandId::kReceive;
  if (!log.Close() && !is_transfer) {
    // The terminal says so on its status line; this is the last word for the record.
    output.Message("the log stopped: " + log.error());
    if (result.status == 0) result.status = 1;
  }
  if (result.status != 0) {
    if (!result.message.empty()) output.Message(result.message);  // said already, as it happened
    return result.status;
  }
  if (!result.message.empty() && is_transfer) output.Message(result.message);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  HoldClosedStandardDescriptors();
  return CheckStandardOutput(Run(argc, argv));
}
