// run_command.h - each command of the table (cli/commands.h) run with its host context.
//
// The front ends define what a command does (the batch commands in batch/, the terminal in the
// screen module); RunCommand is the one dispatch from a CommandId to it, a switch over every
// id, so a command added to the table without a way to run it does not compile.
#pragma once

#include <memory>

#include "app/host_context.h"
#include "line/line.h"

namespace mirravane {

// The batch commands (batch/): each runs its plug-in call and turns the outcome into an exit
// status and, on failure, one line of text.
CommandResult RunSend(HostContext& host);
CommandResult RunReceive(HostContext& host);
CommandResult RunScript(HostContext& host);
CommandResult RunSetup(HostContext& host);
CommandResult RunCustom(HostContext& host);
CommandResult RunInfo(HostContext& host);

// Runs host.options' command. line is the open line of a command that needs one (opened from
// choice); the terminal may leave another line (or none) in it.
CommandResult RunCommand(HostContext& host, std::unique_ptr<Line>& line, const LineChoice& choice);

}  // namespace mirravane
