// send_command.cpp - `mirravane send`: one upload, from opening the file to the last echo.
//
// The command runs under a StopWatch (from the start when the file is named, else from the
// first pass after the file dialog, whose modal loop only the handler's own way out can end):
// Ctrl-C or SIGTERM cancels the upload, and every wait (a FIFO with no writer, a new pty with no
// program on it, a full line, the echo after the last byte) ends at once; the outcome is then
// worded like any other and main writes out what was received. After the last byte the line
// is read only while echo keeps arriving (a short quiet gap ends it), without waiting when the
// plug-in showed no echo, and never longer than the session's drain limit, however chatty the
// remote side is; a program on an exec: line or a new pty is also given --exec-wait to read
// what was sent, since what it leaves unread is lost when the line closes. The plug-in's
// settings are those of the user profile, which must be readable (defaults in place of
// settings that may be stored would be a silent guess), with each --set made in its options
// dialog for this run only: the profile's writes are held in memory, so the file stays byte for
// byte as it was. Messages name the file as the user wrote it, never in the platform's form the
// plug-in was given, and count the file's bytes.
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <csignal>
#include <cstring>
#include <iostream>
#include <optional>

#include <os2ext.h>

#include "batch/batch_output.h"
#include "batch/command_notes.h"
#include "app/run_command.h"
#include "batch/send_source.h"
#include "text/message_lines.h"
#include "line/line.h"
#include "log/session_log.h"
#include "plugins/held_profile_writes.h"
#include "plugins/info.h"
#include "ui/presentation.h"
#include "text/printable.h"
#include "signals/stop_signals.h"
#include "pipcall/plugin_run.h"
#include "pipcall/transfer.h"
#include "pipcall/upload_outcome.h"

namespace mirravane {
namespace {

// The quiet gap after which the echo of an upload is taken to be complete: past a USB serial
// adapter's 16 ms latency timer; a remote that answers more slowly earns more (the session
// measures it).
constexpr int kEchoQuietMs = 20;

// How a stop signal that came before or during the upload words its end.
std::string StoppedText(int sig, std::uint64_t bytes) {
  if (sig == SIGINT) return "upload cancelled after " + CountBytes(bytes);
  return "stopped by " + SignalName(sig) + " after " + CountBytes(bytes);
}

// A new pty: the upload waits for a program to open its other side, so nothing is counted as
// sent that nobody could read.
std::optional<CommandResult> WaitForPeer(HostContext& host) {
  Line* line = host.session.line();
  if (line == nullptr || line->PeerAttached()) return std::nullopt;
  const std::string where = Printable(line->AttachPath());
  const int seconds = host.options.wait_seconds;
  const std::string limit = std::to_string(seconds) + " s";
  Say(host, "the line is a new pty: attach a program to " + where + "; waiting up to " + limit +
                " (Ctrl-C cancels)");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    if (line->PeerAttached()) return std::nullopt;
    if (int sig = StopSignal())
      return CommandResult{128 + sig,
                           "cancelled while waiting for a program to attach to " + where};
    if (std::chrono::steady_clock::now() >= deadline)
      return CommandResult{1, "no program attached to " + where + " within " + limit};
    pollfd p{StopWakeFd(), POLLIN, 0};
    poll(&p, 1, 50);
  }
}

// A file the plug-in named in the platform's form ("C:\tmp\p3.py", from its file dialog) as
// the user knows it: its Linux name, relative to the working directory when it lies below it.
std::string LinuxName(const std::string& platform) {
  char linux_name[PATH_MAX];
  if (platform.empty() ||
      Os2PathToLinux(platform.c_str(), linux_name, sizeof linux_name) != NO_ERROR)
    return platform;
  std::string name = linux_name;
  char cwd[PATH_MAX];
  if (getcwd(cwd, sizeof cwd) != nullptr) {
    std::string folder = cwd;
    if (folder != "/") folder += '/';
    if (name.starts_with(folder) && name.size() > folder.size()) name.erase(0, folder.size());
  }
  return name;
}

void ReplaceAll(std::string* text, const std::string& from, const std::string& to) {
  if (from.empty() || from == to) return;
  for (std::size_t at = text->find(from); at != std::string::npos;
       at = text->find(from, at + to.size()))
    text->replace(at, from.size(), to);
}

// The outcome's words about the file as the user knows it: the platform's name the plug-in
// was given (or chose) becomes the user's, and "sent N bytes of NAME" counts the file's own
// bytes, with what went out on the line beside them when the plug-in added some (texts sent
// before and after the file) or the text mode read CR LF as one byte.
void NameTheFile(const Session& session, const std::string& platform_name, const std::string& shown,
                 UploadOutcome* outcome) {
  const std::string user = Printable(shown);
  ReplaceAll(&outcome->message, Printable(platform_name), user);
  ReplaceAll(&outcome->message, Printable(session.opened_name()), user);
  const std::string sent = "sent " + CountBytes(session.bytes_sent()) + " of " + user;
  if (!outcome->message.starts_with(sent) || !session.stream_opened()) return;
  const std::uint64_t file_bytes = session.stream().read_bytes;
  std::string words = "sent " + CountBytes(file_bytes) + " of " + user;
  if (file_bytes != session.bytes_sent())
    words += " (" + CountBytes(session.bytes_sent()) + " on the line)";
  outcome->message.replace(0, sent.size(), words);
}

}  // namespace

