// commands.cpp - send, setup, custom and info as batch commands.
//
// The host never writes into the plug-in's settings block: the settings are the plug-in's own,
// loaded by its pipInit from the profile and changed only through its options dialog. What the
// host reports about an upload comes from what it saw through its own services: the stream the
// plug-in opened, the bytes the line took, a cancel, a failed line.
#include "batch/commands.h"

#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>

#include <unistd.h>

#include <os2ext.h>

#include "plugins/info.h"
#include "batch/progress_meter.h"

namespace mirravane {
namespace {

volatile std::sig_atomic_t g_interrupted = 0;

void OnInterrupt(int) { g_interrupted = 1; }

// Ctrl-C during an upload cancels it: the handler sets a flag that each pass polls.
void InstallInterruptHandler() {
  struct sigaction sa = {};
  sa.sa_handler = OnInterrupt;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
}

bool InterruptRequested() { return g_interrupted != 0; }

// Calls pipInit before and pipCleanup after the body, as the plug-in expects.
template <typename Body>
CommandResult WithSettings(HostContext& host, Body body) {
  PIP_SOCKET& pps = host.session.socket();
  PIP_PLUG& ppp = host.plugin.plug();
  if (ppp.pipInit(&pps, &ppp) != 0) return {1, "the plug-in could not create its settings"};
  CommandResult result = body(pps, ppp);
  ppp.pipCleanup(&pps, &ppp);
  return result;
}

std::string BaseName(const std::string& path) {
  std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

CommandResult RunSend(HostContext& host) {
  std::string platform_name;
  if (!host.options.args.empty()) {
    const std::string& file = host.options.args[0];
    char absolute[PATH_MAX];
    if (realpath(file.c_str(), absolute) == nullptr)
      return {1, "cannot open " + file + ": " + std::strerror(errno)};
    CHAR name[CCHMAXPATH];
    APIRET rc = Os2PathFromLinux(absolute, name, sizeof name);
    if (rc == ERROR_FILENAME_EXCED_RANGE || rc == ERROR_BUFFER_OVERFLOW)
      return {1, "cannot send " + file + ": the name is longer than 259 characters"};
    if (rc != NO_ERROR)
      return {1, "cannot send " + file + ": the name cannot be written with the platform's drives"};
    platform_name = name;
  }

  Session& session = host.session;
  std::unique_ptr<ProgressMeter> meter;
  bool show_progress = isatty(STDERR_FILENO) && !isatty(STDOUT_FILENO);
  session.services().after_pass = [&] {
    if (InterruptRequested()) session.RequestCancel();
    if (!show_progress || !session.stream_opened()) return;
    if (!meter)
      meter = std::make_unique<ProgressMeter>(stderr, BaseName(session.opened_name()),
                                              session.stream().file_bytes);
    meter->Update(session.bytes_sent());
  };
  InstallInterruptHandler();

  return WithSettings(host, [&](PIP_SOCKET& pps, PIP_PLUG& ppp) -> CommandResult {
    LONG rc =
        ppp.pipSend(&pps, &ppp, platform_name.empty() ? nullptr : platform_name.data(), nullptr);
    signal(SIGINT, SIG_DFL);
    session.DrainToScreen(100);
    std::fflush(stdout);
    if (meter) meter->Finish(session.bytes_sent());
    std::string sent = std::to_string(session.bytes_sent()) + " bytes";
    if (rc != 0) {
      if (session.open_error() != 0)
        return {
            1, "cannot open " + session.opened_name() + ": " + std::strerror(session.open_error())};
      if (platform_name.empty() && session.opened_name().empty()) return {1, "no file chosen"};
      return {1, "the plug-in refused the upload"};
    }
    if (session.line_failed())
      return {1, "line failed after " + sent + ": " + session.line_error()};
    if (session.cancelled()) return {130, "upload cancelled after " + sent};
    const StreamProgress& stream = session.stream();
    if (stream.error != 0)
      return {1, "read error after " + sent + ": " + std::strerror(stream.error)};
    if (!stream.at_end) return {1, "upload cancelled in the transfer window after " + sent};
    std::string shown = host.options.args.empty() ? session.opened_name() : host.options.args[0];
    return {0, "sent " + sent + " of " + shown};
  });
}

CommandResult RunSetup(HostContext& host) {
  return WithSettings(host, [&](PIP_SOCKET& pps, PIP_PLUG& ppp) -> CommandResult {
    if (ppp.pipSetup(&pps, &ppp) != 0) return {1, "the plug-in's options dialog did not run"};
    return {0, ""};
  });
}

CommandResult RunCustom(HostContext& host) {
  PIP_SOCKET& pps = host.session.socket();
  PIP_PLUG& ppp = host.plugin.plug();
  if (ppp.pipCustom(&pps, &ppp) != 0) return {1, "the plug-in's custom button failed"};
  return {0, ""};
}

CommandResult RunInfo(HostContext& host) {
  PrintPluginInfo(std::cout, host.plugin);
  return {0, ""};
}

}  // namespace mirravane
