// run_command.cpp - from a command's id to what runs it.
#include "app/run_command.h"

#include "ui/presentation.h"
#include "ui/screen_module.h"

namespace mirravane {

// Turns the command id into one call and hands back that call's CommandResult unchanged. Only the
// terminal is given the line, its choice and the escape key; the batch commands get the host
// alone.
CommandResult RunCommand(HostContext& host, std::unique_ptr<Line>& line, const LineChoice& choice) {
  switch (host.options.command_id) {
    case CommandId::kSend:
      return RunSend(host);
    case CommandId::kReceive:
      return RunReceive(host);
    case CommandId::kRun:
      return RunScript(host);
    case CommandId::kSetup:
      return RunSetup(host);
    case CommandId::kInfo:
      return RunInfo(host);
    case CommandId::kCustom:
      return RunCustom(host);
    case CommandId::kPlugins:
      break;  // main lists them before there is a host
    case CommandId::kTerminal:
      if (host.presentation == nullptr || host.presentation->tty() == nullptr)
        return {1, "the interactive terminal needs a terminal; --script works with commands only"};
      return host.presentation->screen()->run_terminal(host, *host.presentation->tty(), line,
                                                       choice, host.options.escape_key);
  }
  // Reached when kPlugins breaks out of the switch, which has no default so that the compiler can
  // notice an id without a case.
  return {2, "the command " + host.options.command + " runs without a plug-in"};
}

}  // namespace mirravane
