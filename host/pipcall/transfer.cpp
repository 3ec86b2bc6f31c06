// transfer.cpp - reset, call, drain, outcome.
#include "pipcall/transfer.h"

#include <string>
#include <vector>

#include "line/line.h"
#include "pipcall/plugin_run.h"
#include "pipcall/session.h"
#include "signals/stop_signals.h"
#include "text/printable.h"

namespace mirravane {

TransferResult RunTransfer(Session& session, const PluginRun& run, const TransferRequest& request) {
  TransferResult result;
  session.ResetTransfer();
  if (Line* line = session.line()) result.dropped_before = line->DroppedBytes();
  result.rc = request.receive ? run.Receive(request.platform_name)
                              : run.Send(request.platform_name, request.multipath);
  // A received file the plug-in did not close is not whole.
  session.received_files().DiscardOpen();
  // A stop that came after the plug-in's last pass: the drain then takes only what is there.
  if (StopSignal() != 0) session.RequestCancel();
  session.DrainToScreen(session.echo_taken() ? request.echo_quiet_ms : 0);
  if (request.peer_read_ms >= 0)
    session.WaitForPeerToRead(request.peer_read_ms, request.echo_quiet_ms);
  return result;
}

namespace {

std::string ShownPath(const std::string& path) {
  std::string name = path.starts_with("./") ? path.substr(2) : path;
  return Printable(name);
}

// The outcome of a transfer a plug-in reported through the transfer window: its files and its
// last status line, the line's end and a cancel before them.
UploadOutcome TransferCause(const Session& session, const TransferResult& result, bool receive) {
  const PIP_XFER& x = session.last_transfer();
  const std::string status = Printable(x.szStatus);
  const std::vector<ReceivedFile>& files = session.received_files().files();
  std::size_t whole = 0;
  std::uint64_t bytes = 0;
  const ReceivedFile* broken = nullptr;
  for (const ReceivedFile& f : files) {
    if (f.whole) {
      ++whole;
      bytes += f.bytes;
    } else if (broken == nullptr) {
      broken = &f;
    }
  }
  std::string kept;
  if (receive && whole > 0)
    kept = "; kept " + std::to_string(whole) + (whole == 1 ? " whole file" : " whole files");
  // The plug-in's own result decides a transfer it says ended well: the other side's program
  // ending the line after it (a remote rz exits) is no failure.
  if (session.line_failed() && result.rc != 0)
    return {1, "line failed: " + session.line_error() + kept};
  if (session.cancelled()) return {130, "transfer cancelled" + kept};
  std::string why = !session.plugin_error().empty() ? Printable(session.plugin_error()) : status;
  if (result.rc != 0) {
    if (why.empty()) why = receive ? "the plug-in received no file" : "the plug-in sent no file";
    return {1, why + kept};
  }
  if (broken != nullptr)
    return {1, ShownPath(broken->path) + " is not whole: " + broken->why + kept};
  if (!receive) {
    std::string file = Printable(x.szFile);
    if (x.ulFiles > 1) return {0, "sent " + std::to_string(x.ulFiles) + " files"};
    return {0, "sent " + (file.empty() ? std::string("the file") : file) +
                   (x.ulTotal > 0 ? ", " + CountBytes(x.ulTotal) : std::string())};
  }
  if (whole == 0) return {0, "nothing received"};
  if (whole == 1)
    return {0, "received " + ShownPath(files.front().path) + ", " + CountBytes(bytes)};
  return {0, "received " + std::to_string(whole) + " files, " + CountBytes(bytes)};
}

}  // namespace

UploadOutcome DescribeTransfer(const Session& session, const TransferResult& result,
                               std::string_view shown, bool receive) {
  if (receive || session.transfer_shown()) return TransferCause(session, result, receive);
  return DescribeUpload(session, result.rc, shown, result.dropped_before);
}

}  // namespace mirravane
