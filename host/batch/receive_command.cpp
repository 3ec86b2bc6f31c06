// receive_command.cpp - `mirravane receive`: files from the remote side into the download folder.
//
// The plug-in receives through the socket's fopen in write mode, so every file lands where the
// session's received files allow (pipcall/received_files.h); this command adds what a person
// at a shell expects: a progress line on a terminal's stderr from the plug-in's transfer
// window, Ctrl-C or SIGTERM as Cancel (the plug-in sends its protocol's cancel), and an exit
// status of 0 only when every file came whole.
#include <optional>

#include "app/run_command.h"
#include "batch/batch_output.h"
#include "batch/command_notes.h"
#include "log/session_log.h"
#include "pipcall/plugin_run.h"
#include "pipcall/transfer.h"
#include "plugins/held_profile_writes.h"
#include "plugins/info.h"
#include "signals/stop_signals.h"
#include "text/printable.h"

namespace mirravane {

CommandResult RunReceive(HostContext& host) {
  StopWatch watch;
  Session& session = host.session;
  BatchOutput* out = host.output;
  SayStoredPlugin(host);
  if (std::string unreadable = UserProfileError(); !unreadable.empty())
    return {1, UnreadableProfileText(unreadable, "nothing received")};
  PluginRun run(host.plugin, session.socket());
  if (!run.ok()) return {1, CouldNotStart(host.plugin, false)};
  HeldProfileWrites held;
  if (std::string unmade = ApplyRunSettings(host, run, &held); !unmade.empty()) return {1, unmade};

  const bool progress =
      out != nullptr && !host.options.quiet && out->err_is_terminal() && !host.windows_on_terminal;
  TransferProgress meter(out, progress);
  PassScope pass_scope(session);
  session.services().after_pass = [&] {
    if (StopSignal() != 0) session.RequestCancel();
    if (host.log != nullptr) host.log->Tick();
    if (out != nullptr) out->Pass();
  };
  session.services().transfer_window = [&](ULONG action, const PIP_XFER* x) {
    return meter.Show(action, x);
  };
  // With nobody at the screen the plug-in's error message is the command's outcome, said once.
  if (!host.windows_on_terminal && host.options.script.empty())
    session.services().error_message = nullptr;

  TransferRequest request;
  request.receive = true;
  const std::string name = host.options.args.empty() ? "" : host.options.args[0];
  request.platform_name = name.empty() ? nullptr : name.c_str();
  const TransferResult transfer = RunTransfer(session, run, request);
  run.End();
  if (out != nullptr) {
    out->EndProgress();
    out->FlushEcho();
  }
  if (host.log != nullptr) host.log->Flush();

  // A plug-in that refused without a word and moved nothing does not receive at all.
  if (transfer.rc != 0 && !session.transfer_shown() && session.plugin_error().empty() &&
      session.received_files().files().empty() && !session.line_failed())
    return {1, "the " + host.plugin.protocol_name() +
                   " plug-in only sends files; choose a protocol that receives (--pip)"};
  UploadOutcome outcome = DescribeTransfer(session, transfer, {}, true);
  if (int sig = StopSignal())
    return {128 + sig, outcome.status == 0
                           ? outcome.message + "; stopped by " + SignalName(sig)
                           : "stopped by " + SignalName(sig) + ": " + outcome.message};
  if (outcome.status == 0 && host.log != nullptr && host.log->failed()) outcome.status = 1;
  return {outcome.status, outcome.message};
}

}  // namespace mirravane