CommandResult RunSend(HostContext& host) {
  std::optional<StopWatch> watch;
  if (!host.options.args.empty()) watch.emplace();
  Session& session = host.session;
  BatchOutput* out = host.output;

  SayStoredPlugin(host);
  if (std::string unreadable = UserProfileError(); !unreadable.empty())
    return {1, UnreadableProfileText(unreadable, "nothing sent")};
  PluginRun run(host.plugin, session.socket());
  if (!run.ok()) return {1, CouldNotStart(host.plugin, false)};
  HeldProfileWrites held;
  if (std::string unmade = ApplyRunSettings(host, run, &held); !unmade.empty()) return {1, unmade};

  std::string platform_name, shown;
  // Several files: for a plug-in that sends batches, each a file on the disk, by its
  // platform name; the first is also the call's path.
  std::vector<std::string> batch;
  std::vector<char*> multipath;
  if (host.options.args.size() > 1) {
    if (host.plugin.plug().PlugType != PIP_TYPE_TRANSFER)
      return {1, "the " + host.plugin.protocol_name() +
                     " plug-in sends one file at a time; YMODEM, ZMODEM and KERMIT send several"};
    for (const std::string& name : host.options.args) {
      std::string error;
      std::string platform = PlatformNameOfFile(name, &error);
      if (platform.empty()) return {1, error};
      batch.push_back(std::move(platform));
    }
    for (std::string& b : batch) multipath.push_back(b.data());
    multipath.push_back(nullptr);
    platform_name = batch.front();
    shown = std::to_string(batch.size()) + " files";
  } else if (!host.options.args.empty()) {
    SendSource source;
    std::string error;
    int error_number = 0;
    if (!OpenSendSource(host.options.args[0], &source, &error, &error_number)) {
      if (int sig = StopSignal(); sig != 0 && error_number == EINTR)
        return {128 + sig, StoppedText(sig, 0)};
      return {1, error};
    }
    platform_name = source.platform_name;
    shown = source.shown;
    session.OfferFile(source.platform_name, source.fd);
  }
  if (std::optional<CommandResult> waited = WaitForPeer(host)) return *waited;
  // The peer that reads the upload leaving fails it: what follows would go to nobody.
  if (Line* line = session.line()) line->EndWhenPeerLeaves();

  const bool progress =
      out != nullptr && !host.options.quiet && out->err_is_terminal() && !host.windows_on_terminal;
  bool progress_started = false;
  bool log_reported = false;
  PassScope pass_scope(session);
  auto check_log = [&] {
    if (host.log == nullptr || !host.log->failed() || log_reported) return;
    log_reported = true;
    Say(host, "the log stopped: " + host.log->error());
  };
  session.services().after_pass = [&] {
    if (!watch) watch.emplace();
    if (StopSignal() != 0) session.RequestCancel();
    if (host.log != nullptr) host.log->Tick();
    check_log();
    if (progress && session.stream_opened() && !session.transfer_shown()) {
      if (!progress_started) {
        std::string name = shown.empty() ? LinuxName(session.opened_name()) : shown;
        out->StartProgress(Printable(name), session.stream().file_bytes);
        progress_started = true;
      }
      out->UpdateProgress(session.stream().read_bytes);
    }
    if (out != nullptr) out->Pass();
  };
  // With nobody at the screen the plug-in's error message is the command's outcome, said once.
  if (!host.windows_on_terminal && host.options.script.empty())
    session.services().error_message = nullptr;

  // A file transfer plug-in's figures come through the transfer window.
  TransferProgress meter(out, progress);
  session.services().transfer_window = [&](ULONG action, const PIP_XFER* x) {
    return meter.Show(action, x);
  };
  TransferRequest request;
  request.platform_name = platform_name.empty() ? nullptr : platform_name.c_str();
  request.multipath = multipath.empty() ? nullptr : multipath.data();
  request.echo_quiet_ms = kEchoQuietMs;
  request.peer_read_ms = host.options.exec_wait_ms;  // a stop ends the wait
  const TransferResult transfer = RunTransfer(session, run, request);
  run.End();

  if (out != nullptr) {
    out->EndProgress();
    out->FlushEcho();
  }
  if (host.log != nullptr) host.log->Flush();
  check_log();

  if (shown.empty()) shown = LinuxName(session.opened_name());
  UploadOutcome outcome = DescribeTransfer(session, transfer, shown);
  NameTheFile(session, platform_name, shown, &outcome);
  if (std::string note = UploadNote(session); !note.empty()) Say(host, note);
  if (int sig = StopSignal()) {
    if (outcome.status == 0)
      return {128 + sig,
              outcome.message + "; stopped by " + SignalName(sig) + " while the echo was read"};
    if (outcome.status == 130 || session.dropped_on_cancel() || session.cancel_requested())
      return {128 + sig, StoppedText(sig, session.bytes_sent())};
    return {128 + sig, outcome.message};
  }
  // Something asked for was not stored: the echo (said when it failed) or the log.
  bool lost =
      (out != nullptr && !out->echo_error().empty()) || (host.log != nullptr && host.log->failed());
  if (outcome.status == 0 && lost) outcome.status = 1;
  return {outcome.status, outcome.message};
}

}  // namespace mirravane
