// script_command.cpp - `mirravane DEVICE run SCRIPT.lua [ARGS]`: a Lua script drives the device.
//
// What the device sends goes to standard output as it arrives and to the session log; the
// script's print() lines go to standard output on lines of their own. Its uploads and receives
// are the plug-ins' own, through the same transfer flow as send and receive, with the plug-in
// it names (or the one in use). Ctrl-C and SIGTERM stop it at once, in a wait or in a loop of
// its own; its exit status becomes the program's. Without Lua (the 32-bit build) the command
// says so.
#include "app/run_command.h"

#ifdef MIRRAVANE_HAVE_LUA
#include "batch/batch_output.h"
#include "batch/send_source.h"
#include "log/session_log.h"
#include "pipcall/plugin_run.h"
#include "pipcall/transfer.h"
#include "plugins/plugin_set.h"
#include "script/line_script_session.h"
#include "script/script_engine.h"
#include "signals/stop_signals.h"
#include "text/printable.h"
#endif

namespace mirravane {

#ifdef MIRRAVANE_HAVE_LUA
namespace {

// The plug-in a script's upload or receive names ("" for the one in use), or null.
Plugin* ScriptPlugin(HostContext& host, const std::string& protocol, std::string* error) {
  if (protocol.empty()) return &host.plugin;
  Plugin* found = host.plugins != nullptr ? host.plugins->Find(protocol) : nullptr;
  if (found == nullptr) *error = "no plug-in named " + Printable(protocol);
  return found;
}

ScriptTransfer ScriptTransferBy(HostContext& host, bool receive, const std::string& file,
                                const std::string& protocol) {
  std::string error;
  Plugin* plugin = ScriptPlugin(host, protocol, &error);
  if (plugin == nullptr) return {false, error};
  Session& session = host.session;
  std::string platform_name = receive ? file : "";
  if (!receive) {
    SendSource source;
    int error_number = 0;
    if (!OpenSendSource(file, &source, &error, &error_number)) return {false, error};
    platform_name = source.platform_name;
    session.OfferFile(source.platform_name, source.fd);
  }
  PluginRun run(*plugin, session.socket());
  if (!run.ok()) return {false, CouldNotStart(*plugin, true)};
  TransferRequest request;
  request.receive = receive;
  request.platform_name = platform_name.empty() ? nullptr : platform_name.c_str();
  request.echo_quiet_ms = 20;
  const TransferResult result = RunTransfer(session, run, request);
  UploadOutcome outcome = DescribeTransfer(session, result, receive ? "" : file, receive);
  return {outcome.status == 0, outcome.message};
}

}  // namespace

CommandResult RunScript(HostContext& host) {
  StopWatch watch;
  Line* line = host.session.line();
  if (line == nullptr) return {1, "no line to run the script on"};
  const std::string path = host.options.args[0];
  const std::vector<std::string> args(host.options.args.begin() + 1, host.options.args.end());
  if (host.output != nullptr) host.output->FlushEcho();
  // With nobody at the screen a plug-in's error message is the transfer's outcome, which the
  // script gets; it is not said twice.
  host.session.services().error_message = nullptr;

  LineScriptOptions options;
  options.received = [&](std::span<const std::uint8_t> bytes) {
    if (host.log != nullptr) host.log->Write(bytes);
  };
  options.log = [&](std::string_view text) {
    if (host.log == nullptr) return;
    std::string entry = "\n[script] " + std::string(text) + "\n";
    host.log->Write({reinterpret_cast<const std::uint8_t*>(entry.data()), entry.size()});
  };
  options.after_pass = [&] {
    if (host.log != nullptr) host.log->Tick();
  };
  options.stop_requested = [] { return StopSignal() != 0; };
  options.stop_fd = StopWakeFd();
  options.upload = [&](const std::string& file, const std::string& protocol) {
    return ScriptTransferBy(host, false, file, protocol);
  };
  options.receive = [&](const std::string& name, const std::string& protocol) {
    return ScriptTransferBy(host, true, name, protocol);
  };
  LineScriptSession session(*line, std::move(options));
  ScriptOutcome outcome = RunScriptFile(path, args, session);
  if (host.log != nullptr) host.log->Flush();
  switch (outcome.end) {
    case ScriptOutcome::End::kStopped: {
      const int sig = StopSignal();
      return {sig != 0 ? 128 + sig : 130,
              "script stopped" + (sig != 0 ? " by " + SignalName(sig) : std::string())};
    }
    case ScriptOutcome::End::kFailed:
      return {outcome.status != 0 ? outcome.status : 1, Printable(outcome.message)};
    case ScriptOutcome::End::kFinished:
    case ScriptOutcome::End::kExited:
      break;
  }
  return {outcome.status, outcome.status != 0 ? "the script ended with exit status " +
                                                    std::to_string(outcome.status)
                                              : std::string()};
}

#else

CommandResult RunScript(HostContext&) {
  return {2, "this mirravane was built without Lua: scripts cannot run"};
}

#endif

}  // namespace mirravane
