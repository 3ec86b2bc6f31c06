// command_notes.h - what the batch transfers (send, receive) say besides their outcome, and
// the --set they make for one run.
//
// Notes go to stderr at once, or, while the terminal shows the windows, once they are gone,
// since a line written over them would be garbled and then painted over.
#pragma once

#include <string>
#include <string_view>

#include "app/host_context.h"

namespace mirravane {

class BatchOutput;
class HeldProfileWrites;
class PluginRun;

// One line on stderr now.
void Say(HostContext& host, const std::string& text);
// One line on stderr now, or after the windows.
void Note(HostContext& host, const std::string& text);
// The plug-in came from the stored choice (Ctrl-A p in the terminal), which the command line
// does not show: said first, so a transfer that goes wrong names what ran it.
void SayStoredPlugin(HostContext& host);
// The user profile cannot be read: the message that refuses the command, broken to fit 80
// columns (the file's whole path is worth more than one line), ending "; " + nothing.
std::string UnreadableProfileText(const std::string& error, std::string_view nothing);
// Each --set made in the plug-in's options dialog for this run, the profile's writes held;
// "" or the line that says which was not.
std::string ApplyRunSettings(HostContext& host, const PluginRun& run, HeldProfileWrites* held);

// Puts the session's pass and transfer window back to nothing when the command ends: they refer
// to the command's own locals.
class PassScope {
 public:
  explicit PassScope(Session& session) : session_(session) {}
  ~PassScope() {
    session_.services().after_pass = nullptr;
    session_.services().transfer_window = nullptr;
  }
  PassScope(const PassScope&) = delete;
  PassScope& operator=(const PassScope&) = delete;

 private:
  Session& session_;
};

// The figures of the transfer window as the progress line shows them: each file anew.
class TransferProgress {
 public:
  TransferProgress(BatchOutput* out, bool on) : out_(on ? out : nullptr) {}
  // The transfer window's service: always goes on (a stop comes through the session).
  bool Show(ULONG action, const PIP_XFER* x);

 private:
  BatchOutput* out_;
  std::string file_;
  ULONG number_ = 0;
};

}  // namespace mirravane
