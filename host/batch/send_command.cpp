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
// what was sent, since what it leaves unread is lost when the line closes.
#include <poll.h>

#include <chrono>
#include <csignal>
#include <iostream>
#include <optional>

#include "batch/batch_output.h"
#include "batch/commands.h"
#include "batch/send_source.h"
#include "line/line.h"
#include "log/session_log.h"
#include "session/printable.h"
#include "session/stop_signals.h"
#include "session/upload_outcome.h"

namespace mirravane {
namespace {

// The quiet gap after which the echo of an upload is taken to be complete: past a USB serial
// adapter's 16 ms latency timer; a remote that answers more slowly earns more (the session
// measures it).
constexpr int kEchoQuietMs = 20;

void Say(HostContext& host, const std::string& text) {
  if (host.output != nullptr)
    host.output->Message(text);
  else
    std::cerr << "mirravane: " << text << "\n";
}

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

// Puts the session's pass back to nothing when the command ends: it refers to the command's own
// locals.
class PassScope {
 public:
  explicit PassScope(Session& session) : session_(session) {}
  ~PassScope() { session_.services().after_pass = nullptr; }
  PassScope(const PassScope&) = delete;
  PassScope& operator=(const PassScope&) = delete;

 private:
  Session& session_;
};

}  // namespace

CommandResult RunSend(HostContext& host) {
  std::optional<StopWatch> watch;
  if (!host.options.args.empty()) watch.emplace();
  Session& session = host.session;
  BatchOutput* out = host.output;

  std::string platform_name, shown;
  if (!host.options.args.empty()) {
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
    if (progress && session.stream_opened()) {
      if (!progress_started) {
        std::string name = shown.empty() ? session.opened_name() : shown;
        out->StartProgress(Printable(name), session.stream().file_bytes);
        progress_started = true;
      }
      out->UpdateProgress(session.bytes_sent());
    }
    if (out != nullptr) out->Pass();
  };
  // With nobody at the screen the plug-in's error message is the command's outcome, said once.
  if (!host.windows_on_terminal && host.options.script.empty())
    session.services().error_message = nullptr;

  PIP_SOCKET& pps = session.socket();
  PIP_PLUG& ppp = host.plugin.plug();
  if (ppp.pipInit(&pps, &ppp) != 0) return {1, "the plug-in could not create its settings"};
  LONG rc =
      ppp.pipSend(&pps, &ppp, platform_name.empty() ? nullptr : platform_name.data(), nullptr);
  if (StopSignal() != 0) session.RequestCancel();  // the drain then takes only what is there
  session.DrainToScreen(session.echo_taken() ? kEchoQuietMs : 0);
  // A new pty's peer or an exec: program may not have read the last bytes yet, and they are
  // lost when the line closes: it is given --exec-wait to read them (a stop ends the wait).
  session.WaitForPeerToRead(host.options.exec_wait_ms, kEchoQuietMs);
  ppp.pipCleanup(&pps, &ppp);

  if (out != nullptr) {
    out->EndProgress();
    out->FlushEcho();
  }
  if (host.log != nullptr) host.log->Flush();
  check_log();

  UploadOutcome outcome = DescribeUpload(session, rc, shown);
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
