// transfer.cpp - reset, call, drain, outcome.
#include "pipcall/transfer.h"

#include "line/line.h"
#include "pipcall/plugin_run.h"
#include "pipcall/session.h"
#include "signals/stop_signals.h"

namespace mirravane {

TransferResult RunTransfer(Session& session, const PluginRun& run, const TransferRequest& request) {
  TransferResult result;
  session.ResetTransfer();
  if (Line* line = session.line()) result.dropped_before = line->DroppedBytes();
  result.rc = request.receive ? run.Receive(request.platform_name)
                              : run.Send(request.platform_name, request.multipath);
  // A stop that came after the plug-in's last pass: the drain then takes only what is there.
  if (StopSignal() != 0) session.RequestCancel();
  session.DrainToScreen(session.echo_taken() ? request.echo_quiet_ms : 0);
  if (request.peer_read_ms >= 0)
    session.WaitForPeerToRead(request.peer_read_ms, request.echo_quiet_ms);
  return result;
}

UploadOutcome DescribeTransfer(const Session& session, const TransferResult& result,
                               std::string_view shown) {
  return DescribeUpload(session, result.rc, shown, result.dropped_before);
}

}  // namespace mirravane
